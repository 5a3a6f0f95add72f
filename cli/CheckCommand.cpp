/*
 * Runs the check command. It feeds rows into a TAnalyzer from hex frames on the command line, from
 * a saved log, or from a pcap or pcapng capture, and prints the findings or per-call verdicts,
 * then a summary. TCheckRun owns the analyzer and an output buffer. The sink installed by its
 * constructor appends each finding or verdict as text or JSON, and the buffer is written once 64
 * KiB collect. Each input numbers its rows through the shared m_number and ends with Finish, which
 * prints the summary. A read failure's status takes precedence over the findings' status of 3.
 */
#include "CheckCommand.h"

#include "Analyzer.h"
#include "CaptureNotes.h"
#include "CaptureRows.h"
#include "CheckFormat.h"
#include "CommandOptions.h"
#include "HexFrame.h"
#include "HexLine.h"
#include "LogFile.h"
#include "OutputFd.h"

#include <QFile>
#include <QTextStream>

#include <unistd.h>
#include <vector>

namespace {

constexpr int kCannotRead = 1;
// Exit status when any finding is a warning or an error.
constexpr int kFoundWarning = 3;

constexpr qsizetype kBatchRows = 4096;
// Log rows and capture frames are cut to this many octets before analysis.
constexpr qsizetype kMaxRowOctets = 256; // what the window decodes of a row
constexpr size_t kFlushAt = 64 * 1024;

constexpr TOption kOptions[] = {
    {"HEX", nullptr, "one frame as hex digit pairs, e.g. \"02 FF 03 08 01 05 05\"\nor 02ff03; the frames are rows 1, 2, ... without times"},
    {"--log", "FILE", "check every row of a saved trace", TOptionValue::Path, "needs a file name"},
    {"--pcap", "FILE", "check every LAPD packet of a pcap or pcapng file (\"-\" is\nstandard input)",
     TOptionValue::Path, "needs a file name"},
    {"--json", nullptr,
     "JSON Lines: one object per finding with \"number\", \"time\",\n"
     "\"severity\", \"group\", \"key\", \"text\" and \"call\"; then\n"
     "{\"summary\": {...}}"},
    {"--min-severity", "LEVEL",
     "print only findings of LEVEL or worse: chat, note, warning or\n"
     "error (the summary counts them all)",
     TOptionValue::Text, "needs chat, note, warning or error"},
    {"--calls", nullptr, "one line per call with its verdict instead of the findings"},
    {"--help", nullptr, "show this text"},
};

constexpr TCommandSyntax kSyntax = {
    "check",
    "Usage: vessik-cli check [--json] [--min-severity LEVEL] [--calls] HEX...\n"
    "       vessik-cli check --log FILE [--json] [--min-severity LEVEL] [--calls]\n"
    "       vessik-cli check --pcap FILE [--json] [--min-severity LEVEL] [--calls]\n"
    "Checks a trace against the D-channel procedures: message contents, each\n"
    "call's states and timers, clearing causes and layer 2. Prints one line\n"
    "per finding (row, time, severity, key, text, separated by TAB), then a\n"
    "summary: rows, calls, calls answered, failed calls by cause class,\n"
    "findings by severity.\n"
    "\n",
    22,
    kOptions,
    "\n"
    "Exit status: 0 when no finding reaches warning; 3 when one does; 1 when the\n"
    "log or capture cannot be read, is damaged or cut short, or ends at a NUL\n"
    "with octets after it; 2 for a bad argument.\n",
    -1,
};

// The Data column's octets as the window reads them back: hex pairs each
// followed by a blank; text that is no frame gives none.
void RowOctets(QByteArrayView data, std::vector<uint8_t>& octets)
{
    octets.clear();
    for (const char c : data) {
        // Any non-ASCII byte means the text is decoded as UTF-8 and parsed by OctetsFromHexLine,
        // because the fast path below assumes one byte per character.
        if (uchar(c) >= 0x80) { // characters are not bytes: go through UTF-16
            const QByteArray bytes = OctetsFromHexLine(QString::fromUtf8(data), kMaxRowOctets);
            octets.assign(bytes.begin(), bytes.end());
            return;
        }
    }
    // Reads a pair every third character, so "02 FF 03" gives 0x02, 0xFF, 0x03. A pair holding a
    // non-hex character is skipped but the stride goes on, and reading stops at kMaxRowOctets
    // octets.
    for (qsizetype i = 0; i + 1 < data.size() && qsizetype(octets.size()) < kMaxRowOctets; i += 3) {
        const int high = HexDigitValue(QLatin1Char(data[i]));
        const int low = HexDigitValue(QLatin1Char(data[i + 1]));
        if (high >= 0 && low >= 0)
            octets.push_back(uint8_t(high * 16 + low));
    }
}

class TCheckRun {
public:
    TCheckRun(bool json, bool calls, TSeverity least) : m_json(json)
    {
        // Only one sink is installed: verdicts with --calls, findings otherwise. The severity
        // filter sits in the sink, so the analyzer's summary still counts the findings it drops.
        if (!calls)
            m_analyzer.SetFindingSink([this, least](const TFinding& finding) {
                if (finding.Severity() < least)
                    return;
                m_json ? AppendFindingJson(m_out, finding) : AppendFindingLine(m_out, finding);
                // Writes only once the buffer reaches kFlushAt, so output goes out in large
                // blocks.
                Flush(false);
            });
        else
            m_analyzer.SetCallSink([this](const TCallVerdict& call) {
                m_json ? AppendCallJson(m_out, call) : AppendCallLine(m_out, call);
                Flush(false);
            });
    }

    void Row(uint64_t number, QByteArrayView time, QByteArrayView direction, const uint8_t* octets, uint32_t length)
    {
        TAnalysisRow row;
        row.number = number;
        row.time = std::string_view(time.data(), size_t(time.size()));
        // A direction longer or shorter than one character is passed as '\0'.
        row.direction = direction.size() == 1 ? direction[0] : '\0';
        row.octets = octets;
        row.length = length;
        m_analyzer.Feed(row);
    }

    void LogRows(const TLogRows& rows)
    {
        for (qsizetype i = 0; i < rows.Count(); ++i) {
            // m_octets is reused for every row, so the pointer passed to Row holds only the
            // current row's octets.
            RowOctets(rows.Field(i, kDataColumn), m_octets);
            // The pre-increment numbers rows from 1 across all batches.
            Row(++m_number, rows.Field(i, kTimeColumn), rows.Field(i, kDirectionColumn), m_octets.data(),
                uint32_t(m_octets.size()));
        }
    }

    // The summary after the last row; the status the findings call for.
    int Finish()
    {
        // Finishing the analyzer first lets the last calls' findings or verdicts reach the sinks
        // before the summary is appended.
        m_analyzer.Finish();
        const TAnalysisSummary& summary = m_analyzer.Summary();
        m_json ? AppendSummaryJson(m_out, summary) : AppendSummaryLines(m_out, summary);
        Flush(true);
        // Any warning or error, printed or filtered out by --min-severity, gives status 3.
        const bool warned = summary.findings[size_t(TSeverity::Warning)] + summary.findings[size_t(TSeverity::Error)] > 0;
        return warned ? kFoundWarning : 0;
    }

    // Public so that CheckCapture and RunCheck can number rows with the same counter.
    uint64_t m_number = 0;

private:
    void Flush(bool always)
    {
        // Finish passes true so that whatever remains is written, however little.
        if (always || m_out.Size() >= kFlushAt) {
            m_fd.Write(m_out.Data(), m_out.Size());
            m_out.Clear();
        }
    }

    bool m_json;
    TAnalyzer m_analyzer;
    TByteBuffer m_out;
    TOutputFd m_fd{STDOUT_FILENO};
    std::vector<uint8_t> m_octets;
};

int CheckLog(TCheckRun& run, const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        QTextStream(stderr) << "vessik-cli check: cannot load the log file \"" << fileName << "\"\n";
        return kCannotRead;
    }
    // Filled by ReadLogBatches with the count of octets found after a NUL.
    qint64 ignored = 0;
    const bool read = ReadLogBatches(
        file, u';', kRowColumns, false, kBatchRows,
        [&run](const TLogRows& rows) {
            run.LogRows(rows);
            return true;
        },
        &ignored);
    // Finish runs even after a read failure, so the findings and summary of the rows read so far
    // are printed; the failure's status then replaces the findings' status.
    const int status = run.Finish();
    if (!read) {
        QTextStream(stderr) << "vessik-cli check: cannot load the log file \"" << fileName << "\"\n";
        return kCannotRead;
    }
    // The rows before the NUL are checked; the run still fails, as for a damaged capture.
    if (ignored > 0) {
        QTextStream(stderr) << "vessik-cli check: the log file \"" << fileName << "\" " << NulNote(ignored) << '\n';
        return kCannotRead;
    }
    return status;
}

int CheckCapture(TCheckRun& run, const QString& fileName)
{
    const TCaptureLoad load = LoadCapture(fileName, false, [&run](const TCaptureRowTexts& texts, const QByteArray& frame) {
        const QByteArray time = texts[kTimeColumn].toUtf8();
        const QByteArray direction = texts[kDirectionColumn].toUtf8();
        run.Row(++run.m_number, time, direction, reinterpret_cast<const uint8_t*>(frame.constData()),
                uint32_t(std::min<qsizetype>(frame.size(), kMaxRowOctets)));
        return true;
    });
    // A capture that could not be opened gets no summary, only the report of the failed load.
    if (!load.Opened)
        return ReportCaptureLoad(QStringLiteral("check"), fileName, load);
    const int status = run.Finish();
    const int loadStatus = ReportCaptureLoad(QStringLiteral("check"), fileName, load);
    // A damaged or cut-short capture's status wins over status 3 from findings.
    return loadStatus != 0 ? loadStatus : status;
}

} // namespace

QString CheckUsage()
{
    return Usage(kSyntax);
}

int RunCheck(const QStringList& args)
{
    int status = 0;
    const std::optional<TParsedOptions> parsed = ParseOptions(kSyntax, args, status);
    if (!parsed)
        return status;
    const QString logFile = parsed->Value("--log");
    const QString captureFile = parsed->Value("--pcap");
    const QStringList frames = parsed->positionals;
    TSeverity least = TSeverity::Chat;
    if (parsed->Has("--min-severity")
        && !SeverityFromName(parsed->Value("--min-severity").toStdString(), least))
        return BadArgument(kSyntax, QStringLiteral("--min-severity needs chat, note, warning or error, not \"%1\"")
                                        .arg(parsed->Value("--min-severity")));
    // Exactly one input source is allowed: a log, a capture or frames given on the command line.
    const int inputs = (logFile.isEmpty() ? 0 : 1) + (captureFile.isEmpty() ? 0 : 1) + (frames.isEmpty() ? 0 : 1);
    if (inputs == 0)
        return BadArgument(kSyntax, QStringLiteral("give --log FILE, --pcap FILE or frames"));
    if (inputs > 1)
        return BadArgument(kSyntax, QStringLiteral("--log and --pcap take no frames and not each other"));

    // Frames are all read before any is checked: a bad one is refused alone.
    std::vector<QByteArray> octets;
    for (const QString& text : frames) {
        std::optional<QByteArray> frame = ParseHexFrame(text);
        if (!frame)
            return BadArgument(kSyntax, QStringLiteral("not a frame of hex digit pairs: \"%1\"").arg(text));
        octets.push_back(*frame);
    }

    TCheckRun run(parsed->Has("--json"), parsed->Has("--calls"), least);
    if (!logFile.isEmpty())
        return CheckLog(run, logFile);
    if (!captureFile.isEmpty())
        return CheckCapture(run, captureFile);
    // Frames given as arguments have no time and no direction, so both are passed empty.
    for (const QByteArray& frame : octets)
        run.Row(++run.m_number, {}, {}, reinterpret_cast<const uint8_t*>(frame.constData()),
                uint32_t(std::min<qsizetype>(frame.size(), kMaxRowOctets)));
    return run.Finish();
}
