/*
 * Runs the record command: it checks the options, builds a TRecordSession and runs its event loop
 * until a signal or a lost reader ends it. Local controllers are read by one TControllerSource
 * each. Each remote server gets a TRelaySource, given this program's path and the arguments
 * "record - --remote HOST:PORT", whose text-line stream is fed into the same TRecorder. With DIR
 * "-" the session writes each frame, gap and lost line to standard output as a text line and never
 * opens a folder. Calls and alerts from the recorder go to the hook commands, and calls also go to
 * the store when one is given. The order is ForwardTo, then signals, then AddSources and
 * AddRemote, then Run.
 */
#include "RecordCommand.h"

#include "CommandHooks.h"
#include "CommandOptions.h"
#include "ControllerSource.h"
#include "ForwardThread.h"
#include "HostedDevice.h"
#include "Recorder.h"
#include "RelaySource.h"
#include "SignalPipe.h"
#include "StoreCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <memory>
#include <mutex>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

// The exit status the usage text gives for a recording that could not start.
constexpr int kFailed = 1;
// How often, in milliseconds, the recorder commits while recording into a folder.
constexpr int kCommitMs = 250;
// How often, in milliseconds, every source and relay is checked.
constexpr int kCheckMs = 500;
// How long, in milliseconds, Run waits at the end for each set of hooks.
constexpr int kHookWaitMs = 5000;
constexpr uint64_t kMegabyte = 1000000;
constexpr uint64_t kGigabyte = 1000000000;
constexpr uint64_t kMinuteUs = 60000000;
// The ull keeps the product in 64 bits: 86400 × 1000000 = 86,400,000,000 does not fit in a 32-bit
// int.
constexpr uint64_t kDayUs = 86400ull * 1000000;

QTextStream& Err()
{
    // One stream to standard error, built on first use. Say locks around its use.
    static QTextStream err(stderr);
    return err;
}

struct TSeverity {
    const char* Name;
    int Level;
};
// An alert goes to the hooks only when its level is at least the chosen one. The default, warning
// (2), drops chat (0) and note (1).
constexpr TSeverity kSeverities[] = {{"chat", 0}, {"note", 1}, {"warning", 2}, {"error", 3}};

int SeverityLevel(const QString& name)
{
    // Names match exactly and case-sensitively. Any other name gives -1, which RunRecord rejects.
    for (const TSeverity& severity : kSeverities)
        if (name == QLatin1String(severity.Name))
            return severity.Level;
    return -1;
}

// A DIR of "-" turns the whole session into a stream on standard output.
constexpr TOption kOptions[] = {
    {"DIR", nullptr, "the recording folder: a folder per day of captures, calls.jsonl,\nindex.sqlite; \"-\" streams the frames to standard output as\ntext lines instead (one recorder per remote server does so)"},
    {"--driver", "LIB", "the CAPI driver library (default: the platform's CAPI library)", TOptionValue::Path,
     "needs a library"},
    {"--controller", "LIST|all", "the controllers to record, as 1,2,4 (default: all)", TOptionValue::Text},
    {"--remote", "HOST:PORT", "also record the controllers of a remote-CAPI server (repeatable)", TOptionValue::Path,
     "needs HOST:PORT"},
    {"--rotate-size", "MB", "start a new capture file after MB megabytes", TOptionValue::Number,
     "needs a number of megabytes of at least 1", 1, 1000000},
    {"--rotate-time", "MIN", "start a new capture file after MIN minutes", TOptionValue::Number,
     "needs a number of minutes of at least 1", 1, 5256000},
    {"--keep-days", "N", "remove capture files older than N days", TOptionValue::Number,
     "needs a number of days of at least 1", 1, 36500},
    {"--keep-size", "GB", "remove the oldest capture files beyond GB gigabytes", TOptionValue::Number,
     "needs a number of gigabytes of at least 1", 1, 1000000},
    {"--on-call", "CMD", "run CMD when a call ends: the call as JSON on standard input,\nVESSIK_CALL_* variables",
     TOptionValue::Path, "needs a command"},
    {"--on-alert", "CMD", "run CMD for each alert: as JSON on standard input,\nVESSIK_ALERT_* variables",
     TOptionValue::Path, "needs a command"},
    {"--min-severity", "LEVEL", "alerts from LEVEL on: chat, note, warning (default), error", TOptionValue::Path,
     "needs chat, note, warning or error"},
    {"--store", "URL", "also forward the calls and gaps to the PostgreSQL store at URL\n(postgresql://USER@HOST:PORT/DB; default: $VESSIK_STORE); the\nfolder keeps them until the store has them", TOptionValue::Path,
     "needs a store URL"},
    {"--site", "NAME", "this recorder's site in the store (default: the host name)", TOptionValue::Path,
     "needs a site name"},
    {"--help", nullptr, "show this text"},
};

constexpr TCommandSyntax kSyntax = {
    "record",
    "Usage: vessik-cli record DIR [--driver LIB] [--controller LIST|all] [--remote HOST:PORT]...\n"
    "                         [--rotate-size MB] [--rotate-time MIN] [--keep-days N] [--keep-size GB]\n"
    "                         [--on-call CMD] [--on-alert CMD] [--min-severity LEVEL]\n"
    "                         [--store URL] [--site NAME]\n"
    "Records the D-channel of every line into pcapng captures (one interface per\n"
    "line), follows the calls and writes a record of each to calls.jsonl and to\n"
    "the index that vessik-cli calls reads. A lost driver or server is tried\n"
    "again; the time without frames is recorded as a gap. SIGHUP starts new\n"
    "files; Ctrl+C (SIGINT) or SIGTERM ends the recording cleanly.\n"
    "\n",
    22,
    kOptions,
    "\n"
    "Exit status: 0; 1 when the recording could not start; 2 for a bad argument.\n",
    1,
};

// One origin per driver or server. Its lines are named Prefix/controller, as "local/2".
struct TSourceOrigin {
    QString Driver;
    QString Prefix; // of the line names: "local" or "HOST:PORT"
};

// Owns the recorder, the sources, the relays, the forwarding thread and the event loop that Run
// drives. In a stream (m_relay) the recorder is never opened, and events go to Emit instead.
class TRecordSession {
public:
    TRecordSession(const TRecorderSettings& settings, const QString& onCall, const QString& onAlert, int minSeverity)
        : m_recorder(settings, SystemTimeUs), m_callHooks(onCall), m_alertHooks(onAlert), m_minSeverity(minSeverity),
          m_folder(settings.Folder), m_relay(settings.Folder == QLatin1String("-"))
    {
        // OnCall and OnAlert capture this, so they reach the hooks only while the session lives.
        // The recorder is one of its members.
        m_recorder.OnMessage = [](const QString& text) { Say(text); };
        m_recorder.OnCall = [this](const TRecordedCall& call) { CallHook(call); };
        m_recorder.OnAlert = [this](const TRecorderAlert& alert) { Alert(alert); };
    }

    // Also from the forwarding thread.
    static void Say(const QString& text)
    {
        // Shared by every call, so lines from the forwarding thread and the main thread do not
        // interleave.
        static std::mutex mutex;
        const std::lock_guard lock(mutex);
        Err() << "vessik-cli record: " << text << '\n';
        Err().flush();
    }

    // An empty list means all controllers. The first source is started on controller 1 to learn
    // ControllerCount, and the list is then filled from 1 to that count. With 3 controllers the
    // list becomes [1,2,3]: the first source already covers 1, so the loop makes 2 and 3. Only a
    // failure of the first source returns false. Later sources that fail to start are kept, and
    // the message says they are tried again.
    bool AddSources(const TSourceOrigin& origin, const QList<uint32_t>& controllers)
    {
        QList<uint32_t> wanted = controllers;
        const bool all = wanted.isEmpty();
        auto first = MakeSource(origin, all ? 1 : wanted.first());
        if (!first->Start()) {
            Say(first->ErrorString());
            return false;
        }
        if (all)
            for (uint32_t controller = 1; controller <= first->ControllerCount(); ++controller)
                wanted << controller;
        // In a stream, this announces each line to the reader before any of its frames. When
        // recording it writes nothing.
        Emit(RelayReadyLine(first->Line()));
        m_sources.push_back(std::move(first));
        for (qsizetype i = 1; i < wanted.size(); ++i) {
            auto source = MakeSource(origin, wanted[i]);
            if (!source->Start())
                Say(source->Line() + QStringLiteral(": ") + source->ErrorString() + QStringLiteral("; trying again"));
            Emit(RelayReadyLine(source->Line()));
            m_sources.push_back(std::move(source));
        }
        return true;
    }

    // A remote server's lines come from a recorder of their own, which
    // streams them (see TRelaySource).
    void AddRemote(const QString& remote, const QString& controllers)
    {
        // The child records one server as a stream and, with no controllers given, records all of
        // them.
        QStringList arguments{QStringLiteral("record"), QStringLiteral("-"), QStringLiteral("--remote"), remote};
        if (!controllers.isEmpty())
            arguments << QStringLiteral("--controller") << controllers;
        auto relay = std::make_unique<TRelaySource>(QCoreApplication::applicationFilePath(), arguments, remote,
                                                    SystemTimeUs);
        // A relay's events go straight to the recorder, because a relay exists only when recording
        // into a folder.
        relay->OnLine = [this](const QString& line) { m_recorder.AddLine(line); };
        relay->OnFrame = [this](const QString& line, uint64_t timeUs, bool sent, const QByteArray& frame) {
            m_recorder.Frame(line, timeUs, sent, reinterpret_cast<const uint8_t*>(frame.constData()),
                             uint32_t(frame.size()));
        };
        relay->OnGap = [this](const QString& line, uint64_t fromUs, uint64_t toUs, const QString& reason) {
            m_recorder.Gap(line, fromUs, toUs, 0, reason);
        };
        relay->OnLost = [this](const QString& line) { m_recorder.LineLost(line); };
        relay->OnMessage = [this](const QString& server, const QString& text) {
            Say(server + QStringLiteral(": ") + text);
            // A message from a relay always raises an error alert (level 3) with the key
            // record.source_lost.
            Alert({QStringLiteral("error"), 3, QStringLiteral("record.source_lost"), text, server, 0, SystemTimeUs()});
        };
        m_relays.push_back(std::move(relay));
    }

    // Returns 1 only when the folder cannot be opened. Every path after that returns 0.
    int Run()
    {
        if (!m_relay && !m_recorder.Open()) {
            Say(m_recorder.ErrorString());
            return kFailed;
        }
        if (m_relay)
            ::prctl(PR_SET_PDEATHSIG, SIGTERM); // a stream nobody reads ends with its reader
        if (m_forward)
            m_forward->Start([](const QString& text) { Say(QStringLiteral("store: ") + text); });
        QStringList lines;
        for (const auto& source : m_sources)
            lines << source->Line();
        for (const auto& relay : m_relays)
            relay->Start();
        if (!m_relay)
            Say(QStringLiteral("recording %1 into %2").arg(lines.join(QLatin1String(", ")), m_folder));
        QTimer commit;
        QObject::connect(&commit, &QTimer::timeout, [this] {
            // A stream has no open recorder, so there is nothing to commit.
            if (!m_relay)
                m_recorder.Commit();
        });
        commit.start(kCommitMs);
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, [this] {
            for (const auto& source : m_sources)
                source->Check();
            for (const auto& relay : m_relays)
                relay->Check();
        });
        check.start(kCheckMs);
        // Runs until Quit, which comes from an end signal or from a failed write in Emit.
        m_loop.exec();
        commit.stop();
        check.stop();
        // Sources and relays are stopped before the recorder is closed, so no frame or gap reaches
        // it after Close.
        for (const auto& source : m_sources)
            source->Stop();
        for (const auto& relay : m_relays)
            relay->Stop();
        if (m_relay)
            return 0;
        m_recorder.Close();
        if (m_forward) {
            m_forward->Finish();
            Say(QStringLiteral("%1 calls forwarded to the store").arg(m_forward->Forwarded()));
        }
        // Hooks still running get up to 5 s per set before the final summary.
        m_callHooks.Wait(kHookWaitMs);
        m_alertHooks.Wait(kHookWaitMs);
        Say(QStringLiteral("%1 frames, %2 calls recorded; %3 frames lost")
                .arg(m_recorder.Frames())
                .arg(m_recorder.Calls())
                .arg(m_recorder.LostFrames()));
        return 0;
    }

    void Quit() { m_loop.quit(); }
    void ForwardTo(const TForwardSettings& settings) { m_forward = std::make_unique<TForwardThread>(settings); }
    void Reopen()
    {
        m_recorder.Reopen();
        Say(QStringLiteral("new files started"));
    }

private:
    std::unique_ptr<TControllerSource> MakeSource(const TSourceOrigin& origin, uint32_t controller)
    {
        // For example "local/2", or "pbx:5000/2" for a remote origin. The same name is registered
        // with the recorder below.
        const QString line = origin.Prefix + u'/' + QString::number(controller);
        auto source = std::make_unique<TControllerSource>(origin.Driver, controller, line, SystemTimeUs);
        source->OnFrame = [this](const QString& name, uint64_t timeUs, bool sent, const QByteArray& frame) {
            // Each callback takes m_relay at call time: in a stream it writes a line, otherwise it
            // feeds the recorder.
            if (m_relay)
                Emit(RelayFrameLine(name, timeUs, sent, frame));
            else
                m_recorder.Frame(name, timeUs, sent, reinterpret_cast<const uint8_t*>(frame.constData()),
                                 uint32_t(frame.size()));
        };
        source->OnGap = [this](const QString& name, uint64_t fromUs, uint64_t toUs, const QString& reason) {
            if (m_relay)
                Emit(RelayGapLine(name, fromUs, toUs, reason));
            else
                m_recorder.Gap(name, fromUs, toUs, 0, reason);
        };
        source->OnLost = [this](const QString& name) {
            if (m_relay)
                Emit(RelayLostLine(name));
            else
                m_recorder.LineLost(name);
        };
        source->OnMessage = [this](const QString& name, const QString& text) {
            Say(name + QStringLiteral(": ") + text);
            // Only a message starting with "recording again" counts as a recovery. It gives a note
            // (level 1) with the key record.source_back, and any other message gives an error
            // (level 3).
            const bool back = text.startsWith(QLatin1String("recording again"));
            Alert({back ? QStringLiteral("note") : QStringLiteral("error"), back ? 1 : 3,
                   back ? QStringLiteral("record.source_back") : QStringLiteral("record.source_lost"), text, name, 0,
                   SystemTimeUs()});
        };
        m_recorder.AddLine(line);
        return source;
    }

    // In a stream, one event per line; a reader that is gone ends the stream.
    void Emit(const QByteArray& text)
    {
        if (!m_relay)
            return;
        qsizetype done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(STDOUT_FILENO, text.constData() + done, size_t(text.size() - done));
            // A write stopped by a signal is tried again at the same offset.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A write error, or a write of zero bytes, ends the event loop, and the rest of
                // the text is dropped.
                Quit();
                return;
            }
            done += n;
        }
    }

    void CallHook(const TRecordedCall& call)
    {
        // Without a call command the call is neither converted to JSON nor given variables.
        if (!m_callHooks.Enabled())
            return;
        QProcessEnvironment values;
        values.insert(QStringLiteral("VESSIK_CALL_ID"), QString::number(call.Id));
        values.insert(QStringLiteral("VESSIK_CALL_LINE"), call.Line);
        values.insert(QStringLiteral("VESSIK_CALL_DIRECTION"), call.Direction);
        values.insert(QStringLiteral("VESSIK_CALL_CALLING"), call.Calling);
        values.insert(QStringLiteral("VESSIK_CALL_CALLED"), call.Called);
        // An absent cause, or a start or end time of 0, gives an empty variable instead of a
        // number or a time.
        values.insert(QStringLiteral("VESSIK_CALL_CAUSE"), call.Cause ? QString::number(*call.Cause) : QString());
        values.insert(QStringLiteral("VESSIK_CALL_FAILED"), call.Failed() ? QStringLiteral("1") : QStringLiteral("0"));
        values.insert(QStringLiteral("VESSIK_CALL_START"), call.StartUs ? LocalTimeText(call.StartUs) : QString());
        values.insert(QStringLiteral("VESSIK_CALL_END"), call.EndUs ? LocalTimeText(call.EndUs) : QString());
        // The command gets one compact JSON object, ending in a newline, on standard input.
        m_callHooks.Run(QJsonDocument(CallToJson(call)).toJson(QJsonDocument::Compact) + '\n', values);
    }

    void Alert(const TRecorderAlert& alert)
    {
        // Alerts below the minimum level never reach the command.
        if (!m_alertHooks.Enabled() || alert.Level < m_minSeverity)
            return;
        QProcessEnvironment values;
        values.insert(QStringLiteral("VESSIK_ALERT_SEVERITY"), alert.Severity);
        values.insert(QStringLiteral("VESSIK_ALERT_KEY"), alert.Key);
        values.insert(QStringLiteral("VESSIK_ALERT_TEXT"), alert.Text);
        values.insert(QStringLiteral("VESSIK_ALERT_LINE"), alert.Line);
        values.insert(QStringLiteral("VESSIK_ALERT_CALL_REF"),
                      alert.CallReference ? QString::number(alert.CallReference) : QString());
        // An empty line name is written as JSON null, and so is a call reference of 0 in the
        // call_ref member below.
        const auto textOrNull = [](const QString& text) { return text.isEmpty() ? QJsonValue() : QJsonValue(text); };
        const QJsonObject json{{QStringLiteral("severity"), alert.Severity},
                               {QStringLiteral("key"), alert.Key},
                               {QStringLiteral("text"), alert.Text},
                               {QStringLiteral("line"), textOrNull(alert.Line)},
                               {QStringLiteral("call_ref"), alert.CallReference ? QJsonValue(qint64(alert.CallReference)) : QJsonValue()},
                               {QStringLiteral("time"), LocalTimeText(alert.TimeUs)}};
        m_alertHooks.Run(QJsonDocument(json).toJson(QJsonDocument::Compact) + '\n', values);
    }

    TRecorder m_recorder;
    TCommandHooks m_callHooks;
    TCommandHooks m_alertHooks;
    int m_minSeverity;
    QString m_folder;
    bool m_relay; // streaming to standard output instead of recording
    std::vector<std::unique_ptr<TControllerSource>> m_sources;
    std::vector<std::unique_ptr<TRelaySource>> m_relays;
    std::unique_ptr<TForwardThread> m_forward;
    QEventLoop m_loop;
};

// "1,2,4" or "all" (empty list); nothing for other text.
std::optional<QList<uint32_t>> ControllerList(const QString& text)
{
    // Duplicates are dropped and the first order is kept: "2, 1,2" gives [2,1]. An empty part, as
    // in "1,,2", fails toUInt, so the whole text is rejected.
    QList<uint32_t> list;
    if (text.isEmpty() || text == QLatin1String("all"))
        return list;
    for (const QString& part : text.split(u',')) {
        bool ok = false;
        const uint32_t controller = part.trimmed().toUInt(&ok);
        // Only numbers from 1 to 127 are accepted as controllers.
        if (!ok || controller < 1 || controller > 127)
            return std::nullopt;
        if (!list.contains(controller))
            list << controller;
    }
    return list;
}

bool ValidRemote(const QString& text)
{
    // The last colon is used, so the host may itself contain colons. colon > 0 requires a host:
    // ":80" fails.
    const qsizetype colon = text.lastIndexOf(u':');
    bool ok = false;
    const uint port = colon > 0 ? text.mid(colon + 1).toUInt(&ok) : 0;
    // "host:" and "host:0" both fail: the first has no number, the second is out of range.
    return ok && port >= 1 && port <= 65535;
}

} // namespace

QString RecordUsage()
{
    return Usage(kSyntax);
}

int RunRecord(const QStringList& args)
{
    // ParseOptions sets status when it returns nothing, and that status becomes the exit code.
    int status = 0;
    const std::optional<TParsedOptions> parsed = ParseOptions(kSyntax, args, status);
    if (!parsed)
        return status;
    if (parsed->positionals.isEmpty())
        return BadArgument(kSyntax, QStringLiteral("needs the recording folder DIR"));
    const auto controllers = ControllerList(parsed->Value("--controller"));
    if (!controllers)
        return BadArgument(kSyntax, QStringLiteral("--controller needs numbers from 1 to 127 as 1,2,4, or all"));
    const QStringList remotes = parsed->Values("--remote");
    for (const QString& remote : remotes)
        if (!ValidRemote(remote))
            return BadArgument(kSyntax, QStringLiteral("--remote needs HOST:PORT, not \"%1\"").arg(remote));
    const bool streaming = parsed->positionals.first() == QLatin1String("-");
    // A stream is how one remote server is relayed, so it takes at most one --remote.
    if (streaming && remotes.size() > 1)
        return BadArgument(kSyntax, QStringLiteral("a stream (DIR \"-\") takes one --remote"));
    // With no --min-severity the level is warning.
    const QString severity = parsed->Has("--min-severity") ? parsed->Value("--min-severity") : QStringLiteral("warning");
    if (SeverityLevel(severity) < 0)
        return BadArgument(kSyntax, QStringLiteral("--min-severity needs chat, note, warning or error"));

    // A stream never stores. Otherwise either --store or a non-empty VESSIK_STORE turns storing
    // on.
    const bool storing = !streaming && (parsed->Has("--store") || !qEnvironmentVariableIsEmpty("VESSIK_STORE"));
    TForwardSettings forward;
    if (storing) {
        QString error;
        // An empty URL means StoreUrl failed, and its error text becomes the argument message.
        forward.Url = StoreUrl(parsed->Value("--store"), parsed->Has("--store"), error);
        if (forward.Url.isEmpty())
            return BadArgument(kSyntax, error);
        forward.Folder = parsed->positionals.first();
        // Without --site, the store's site is the machine's host name.
        forward.Site = parsed->Has("--site") ? parsed->Value("--site") : QSysInfo::machineHostName();
    } else if (parsed->Has("--site")) {
        return BadArgument(kSyntax, QStringLiteral("--site names the site in a store: it needs --store"));
    }

    TRecorderSettings settings;
    settings.Folder = parsed->positionals.first();
    // An absent option gives 0. For example, --rotate-size 5 gives 5 × 1000000 = 5,000,000 bytes.
    settings.Ring.RotateBytes = parsed->Number("--rotate-size", 0) * kMegabyte;
    settings.Ring.RotateUs = parsed->Number("--rotate-time", 0) * kMinuteUs;
    settings.Retention.KeepUs = parsed->Number("--keep-days", 0) * kDayUs;
    settings.Retention.KeepBytes = parsed->Number("--keep-size", 0) * kGigabyte;

    // The platform's library reaches a remote server named in its
    // configuration in HOME: a private one names the server given here.
    QTemporaryDir remoteHome;
    std::vector<TSourceOrigin> origins;
    if (streaming && !remotes.isEmpty()) {
        // For "pbx:5000" the file holds "REMOTE rcapi pbx 5000", and HOME is pointed at this
        // directory.
        QFile rc(QDir(remoteHome.path()).filePath(QStringLiteral(".capi20rc")));
        const QString remote = remotes.first();
        const qsizetype colon = remote.lastIndexOf(u':');
        if (!remoteHome.isValid() || !rc.open(QIODevice::WriteOnly)
            || rc.write(QStringLiteral("REMOTE rcapi %1 %2\n").arg(remote.left(colon), remote.mid(colon + 1)).toUtf8()) < 0) {
            TRecordSession::Say(QStringLiteral("cannot prepare the remote connection"));
            return kFailed;
        }
        rc.close();
        qputenv("HOME", QFile::encodeName(remoteHome.path()));
        // The remote origin uses the default driver and names its lines after the HOST:PORT text.
        origins.push_back({DriverOrDefault(QString()), remote});
    }
    // A local origin is kept when no remote is given or a driver is given, and it goes first, so
    // local sources are added before remote ones.
    if (remotes.isEmpty() || parsed->Has("--driver"))
        origins.insert(origins.begin(), {DriverOrDefault(parsed->Value("--driver")), QStringLiteral("local")});

    // Without this, writing to a stream whose reader is gone would kill the process.
    std::signal(SIGPIPE, SIG_IGN);
    TRecordSession session(settings, parsed->Value("--on-call"), parsed->Value("--on-alert"), SeverityLevel(severity));
    if (storing)
        session.ForwardTo(forward);
    TSignalPipe endSignals;
    TSignalPipe hangup;
    // End signals quit the event loop, and SIGHUP starts new files. Either failing to install ends
    // with 1 before any source is started.
    if (!endSignals.Install([&session] { session.Quit(); })
        || !hangup.Install([&session] { session.Reopen(); }, {SIGHUP})) {
        TRecordSession::Say(QStringLiteral("cannot watch for signals"));
        return kFailed;
    }
    for (const TSourceOrigin& origin : origins)
        if (!session.AddSources(origin, *controllers))
            return kFailed;
    if (!streaming)
        for (const QString& remote : remotes)
            session.AddRemote(remote, parsed->Value("--controller"));
    return session.Run();
}
