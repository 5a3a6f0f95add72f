/*
 * Runs the monitor command. ReadOptions turns the parsed options into TOptions. TMonitorSession
 * configures a TCapi20 and binds each of its events to a printer of one line. It then opens the
 * device and runs a local event loop until a signal, a lost device, the line count or a failed
 * write ends it. Every printed line goes through Write, under one mutex.
 */
#include "MonitorCommand.h"

#include "CallListen.h"
#include "CommandOptions.h"
#include "HostedDevice.h"
#include "MonitorFormat.h"
#include "OneLine.h"
#include "TFCapi20.h"

#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>

namespace {

constexpr int kFailed = 1;

// The position in each array is the enum value: IndexOf's result is cast to TCIPMask or TCIPType,
// so "Data_64" at index 2 becomes TCIPMask(2).
constexpr std::array<const char*, 7> kCipMaskNames = {"Telephony", "Fax_G2_G3", "Data_64", "Data_56",
                                                      "Fax_G4",    "Data_Standard", "Msg"};
constexpr std::array<const char*, 4> kCipTypeNames = {"CIPVoice", "CIPData_X75", "CIPFax", "CIPMsg"};

struct TOptions {
    QString Driver;
    uint32_t Controller = 1;
    QStringList Msn;
    TCIPMasks Accept = {TCIPMask::Telephony};
    TCIPType Cip = TCIPType::CIPVoice;
    bool Wideband = false;
    bool Presentation = true;
    bool AppTrace = false;
    bool CapiTrace = false;
    // With --count absent the value is 0, no limit; when given, the option table requires at least
    // 1.
    uint64_t Count = 0; // 0: no limit
};

// One stream on standard error, created on first use and shared by every message, including
// THostedDevice's.
QTextStream& Err()
{
    static QTextStream err(stderr);
    return err;
}

template <size_t N>
int IndexOf(const std::array<const char*, N>& names, const QString& name)
{
    for (size_t i = 0; i < N; ++i)
        if (name == QLatin1String(names[i]))
            return int(i);
    return -1;
}

// Empty parts of a list are skipped: "a,,b" is "a,b".
QStringList SplitList(const QString& text)
{
    return text.split(u',', Qt::SkipEmptyParts);
}

// The trailing numbers bound an option's value: --controller takes 0 to 0xFFFFFFFF, --count 1 to
// UINT64_MAX.
constexpr TOption kOptions[] = {
    {"--driver", "LIB", "the CAPI driver library (default: the platform's CAPI library)", TOptionValue::Path,
     "needs a library"},
    {"--controller", "N", "the controller number (default 1)", TOptionValue::Number,
     "needs a controller number", 0, 0xFFFFFFFFu},
    {"--msn", "LIST", "own numbers, separated by commas", TOptionValue::Text, "needs a list of numbers"},
    {"--accept", "TYPES",
     "call types to listen for, separated by commas: Telephony,\n"
     "Fax_G2_G3, Data_64, Data_56, Fax_G4, Data_Standard, Msg\n"
     "(default Telephony)",
     TOptionValue::Text, "needs a list of call types"},
    {"--cip", "TYPE", "CIPVoice, CIPData_X75, CIPFax or CIPMsg (default CIPVoice)", TOptionValue::Text,
     "needs one of CIPVoice, CIPData_X75, CIPFax, CIPMsg"},
    {"--wideband", nullptr, "7 kHz (G.722) audio handling"},
    {"--no-presentation", nullptr, "do not allow the presentation of the own number"},
    {"--trace", nullptr, "also print the diagnostic lines, as \"trace\" and the line"},
    {"--capi", nullptr, "also print the CAPI message dumps, as \"capi\" and the line"},
    {"--count", "N", "end after N event lines", TOptionValue::Number, "needs a number of lines of at least 1", 1,
     UINT64_MAX},
    {"--help", nullptr, "show this text"},
};

constexpr TCommandSyntax kSyntax = {
    "monitor",
    "Usage: vessik-cli monitor [--driver LIB] [--controller N] [--msn LIST] [--accept TYPES]\n"
    "                          [--cip TYPE] [--wideband] [--no-presentation] [--trace]\n"
    "                          [--capi] [--count N]\n"
    "Hosts the CAPI component as a call monitor and prints one line per event:\n"
    "\"event\", the event's name, then NAME=VALUE for each of its parameters.\n"
    "It answers no call. Ctrl+C (SIGINT) or SIGTERM ends it.\n"
    "\n",
    17,
    kOptions,
    "\n"
    "Exit status: 0; 1 when the device could not be opened or was lost; 2 for a\n"
    "bad argument.\n",
};

// The options as the session takes them; the call types are checked here.
bool ReadOptions(const TParsedOptions& parsed, TOptions& options, int& status)
{
    options.Driver = parsed.Value("--driver");
    // Number's second argument is the value used when the option is absent.
    options.Controller = uint32_t(parsed.Number("--controller", 1));
    options.Msn = SplitList(parsed.Value("--msn"));
    options.Wideband = parsed.Has("--wideband");
    options.Presentation = !parsed.Has("--no-presentation");
    options.AppTrace = parsed.Has("--trace");
    options.CapiTrace = parsed.Has("--capi");
    options.Count = parsed.Number("--count", 0);
    if (parsed.Has("--accept")) {
        // A given --accept replaces the default Telephony rather than adding to it. A list with
        // only empty parts, such as ",", leaves no call type at all.
        options.Accept = {};
        for (const QString& name : SplitList(parsed.Value("--accept"))) {
            const int index = IndexOf(kCipMaskNames, name);
            if (index < 0) {
                // The first unknown name fails the whole option with the status that BadArgument
                // returns.
                status = BadArgument(kSyntax, QStringLiteral("unknown call type \"%1\"").arg(name));
                return false;
            }
            options.Accept.Include(TCIPMask(index));
        }
    }
    if (parsed.Has("--cip")) {
        const int index = IndexOf(kCipTypeNames, parsed.Value("--cip"));
        if (index < 0) {
            status = BadArgument(kSyntax, QStringLiteral("--cip needs one of CIPVoice, CIPData_X75, CIPFax, CIPMsg"));
            return false;
        }
        options.Cip = TCIPType(index);
    }
    return true;
}

// One monitor run, which owns the TCapi20 and its hosted device, the event loop and the output
// state.
class TMonitorSession {
public:
    explicit TMonitorSession(const TOptions& options) : m_options(options) {}

    int Run()
    {
        // Settings and handlers are in place before Open, so the loader's trace line during
        // opening already reaches m_device.AppTrace.
        Configure();
        AssignEvents();
        // A signal and a later loss both end the session through Finish. A failed open has already
        // been reported by m_device.
        if (!m_device.Open(m_options.Driver, [this] { Finish(); }))
            return kFailed;
        ListenForCalls(m_capi);
        // The D-channel trace, when the controller has one, feeds OnL3Trace
        // and OnL3TraceCall.
        const bool tracing = m_capi.TraceForm() != TCapi20::TTraceForm::None && m_capi.TraceRequest(true) == 0;

        m_device.Watch([this] { Finish(); });
        // Finish may already have run; exec is then skipped, since quit only ends a loop that is
        // running.
        if (!m_done)
            m_loop.exec();
        m_device.StopWatching();
        // The trace is drained only if it was switched on: a controller with no trace form, or a
        // TraceRequest that returned nonzero, leaves nothing to drain.
        if (tracing)
            m_device.StopTrace();
        // The device is closed after the watch has stopped and the trace has drained. ReportLost
        // then gives 1 only if the watch saw the device lost.
        m_capi.CloseDevice();
        return m_device.ReportLost();
    }

private:
    // The main window's settings, but for the call types and own numbers.
    void Configure()
    {
        // Only the controller, own numbers, call types, CIP, wideband and presentation come from
        // the options; everything else is set to fixed values.
        m_capi.setController(m_options.Controller);
        m_capi.setMSN(m_options.Msn);
        m_capi.setIncomingCalls(m_options.Accept);
        m_capi.setCIP(m_options.Cip);
        m_capi.setInfoMsg({});
        m_capi.setWideband(m_options.Wideband);
        m_capi.setPresentation(m_options.Presentation);
        m_capi.setHandsetCall(false);
        m_capi.setBufferOutData(true);
        m_capi.setDirectInData(true);
        m_capi.setPowerManagement(false);
        m_capi.setPrefixNational(QStringLiteral("0"));
        m_capi.setPrefixInternational(QStringLiteral("00"));
        m_capi.setDoRegisterRequestRecipient(true);
    }

    void AssignEvents()
    {
        // These factories give the handlers that share a signature. Each returns a lambda that
        // keeps the event's name and prints the address with the named parameters, so OnConnect
        // and OnError share one shape.
        const auto notify = [this](const char* name) {
            return [this, name](uint32_t plci, uint16_t type) {
                Event(TEventLine(name).Address(plci).Number("NotifyType", type));
            };
        };
        const auto infoString = [this](const char* name) {
            return [this, name](uint32_t plci, const QString& info) {
                Event(TEventLine(name).Address(plci).Text("Info", info));
            };
        };
        const auto infoMsg = [this](const char* name) {
            return [this, name](uint32_t plci, uint16_t type, const QString& text) {
                Event(TEventLine(name).Address(plci).Number("InfoType", type).Text("InfoStr", text));
            };
        };
        m_capi.OnConnect = notify("OnConnect");
        m_capi.OnDisconnect = infoString("OnDisconnect");
        m_capi.OnConnectActive = notify("OnConnectActive");
        m_capi.OnB3Active = notify("OnB3Active");
        m_capi.OnB3T90Active = notify("OnB3T90Active");
        m_capi.OnDisconnectB3 = notify("OnDisconnectB3");
        // Only the size is printed; the data pointer is ignored, so the received bytes never reach
        // the output.
        m_capi.OnData = [this](uint32_t plci, const uint8_t*, uint16_t size) {
            Event(TEventLine("OnData").Address(plci).Number("Size", size));
        };
        m_capi.OnInfo = infoMsg("OnInfo");
        m_capi.OnENUM = infoMsg("OnENUM");
        m_capi.OnGContact = [this](const QString& id, const QString& familyName, const QString& givenName,
                                   const QString& number, const QString& numberString, const TBitmap* bmp) {
            Event(TEventLine("OnGContact")
                      .Text("Id", id)
                      .Text("FamilyName", familyName)
                      .Text("GivenName", givenName)
                      .Text("Number", number)
                      .Text("NumberString", numberString)
                      .Bitmap("bmp", bmp));
        };
        m_capi.OnGContactStatus = [this](uint8_t status) {
            Event(TEventLine("OnGContactStatus").Number("Status", status));
        };
        m_capi.OnMDNS = [this](uint32_t plci, uint32_t ttl, const QString& uri, const QString& host,
                               const QString& software) {
            Event(TEventLine("OnMDNS")
                      .Address(plci)
                      .Number("TTL", ttl)
                      .Text("URI", uri)
                      .Text("Host", host)
                      .Text("Software", software));
        };
        m_capi.OnDigit = infoString("OnDigit");
        m_capi.OnHandset = infoString("OnHandset");
        m_capi.OnStatus = [this](uint32_t plci, TCallStatus status) {
            Event(TEventLine("OnStatus").Address(plci).Status("Status", status));
        };
        m_capi.OnRequestCall = [this](uint32_t plci, const QString& number, const QString& name) {
            Event(TEventLine("OnRequestCall").Address(plci).Text("Number", number).Text("Name", name));
        };
        m_capi.OnCompleteOffer = infoMsg("OnCompleteOffer");
        // Every application trace line goes to m_device, which keeps the loader line while
        // opening. It is printed only with --trace.
        m_capi.OnAppTrace = [this](uint32_t, const QString& info) {
            m_device.AppTrace(info);
            if (m_options.AppTrace)
                Diagnostic(QStringLiteral("trace "), info);
        };
        m_capi.OnCapiTrace = [this](uint32_t, const QString& info) {
            if (m_options.CapiTrace)
                Diagnostic(QStringLiteral("capi "), info);
        };
        // The D-channel trace is printed through Event, so these lines count toward --count,
        // unlike the diagnostic lines.
        m_capi.OnL3Trace = infoString("OnL3Trace");
        m_capi.OnL3TraceCall = infoMsg("OnL3TraceCall");
        m_capi.OnGetForwardedNumbers = infoString("OnGetForwardedNumbers");
        m_capi.OnGetForwardedNumbersEx = infoString("OnGetForwardedNumbersEx");
        m_capi.OnMWI = [this](uint32_t count, const QString& controllingNumber, const QString& calledNumber) {
            Event(TEventLine("OnMWI")
                      .Number("NumberOfMessages", count)
                      .Text("ControllingNumber", controllingNumber)
                      .Text("CalledNumber", calledNumber));
        };
        m_capi.OnSMS = [this](const QString& name, const QString& number, const QString& msg, bool isUtf8) {
            Event(TEventLine("OnSMS").Text("Name", name).Text("Number", number).Text("Msg", msg).Boolean("IsUTF8",
                                                                                                        isUtf8));
        };
        m_capi.OnError = notify("OnError");
        m_capi.OnStatistics = [this](uint32_t plci, const TVoIPStatistics& statistics) {
            Event(TEventLine("OnStatistics").Address(plci).Statistics("Statistics", statistics));
        };
        m_capi.OnThreadName = [this](uint32_t plci, uint32_t threadId, const QString& threadName) {
            Event(TEventLine("OnThreadName").Address(plci).Number("ThreadID", threadId).Text("ThreadName", threadName));
        };
        m_capi.OnAutoAnswer = notify("OnAutoAnswer");
    }

    void Event(const TEventLine& line) { Write(line.Line(), true); }

    // Diagnostic lines are flattened by OneLine, prefixed with their kind and never counted.
    void Diagnostic(const QString& kind, const QString& info) { Write(kind + OneLine(info), false); }

    // Events and diagnostic lines may come from the receive thread (OnData,
    // OnAppTrace): one lock keeps lines whole and the count exact.
    void Write(const QString& text, bool counted)
    {
        // The text and its line break form one buffer, so that a single fwrite under the lock
        // writes the line whole.
        const QByteArray bytes = text.toUtf8() + '\n';
        bool finish = false;
        {
            std::lock_guard<std::mutex> guard(m_outputLock);
            if (m_stopped)
                return; // after the count, or the reader is gone
            // A short write or a failed flush, such as a closed reader while SIGPIPE is ignored,
            // stops all further output and ends the session. The exit status is still
            // ReportLost's.
            if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size())
                || std::fflush(stdout) != 0) {
                m_stopped = true;
                finish = true;
            } else if (counted && m_options.Count != 0 && ++m_printed >= m_options.Count) {
                m_stopped = true;
                finish = true;
            }
        }
        // Finish is posted to the loop rather than called, because Write may run on the receive
        // thread. m_done and the loop are then touched only on the loop's thread.
        if (finish)
            QMetaObject::invokeMethod(&m_loop, [this] { Finish(); }, Qt::QueuedConnection);
    }

    void Finish()
    {
        // m_done lets Run skip exec when the session was asked to end before the loop started.
        m_done = true;
        m_loop.quit();
    }

    const TOptions& m_options;
    TCapi20 m_capi;
    // m_device is declared after m_capi, which it refers to. Members are built in declaration
    // order, so m_capi exists first.
    THostedDevice m_device{m_capi, "monitor", Err()};
    QEventLoop m_loop;
    std::mutex m_outputLock;
    // m_printed and m_stopped are read and written only under m_outputLock.
    uint64_t m_printed = 0;
    bool m_stopped = false;
    bool m_done = false;
};

} // namespace

QString MonitorUsage()
{
    return Usage(kSyntax);
}

int RunMonitor(const QStringList& args)
{
    int status = 0;
    const std::optional<TParsedOptions> parsed = ParseOptions(kSyntax, args, status);
    TOptions options;
    if (!parsed || !ReadOptions(*parsed, options, status))
        return status;
    // With SIGPIPE ignored, writing to a reader that has gone fails in Write, which ends the
    // session, instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);
    TMonitorSession session(options);
    return session.Run();
}
