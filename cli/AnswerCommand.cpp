#include "AnswerCommand.h"

#include "ALaw.h"
#include "AnswerFormat.h"
#include "AudioFile.h"
#include "CallListen.h"
#include "CallRecorder.h"
#include "CommandOptions.h"
#include "HostedDevice.h"
#include "TFCapi20.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kFailed = 1;
constexpr int kRate = 8000;
constexpr int kMaxRings = 3600;
constexpr int kMaxSeconds = 86400;
// The greeting is topped up once per block time on the line, so that a few
// blocks always wait in the call's send FIFO: each confirmation finds the
// next one there, and the FIFO never comes near its capacity.
constexpr int kPumpMs = 20;
constexpr uint32_t kLeadBlocks = 4;
constexpr uint32_t kMaxBlock = 2048;
// At the end, how long open calls get to clear before their files are closed.
constexpr int kClearingMs = 5000;
constexpr uint16_t kAccept = 0;
constexpr uint16_t kIgnore = 1;

struct TOptions {
    QString Greeting;
    QString Record;
    QString Driver;
    QStringList Msn;
    int Rings = 0;
    int MaxSeconds = 60;
};

QTextStream& Err()
{
    static QTextStream err(stderr);
    return err;
}

constexpr TOption kOptions[] = {
    {"--greeting", "FILE",
     "the greeting: WAV, AIFF, FLAC or any format libsndfile\n"
     "reads, converted to 8 kHz mono",
     TOptionValue::Path, "needs an audio file"},
    {"--record", "DIR", "the folder for the recordings (created when missing)", TOptionValue::Path,
     "needs a folder"},
    {"--driver", "LIB", "the CAPI driver library (default: the platform's CAPI library)", TOptionValue::Path,
     "needs a library"},
    {"--msn", "LIST", "own numbers, separated by commas: only their calls are taken", TOptionValue::Text,
     "needs a list of numbers"},
    {"--rings", "N", "seconds a call rings before it is taken (default 0)", TOptionValue::Number,
     "needs a number of seconds from 0 to 3600", 0, kMaxRings},
    {"--max-seconds", "S", "longest recording per call (default 60)", TOptionValue::Number,
     "needs a number of seconds from 1 to 86400", 1, kMaxSeconds},
    {"--help", nullptr, "show this text"},
};

constexpr TCommandSyntax kSyntax = {
    "answer",
    "Usage: vessik-cli answer --greeting FILE --record DIR [--driver LIB] [--msn LIST]\n"
    "                         [--rings N] [--max-seconds S]\n"
    "An answering machine on the CAPI component: it takes every telephony call\n"
    "offered, plays the greeting once on the B channel, records what the caller\n"
    "sends until the caller hangs up or S seconds have passed, then clears the\n"
    "call. Each call is written to DIR as a WAV file (16-bit PCM, 8 kHz, mono)\n"
    "named yyyyMMdd-HHmmss-CALLING.wav (-2, -3, ... added when taken). When a call\n"
    "ends it prints one line, its fields separated by tabs:\n"
    "  time offered (2026-12-09T19:15:02), calling number, called number,\n"
    "  seconds recorded (one decimal), file name\n"
    "A field without a value (a withheld number, no file) is \"-\". Ctrl+C\n"
    "(SIGINT) or SIGTERM clears the open calls, completes their files and ends it.\n"
    "\n",
    17,
    kOptions,
    "\n"
    "Exit status: 0; 1 when the device could not be opened or was lost, or a\n"
    "recording could not be written; 2 for a bad argument or a greeting that\n"
    "cannot be read.\n",
};

bool ReadOptions(const TParsedOptions& parsed, TOptions& options, int& status)
{
    options.Greeting = parsed.Value("--greeting");
    options.Record = parsed.Value("--record");
    options.Driver = parsed.Value("--driver");
    options.Msn = parsed.Value("--msn").split(u',', Qt::SkipEmptyParts);
    options.Rings = int(parsed.Number("--rings", 0));
    options.MaxSeconds = int(parsed.Number("--max-seconds", 60));
    if (options.Greeting.isEmpty())
        status = BadArgument(kSyntax, QStringLiteral("--greeting is missing"));
    else if (options.Record.isEmpty())
        status = BadArgument(kSyntax, QStringLiteral("--record is missing"));
    return !options.Greeting.isEmpty() && !options.Record.isEmpty();
}

// One offered call, from its CONNECT_IND to its DISCONNECT_IND.
struct TCall {
    enum class TState { Ringing, Answered, Recording, Clearing };
    uint64_t Serial = 0; // tells a call from a later one on the same PLCI
    uint32_t Plci = 0;
    uint16_t MessageNumber = 0;
    QDateTime Offered;
    QString Calling;
    QString Called;
    TState State = TState::Ringing;
    uint32_t Ncci = 0;
    size_t Played = 0; // greeting octets handed to the component
    bool Playing = false;
    QElapsedTimer Since; // from the B3 connection on
    std::unique_ptr<vaudio::TWavWriter> Wav;
    QString FileName;
    QString Failure; // why the recording could not be written
};

class TAnswerSession {
public:
    TAnswerSession(const TOptions& options, std::vector<uint8_t> greeting)
        : m_options(options), m_greeting(std::move(greeting)), m_record(options.Record)
    {
    }

    int Run()
    {
        Configure();
        AssignEvents();
        if (!m_device.Open(m_options.Driver, [this] { Stop(); }))
            return kFailed;
        ListenForCalls(m_capi);

        QTimer pump;
        pump.setTimerType(Qt::PreciseTimer);
        QObject::connect(&pump, &QTimer::timeout, [this] { Pump(); });
        pump.start(kPumpMs);
        m_device.Watch([this] { m_loop.quit(); });
        m_loop.exec();
        pump.stop();
        m_device.StopWatching();

        // Calls that did not clear in time (or a lost device) end here.
        while (!m_calls.empty())
            Finish(m_calls.begin()->first);
        m_capi.CloseDevice();
        if (m_device.ReportLost() != 0)
            return kFailed;
        return m_recordingFailed ? kFailed : 0;
    }

private:
    static uint32_t Key(uint32_t plciOrNcci) { return plciOrNcci & 0xFFFF; }

    void Configure()
    {
        m_capi.setController(1);
        m_capi.setMSN(m_options.Msn);
        m_capi.setIncomingCalls({TCIPMask::Telephony});
        m_capi.setCIP(TCIPType::CIPVoice);
        m_capi.setInfoMsg({});
        m_capi.setWideband(false);
        m_capi.setBufferOutData(true);
        m_capi.setDirectInData(true);
    }

    void AssignEvents()
    {
        m_capi.OnConnect = [this](uint32_t plci, uint16_t messageNumber) { Offered(plci, messageNumber); };
        m_capi.OnB3Active = [this](uint32_t ncci, uint16_t) { B3Active(ncci); };
        m_capi.OnDisconnectB3 = [this](uint32_t ncci, uint16_t) {
            const auto call = m_calls.find(Key(ncci));
            if (call != m_calls.end())
                call->second.Playing = false; // the component emptied the send FIFO
        };
        m_capi.OnDisconnect = [this](uint32_t plci, const QString&) {
            if (m_calls.count(Key(plci)) != 0)
                Finish(Key(plci));
            if (m_stopping && m_calls.empty())
                m_loop.quit();
        };
        // On the receive thread: only the recorder, which has its own lock.
        m_capi.OnData = [this](uint32_t ncci, const uint8_t* data, uint16_t size) {
            m_recorder.Add(ncci, data, size);
        };
        // Only the loader's text is read from the diagnostic lines: they need
        // no time stamps.
        m_capi.OnGetTimeStamp = [] { return QString(); };
        m_capi.OnAppTrace = [this](uint32_t, const QString& info) {
            m_device.AppTrace(info);
        };
    }

    // CONNECT_IND (the MSN filter has passed it): the call is taken after its rings.
    void Offered(uint32_t plci, uint16_t messageNumber)
    {
        if (m_stopping) {
            m_capi.ConnectResponse(plci, kIgnore, messageNumber, QString());
            return;
        }
        // A call whose clearing never came is over once its PLCI is offered again.
        Finish(Key(plci));
        TCall& call = m_calls[Key(plci)];
        call.Serial = ++m_serial;
        call.Plci = plci;
        call.MessageNumber = messageNumber;
        call.Offered = QDateTime::currentDateTime();
        // The component's call data belong to the last CONNECT_IND: this one.
        call.Calling = m_capi.CallingPartyNumber();
        call.Called = m_capi.CalledPartyNumber();
        const uint32_t key = Key(plci);
        const uint64_t serial = call.Serial;
        QTimer::singleShot(m_options.Rings * 1000, &m_loop, [this, key, serial] { Answer(key, serial); });
    }

    void Answer(uint32_t key, uint64_t serial)
    {
        const auto found = m_calls.find(key);
        if (found == m_calls.end() || found->second.Serial != serial || found->second.State != TCall::TState::Ringing)
            return;
        TCall& call = found->second;
        if (m_capi.ConnectResponse(call.Plci, kAccept, call.MessageNumber, QString()) != 0) {
            Finish(key);
            return;
        }
        call.State = TCall::TState::Answered;
        // From now on: with DirectInData the first blocks may be handled
        // before OnB3Active fires.
        m_recorder.Start(call.Plci, size_t(m_options.MaxSeconds) * kRate);
    }

    // The B3 connection is up: the greeting starts and the recording with it.
    void B3Active(uint32_t ncci)
    {
        const auto found = m_calls.find(Key(ncci));
        if (found == m_calls.end() || found->second.State != TCall::TState::Answered)
            return;
        TCall& call = found->second;
        call.State = TCall::TState::Recording;
        call.Ncci = ncci;
        OpenRecording(call);
        call.Since.start();
        call.Playing = true;
        Play(call);
    }

    void OpenRecording(TCall& call)
    {
        QStringList taken;
        for (const auto& [key, other] : m_calls)
            if (!other.FileName.isEmpty())
                taken << other.FileName;
        const QString name = UniqueRecordingName(m_record, RecordingBaseName(call.Offered, call.Calling), taken);
        auto wav = std::make_unique<vaudio::TWavWriter>();
        QString error;
        if (!wav->Open(m_record.filePath(name), kRate, error)) {
            Err() << "vessik-cli answer: cannot write \"" << m_record.filePath(name) << "\": " << error << '\n';
            Err().flush();
            call.Failure = error;
            m_recordingFailed = true;
            return;
        }
        call.Wav = std::move(wav);
        call.FileName = name;
    }

    // Every block time: the recordings to their files, the greetings topped
    // up, and calls that have recorded long enough cleared.
    void Pump()
    {
        std::vector<uint32_t> gone;
        for (auto& [key, call] : m_calls) {
            if (call.State != TCall::TState::Recording)
                continue;
            WriteRecorded(call);
            Play(call);
            if (call.Since.elapsed() >= qint64(m_options.MaxSeconds) * 1000 || m_recorder.Full(call.Ncci))
                if (!Clear(call))
                    gone.push_back(key);
        }
        for (const uint32_t key : gone)
            Finish(key);
    }

    // Octets of the call's send FIFO not yet handed to the driver.
    uint32_t Waiting(uint32_t ncci)
    {
        const auto record = m_capi.Calls().Call(ncci);
        return record->SendFifo ? record->SendFifo->Count() : 0;
    }

    void Play(TCall& call)
    {
        const uint32_t block = std::clamp<uint32_t>(m_capi.PcmBlockSize(), 1, kMaxBlock);
        while (call.Playing && call.Played < m_greeting.size() && Waiting(call.Ncci) < kLeadBlocks * block) {
            const auto length = uint16_t(std::min<size_t>(block, m_greeting.size() - call.Played));
            // 0: a block went out; 1: the octets wait in the FIFO for a free
            // data handle. Anything else is the driver's refusal.
            if (m_capi.DataB3Request(call.Ncci, m_greeting.data() + call.Played, false, false, length) > 1)
                call.Playing = false;
            call.Played += length;
        }
        if (call.Played >= m_greeting.size())
            call.Playing = false; // played once
    }

    void WriteRecorded(TCall& call)
    {
        m_recorder.Take(call.Plci, m_samples);
        if (!call.Wav || call.Wav->Failed() || call.Wav->Write(m_samples.data(), m_samples.size()))
            return;
        // The file keeps what was written; the call goes on unrecorded.
        call.Failure = call.Wav->ErrorString();
        m_recordingFailed = true;
        Err() << "vessik-cli answer: cannot write \"" << m_record.filePath(call.FileName) << "\": " << call.Failure
              << "; the recording ends after "
              << QString::number(double(call.Wav->Frames()) / kRate, 'f', 1) << " seconds\n";
        Err().flush();
    }

    // DISCONNECT_REQ; false when the driver refused it (the call is gone).
    bool Clear(TCall& call)
    {
        call.State = TCall::TState::Clearing;
        call.Playing = false;
        return m_capi.DisconnectRequest(call.Plci) == 0;
    }

    // The call's end: its file completed, its line printed.
    void Finish(uint32_t key)
    {
        const auto found = m_calls.find(key);
        if (found == m_calls.end())
            return;
        TCall& call = found->second;
        uint64_t frames = 0;
        if (call.State != TCall::TState::Ringing) {
            m_recorder.Stop(call.Plci);
            WriteRecorded(call);
        }
        if (call.Wav) {
            frames = call.Wav->Frames();
            if (!call.Wav->Close() && call.Failure.isEmpty()) {
                call.Failure = call.Wav->ErrorString();
                m_recordingFailed = true;
                Err() << "vessik-cli answer: cannot complete \"" << m_record.filePath(call.FileName) << "\": "
                      << call.Failure << '\n';
                Err().flush();
            }
        }
        const QByteArray line =
            AnswerLine(call.Offered, call.Calling, call.Called, frames, kRate, call.FileName, call.Failure).toUtf8()
            + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
        m_calls.erase(found);
    }

    // SIGINT/SIGTERM: ringing calls are left to other terminals, the others
    // cleared; the loop ends when the last has cleared, or after a while.
    void Stop()
    {
        if (m_stopping)
            return;
        m_stopping = true;
        std::vector<uint32_t> gone;
        for (auto& [key, call] : m_calls) {
            if (call.State == TCall::TState::Ringing) {
                call.State = TCall::TState::Clearing;
                if (m_capi.ConnectResponse(call.Plci, kIgnore, call.MessageNumber, QString()) != 0)
                    gone.push_back(key);
            } else if (call.State != TCall::TState::Clearing) {
                if (!Clear(call))
                    gone.push_back(key);
            }
        }
        for (const uint32_t key : gone)
            Finish(key);
        if (m_calls.empty())
            m_loop.quit();
        else
            QTimer::singleShot(kClearingMs, &m_loop, &QEventLoop::quit);
    }

    const TOptions& m_options;
    const std::vector<uint8_t> m_greeting; // line octets
    const QDir m_record;
    TCapi20 m_capi;
    THostedDevice m_device{m_capi, "answer", Err()};
    QEventLoop m_loop;
    TCallRecorder m_recorder;
    std::map<uint32_t, TCall> m_calls; // by PLCI; main thread only
    std::vector<int16_t> m_samples;
    uint64_t m_serial = 0;
    bool m_stopping = false;
    bool m_recordingFailed = false;
};

} // namespace

QString AnswerUsage()
{
    return Usage(kSyntax);
}

int RunAnswer(const QStringList& args)
{
    int status = 0;
    const std::optional<TParsedOptions> parsed = ParseOptions(kSyntax, args, status);
    TOptions options;
    if (!parsed || !ReadOptions(*parsed, options, status))
        return status;

    std::vector<int16_t> samples;
    QString error;
    if (!vaudio::ReadMono(options.Greeting, kRate, samples, error))
        return BadArgument(kSyntax, QStringLiteral("cannot read the greeting \"%1\": %2").arg(options.Greeting, error));
    std::vector<uint8_t> greeting(samples.size());
    valaw::Encode(samples.data(), samples.size(), greeting.data());

    if (!QDir().mkpath(options.Record) || !QFileInfo(options.Record).isDir()
        || !QFileInfo(options.Record).isWritable())
        return BadArgument(kSyntax, QStringLiteral("cannot write recordings to \"%1\"").arg(options.Record));

    std::signal(SIGPIPE, SIG_IGN);
    TAnswerSession session(options, std::move(greeting));
    return session.Run();
}
