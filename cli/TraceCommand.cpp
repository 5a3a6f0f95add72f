/*
 * Runs a live D-channel trace. RunTrace parses options, rejects an invalid -Y expression, ignores
 * SIGPIPE and hands over to a TTraceSession. Run opens the optional log and pcap capture, opens
 * the CAPI device, starts the trace and runs an event loop. Each trace line reaches Line through
 * OnL3Trace, which numbers and filters it, writes it as a packet, a printed line and a log row,
 * and feeds the live checker. Finish quits the loop on the count, an output failure or a lost
 * device; Run then tears down and returns 1 for any failure.
 */
#include "TraceCommand.h"

#include "Analyzer.h"
#include "CaptureRows.h"
#include "CheckFormat.h"
#include "CaptureWriter.h"
#include "CommandOptions.h"
#include "HostedDevice.h"
#include "LapdSide.h"
#include "LiveCheck.h"
#include "LogFile.h"
#include "OneLine.h"
#include "RowFilter.h"
#include "TFCapi20.h"
#include "TraceRow.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTextStream>
#include <QTime>
#include <QTimer>

#include <array>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <optional>

namespace {

constexpr int kFailed = 1;

// The session keeps only a reference to this, so the TOptions object must outlive the session.
struct TOptions {
    QString Driver;
    bool Layer2 = false;
    uint64_t Count = 0; // 0: no limit
    QString LogFile;
    QString PcapFile; // "-": the capture goes to standard output instead of the lines
    QString Filter;   // -Y: only matching lines are printed, logged and captured
    bool Check = false; // --check: findings printed as they are found
};

// Now, in microseconds since 1970.
uint64_t ArrivalTimeUs()
{
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Example: 12 s and 345678901 ns give 12000000 + 345678 = 12345678 µs; the nanoseconds are
    // truncated, not rounded.
    return uint64_t(now.tv_sec) * 1000000 + uint64_t(now.tv_nsec / 1000);
}

QTextStream& Err()
{
    // One stream for the whole process, shared by the session's messages and by the hosted device,
    // which receives it when it is built.
    static QTextStream err(stderr);
    return err;
}

constexpr TOption kOptions[] = {
    {"--driver", "LIB", "the CAPI driver library (default: the platform's CAPI library)", TOptionValue::Path,
     "needs a library"},
    {"--l2", nullptr, "show layer-2 frames (RR, SABME, ...) and the frame type and TEI"},
    {"--count", "N", "end after N lines", TOptionValue::Number, "needs a number of lines of at least 1", 1,
     UINT64_MAX},
    {"--log", "FILE",
     "also append every row to FILE, a log the window can open\n"
     "(a new file is created; an existing log keeps its rows)",
     TOptionValue::Path, "needs a file name"},
    {"--pcap", "FILE",
     "also write every frame as it arrives to FILE, a pcap capture\n"
     "(link type LINUX_LAPD) for packet analysers; \"-\" writes it to\n"
     "standard output instead of the lines, flushed after every\n"
     "packet: vessik-cli trace --pcap - | wireshark -k -i -",
     TOptionValue::Path, "needs a file name"},
    {"-Y", "EXPR", "print, log and capture only the lines the display filter EXPR matches", TOptionValue::Text},
    {"--check", nullptr,
     "check every frame as vessik-cli check does and print each finding\n"
     "as it is found: \"check: \" and the finding's line (on standard\n"
     "error with --pcap -); calls still up are noted at the end",
     TOptionValue::None},
    {"--help", nullptr, "show this text"},
};

constexpr TCommandSyntax kSyntax = {
    "trace",
    "Usage: vessik-cli trace [--driver LIB] [--l2] [--count N] [--log FILE] [--pcap FILE] [--check]\n"
    "Switches on the D-channel trace of the CAPI controller and prints every\n"
    "trace line as it arrives: time stamp, T (sent) or R (received), summary\n"
    "and frame octets, separated by \": \". Ctrl+C (SIGINT) or SIGTERM ends it.\n"
    "\n",
    12,
    kOptions,
    "\n"
    "Exit status: 0; 1 when the device, the trace, the log or the capture file\n"
    "failed; 2 for a bad argument.\n",
};

class TTraceSession {
public:
    // With --check, findings go to Finding as soon as the analyzer reports them; without it the
    // analyzer has no sink.
    explicit TTraceSession(const TOptions& options) : m_options(options), m_filter(options.Filter)
    {
        if (m_options.Check)
            m_analyzer.SetFindingSink([this](const TFinding& finding) { Finding(finding); });
    }

    int Run()
    {
        // Rows go after those of an existing log: an earlier capture is never overwritten.
        if (!m_options.LogFile.isEmpty() && !m_log.Open(m_options.LogFile, u';', false, true)) {
            Err() << "vessik-cli trace: cannot write the log file \"" << m_options.LogFile
                  << "\": " << m_log.ErrorString() << '\n';
            return kFailed;
        }
        if (!m_options.PcapFile.isEmpty() && !m_pcap.Open(m_options.PcapFile, TCaptureFormat::Pcap)) {
            Err() << "vessik-cli trace: cannot write the capture file \"" << m_options.PcapFile
                  << "\": " << m_pcap.ErrorString() << '\n';
            return kFailed;
        }
        m_capi.SetL2Display(m_options.Layer2);
        m_capi.OnL3Trace = [this](uint32_t, const QString& line) { Line(line); };
        if (!m_device.Open(m_options.Driver, [this] { Finish(); }))
            return kFailed;
        if (m_capi.TraceForm() == TCapi20::TTraceForm::None) {
            Err() << "vessik-cli trace: the controller offers no D-channel trace: " << m_capi.GetManufacturer()
                  << '\n';
            m_capi.CloseDevice();
            return kFailed;
        }
        // A nonzero CAPI info value is shown as four upper-case hex digits; for example, 0x1a is
        // printed as 0x001A.
        if (const uint16_t info = m_capi.TraceRequest(true); info != 0) {
            Err() << "vessik-cli trace: the trace could not be started (0x"
                  << QStringLiteral("%1").arg(info, 4, 16, QLatin1Char('0')).toUpper()
                  << "): " << m_capi.GetManufacturer() << '\n';
            m_capi.CloseDevice();
            return kFailed;
        }

        // A device that fails for good is closed by the component; the
        // capture then ends instead of waiting for frames that never come.
        m_device.Watch([this] { Finish(); });
        // m_done may already be set if Finish ran during Open or Watch; exec would then wait with
        // nothing left to quit it.
        if (!m_done)
            m_loop.exec();
        // Teardown order: stop watching so a late failure no longer calls Finish, stop the trace,
        // close the device, let the analyzer note calls still up, then close the outputs.
        m_device.StopWatching();
        m_device.StopTrace();
        m_capi.CloseDevice();
        if (m_options.Check)
            m_analyzer.Finish();
        m_log.Close();
        // A failed close is reported only for a file; with "-" a failed close means the reader
        // went away and is not counted as a failure.
        if (m_pcap.IsOpen() && !m_pcap.Close() && !PcapToStandardOutput()) {
            Err() << "vessik-cli trace: cannot write the capture file \"" << m_options.PcapFile
                  << "\": " << m_pcap.ErrorString() << '\n';
            m_failed = true;
        }
        if (m_withoutFrame > 0)
            Err() << "vessik-cli trace: " << m_withoutFrame << " rows without a frame left out of the capture\n";
        // A device lost during the trace makes the exit status 1 even when every output succeeded.
        if (m_device.ReportLost() != 0)
            return kFailed;
        return m_failed ? kFailed : 0;
    }

private:
    void Finish()
    {
        m_done = true;
        m_loop.quit();
    }

    bool PcapToStandardOutput() const { return m_options.PcapFile == QLatin1String("-"); }

    // Every line is checked, also those -Y leaves out: the calls' states need them all.
    void Check(const std::optional<TTraceColumns>& columns, const std::optional<QByteArray>& frame)
    {
        // Lines that could not be split into columns are not fed; a line with columns but no frame
        // is fed without octets.
        if (!m_options.Check || !columns)
            return;
        const QByteArray time = QStringView((*columns)[kTimeColumn]).toUtf8();
        const QByteArray direction = QStringView((*columns)[kDirectionColumn]).toUtf8();
        TAnalysisRow row;
        row.number = m_number;
        row.time = std::string_view(time.constData(), size_t(time.size()));
        row.direction = direction.size() == 1 ? direction[0] : '\0';
        if (frame) {
            row.octets = reinterpret_cast<const uint8_t*>(frame->constData());
            row.length = uint32_t(frame->size());
        }
        m_live.Feed(row);
    }

    void Finding(const TFinding& finding)
    {
        TByteBuffer line;
        line.AppendLiteral("check: ");
        AppendFindingLine(line, finding);
        std::FILE* to = PcapToStandardOutput() ? stderr : stdout;
        // After the reader of standard output is gone, findings meant for stdout are dropped; with
        // --pcap - they go to stderr and are always written.
        if (!m_readerGone || to == stderr) {
            std::fwrite(line.Data(), 1, line.Size(), to);
            std::fflush(to);
        }
    }

    // One packet per frame, stamped on arrival and handed on at once, so a
    // packet analyser reading the pipe shows the line live.
    bool Packet(const std::optional<TTraceColumns>& columns, const std::optional<QByteArray>& frame)
    {
        if (!frame) { // a line without columns has no frame either
            ++m_withoutFrame;
            return true;
        }
        // columns is present whenever frame is, because the frame is only taken from the data
        // column.
        const bool sent = (*columns)[kDirectionColumn] == u"T";
        const QByteArray comment = (*columns)[kMessageColumn].toUtf8();
        // Flushing each packet keeps a piped analyser live; a failed write or flush makes Line
        // stop the trace.
        return m_pcap.Write(ArrivalTimeUs(), sent, m_side.ThisSide(), *frame, comment) && m_pcap.Flush();
    }

    // Whether the line passes -Y. Every line counts for trace.number, and
    // the side guess sees every frame, also those the filter leaves out.
    bool Wanted(const std::optional<TTraceColumns>& columns, const std::optional<QByteArray>& frame)
    {
        // The counter is increased before filtering, so trace.number counts every line from 1,
        // whether or not it passes.
        ++m_number;
        // Only pcap packets use the side guess, so it watches frames only while a capture is open.
        if (frame && m_pcap.IsOpen())
            m_side.See(reinterpret_cast<const uint8_t*>(frame->constData()), uint32_t(frame->size()),
                       (*columns)[kDirectionColumn] == u"T");
        if (m_filter.PassesAll())
            return true;
        const auto* octets = frame ? reinterpret_cast<const uint8_t*>(frame->constData()) : nullptr;
        const auto length = frame ? uint32_t(frame->size()) : 0;
        // A line without columns is filtered with no direction and no time, the same way as a
        // frame that came without a row.
        if (!columns)
            return m_filter.Matches(octets, length, m_number, {}, {});
        const QByteArray direction = QStringView((*columns)[kDirectionColumn]).toUtf8();
        const QByteArray time = QStringView((*columns)[kTimeColumn]).toUtf8();
        return m_filter.Matches(octets, length, m_number, direction, time);
    }

    void Line(const QString& line)
    {
        // Lines after the count, or after output failed, are not shown.
        if (m_stopped)
            return;
        // A line that does not split yields no columns and so no frame; a line whose data column
        // holds no frame yields columns only.
        const auto columns = SplitTraceLine(line);
        const auto frame = columns ? FrameFromData(QStringView((*columns)[kDataColumn]).toUtf8()) : std::nullopt;
        // A line that -Y rejects returns here after checking, so it is not captured, printed or
        // logged, and it does not count toward --count.
        if (!Wanted(columns, frame)) {
            Check(columns, frame);
            return;
        }
        // The packet is written before the line is printed, so while a capture is open no line is
        // shown without its packet.
        if (m_pcap.IsOpen() && !Packet(columns, frame)) {
            // With --pcap - a failed write means the reader closed the pipe, so the trace stops
            // without a message and without failing.
            if (!PcapToStandardOutput()) {
                Err() << "vessik-cli trace: cannot write the capture file \"" << m_options.PcapFile
                      << "\": " << m_pcap.ErrorString() << '\n';
                Err().flush();
                m_failed = true;
            }
            m_stopped = true; // else the reader is gone
            Finish();
            return;
        }
        // With --pcap - standard output carries the capture, so no text line is written there.
        const QByteArray bytes = PcapToStandardOutput() ? QByteArray() : OneLine(line).toUtf8() + '\n';
        if (!bytes.isEmpty()
            && (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size())
                || std::fflush(stdout) != 0)) {
            m_stopped = true; // the reader is gone
            m_readerGone = true;
            Finish();
            return;
        }
        // The check comes after the line is written, so a line that ends the trace through an
        // output failure is not checked.
        Check(columns, frame);
        if (m_log.IsOpen()) {
            if (columns) {
                if (!m_log.AppendRow(std::span<const QStringView>(*columns))) {
                    Err() << "vessik-cli trace: cannot write the log file \"" << m_options.LogFile
                          << "\": " << m_log.ErrorString() << '\n';
                    Err().flush();
                    m_failed = true;
                    m_stopped = true;
                    Finish();
                    return;
                }
            }
        }
        // --count counts printed lines, so lines that -Y rejects do not use it up; --count 3 ends
        // after the third line that passes.
        if (m_options.Count != 0 && ++m_printed >= m_options.Count) {
            m_stopped = true;
            Finish();
        }
    }

    const TOptions& m_options;
    TCapi20 m_capi;
    THostedDevice m_device{m_capi, "trace", Err()};
    TLogWriter m_log;
    TCaptureWriter m_pcap;
    TLapdSideGuess m_side;
    TRowFilter m_filter;
    TAnalyzer m_analyzer;
    // Timers run out on the clock the lines are stamped with, also when no
    // line comes.
    TLiveCheck m_live{m_analyzer, [this] {
        // When the driver gives no time-stamp callback, the local time in the form hh:mm:ss,zzz is
        // used instead.
        return m_capi.OnGetTimeStamp ? m_capi.OnGetTimeStamp()
                                     : QTime::currentTime().toString(QStringLiteral("hh:mm:ss,zzz"));
    }};
    uint64_t m_number = 0; // lines seen, for trace.number
    uint64_t m_withoutFrame = 0;
    QEventLoop m_loop;
    uint64_t m_printed = 0;
    bool m_done = false;
    bool m_stopped = false;
    bool m_readerGone = false; // standard output was closed by its reader
    bool m_failed = false;
};

} // namespace

QString TraceUsage()
{
    return Usage(kSyntax);
}

int RunTrace(const QStringList& args)
{
    int status = 0;
    const std::optional<TParsedOptions> parsed = ParseOptions(kSyntax, args, status);
    if (!parsed)
        return status;
    TOptions options;
    options.Driver = parsed->Value("--driver");
    options.Layer2 = parsed->Has("--l2");
    options.Count = parsed->Number("--count", 0);
    options.LogFile = parsed->Value("--log");
    options.PcapFile = parsed->Value("--pcap");
    options.Filter = parsed->Value("-Y");
    options.Check = parsed->Has("--check");
    // A temporary filter compiles -Y here so that a bad expression is a usage error before any
    // device is opened; the session compiles its own.
    if (const TRowFilter filter(options.Filter); !filter.IsValid())
        return BadArgument(kSyntax, filter.Error());
    // A closed output ends the capture through the write error, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    TTraceSession session(options);
    return session.Run();
}
