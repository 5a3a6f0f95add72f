// vessik-cli record and calls on the simulated controller: the demo's calls
// recorded and listed, new files on SIGHUP, a clean end on SIGTERM, kill -9
// at any moment, a remote server lost and back, and the hooks.

#include "../ProcessRun.h"
#include "../server/RemoteServer.h"
#include "CaptureReader.h"
#include "PcapngScan.h"
#include "RecordIndex.h"
#include "Retention.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

namespace {

using namespace vtest;

// VESSIK_CLI and VESSIK_SIM_LIBRARY are macros defined outside this file; they name the program
// under test and the simulated driver library passed to --driver.
const QString kCli = QStringLiteral(VESSIK_CLI);
const QString kSim = QStringLiteral(VESSIK_SIM_LIBRARY);

// Waits until `done` holds, giving the program all the time a loaded machine needs.
bool WaitFor(const std::function<bool()>& done, int limitMs = 60000)
{
    // Polls every 50 ms, so the default 60000 ms allows 1200 checks before giving up.
    for (int waited = 0; waited < limitMs; waited += 50) {
        if (done())
            return true;
        QThread::msleep(50);
    }
    // One last check after the limit, so a condition that became true during the final sleep still
    // counts.
    return done();
}

int FileLines(const QString& path)
{
    QFile file(path);
    // A file not created yet counts as zero lines, so polling can start before the recorder has
    // written anything.
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // Each record in calls.jsonl ends with a newline, so the newline count is the number of calls
    // written so far.
    return int(file.readAll().count('\n'));
}

struct TReadBack {
    int packets = 0;
    // Starts true and turns false only when the file cannot be opened or reading stops on anything
    // other than a clean end.
    bool complete = true;
};

TReadBack ReadCapture(const QString& path)
{
    TReadBack result;
    TCaptureReader reader;
    if (!reader.Open(path)) {
        result.complete = false;
        return result;
    }
    TCapturePacket packet;
    TCaptureReader::TStatus status;
    while ((status = reader.Next(packet)) == TCaptureReader::TStatus::Packet)
        ++result.packets;
    // Packet statuses are counted until the first other status; only TStatus::End marks the file
    // as whole, so a torn last block leaves complete false.
    result.complete = status == TCaptureReader::TStatus::End;
    return result;
}

// tshark's count of packets, or -1 when it is not installed or refuses the file.
int TsharkPackets(const QString& path)
{
    // findExecutable searches the PATH; an empty result means tshark is absent and the cross-check
    // is skipped.
    const QString tshark = QStandardPaths::findExecutable(QStringLiteral("tshark"));
    if (tshark.isEmpty())
        return -1;
    QProcess process;
    process.start(tshark, {"-r", path, "-T", "fields", "-e", "frame.number"});
    // A run that does not finish within 60 s or exits non-zero yields -2.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return -2;
    // With "-T fields -e frame.number" tshark prints one line per packet, so the newline count is
    // the packet count.
    return int(process.readAllStandardOutput().count('\n'));
}

class RecordCommand : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString folder;
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Only a path under the temporary directory; the test never creates it, and the recorder
        // started by Start is what fills it.
        folder = dir.filePath("rec");
    }
    std::unique_ptr<QProcess> Start(const QStringList& args, const QStringList& settings = {})
    {
        auto process = std::make_unique<QProcess>();
        // Settings are extra NAME=VALUE entries, as in the VESSIK_SIM_CONTROLLERS=3 used below.
        process->setProcessEnvironment(Environment(settings));
        // Every start is "record <folder>" followed by the test's own arguments.
        process->start(kCli, QStringList{"record", folder} + args);
        // EXPECT rather than ASSERT because this helper returns a value; a process that failed to
        // start is still returned and the caller's waits then fail.
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }
    int Calls() const { return FileLines(folder + "/calls.jsonl"); }
    QStringList Files() const { return CaptureFiles(folder); }
};

TEST_F(RecordCommand, RecordsTheDemoCallsAndListsThem)
{
    auto recorder = Start({"--driver", kSim});
    // On timeout the recorder's stderr is printed to show why no calls appeared.
    ASSERT_TRUE(WaitFor([this] { return Calls() >= 3; })) << recorder->readAllStandardError().toStdString();
    // terminate() sends SIGTERM; an exit status of 0 from Finish is the clean end this test
    // requires.
    recorder->terminate();
    ASSERT_EQ(Finish(*recorder), 0);
    const QString err = QString::fromUtf8(recorder->readAllStandardError());
    EXPECT_TRUE(err.contains("recording local/1 into " + folder)) << err.toStdString();

    const TRun listed = RunProgram(kCli, {"calls", folder, "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err.toStdString();
    // One JSON object per output line, one line per call, so three calls give at least three
    // lines.
    ASSERT_GE(listed.out.size(), 3);
    const QJsonObject first = QJsonDocument::fromJson(listed.out[0].toUtf8()).object();
    EXPECT_EQ(first["line"].toString(), "local/1");
    EXPECT_EQ(first["calling"].toString(), "0301234567");
    EXPECT_EQ(first["called"].toString(), "4567");
    EXPECT_EQ(first["cause"].toInt(), 16);
    const QJsonObject second = QJsonDocument::fromJson(listed.out[1].toUtf8()).object();
    EXPECT_EQ(second["direction"].toString(), "out");
    EXPECT_EQ(second["called"].toString(), "03098765432");
    // calls.jsonl holds the same objects.
    QFile jsonl(folder + "/calls.jsonl");
    ASSERT_TRUE(jsonl.open(QIODevice::ReadOnly));
    // The first line of calls.jsonl, without its newline, must equal the first object printed by
    // --json.
    EXPECT_EQ(QString::fromUtf8(jsonl.readLine()).trimmed(), listed.out[0]);

    // The demo's calls all end normally; a call the recording ended before
    // it was over is not judged.
    const TRun failed = RunProgram(kCli, {"calls", folder, "--failed"});
    EXPECT_EQ(failed.status, 0);
    // --failed prints nothing because none of the demo's calls failed.
    EXPECT_TRUE(failed.out.isEmpty()) << failed.out.join('\n').toStdString();
    // "98765" is part of only the outgoing call's called number 03098765432; the CSV output is a
    // header row and then that call.
    const TRun byNumber = RunProgram(kCli, {"calls", folder, "--number", "98765", "--csv"});
    ASSERT_GE(byNumber.out.size(), 2);
    EXPECT_TRUE(byNumber.out[0].startsWith("id,line,call_ref,direction,start,"));
    EXPECT_TRUE(byNumber.out[1].contains(",out,")) << byNumber.out[1].toStdString();

    // Without SIGHUP the whole run stays in one capture file.
    ASSERT_EQ(Files().size(), 1);
    const TReadBack back = ReadCapture(folder + '/' + Files()[0]);
    EXPECT_TRUE(back.complete);
    EXPECT_GE(back.packets, 30);
    const int tshark = TsharkPackets(folder + '/' + Files()[0]);
    // The comparison is skipped only when tshark is not found on the PATH.
    if (tshark != -1) {
        EXPECT_EQ(tshark, back.packets);
    }

    const QString out = dir.filePath("call.pcapng");
    // Writes the frames of call 2 into a capture of its own at out.
    const TRun extracted = RunProgram(kCli, {"calls", folder, "--extract", "2", out});
    ASSERT_EQ(extracted.status, 0) << extracted.err.toStdString();
    EXPECT_GE(ReadCapture(out).packets, 8);
}

TEST_F(RecordCommand, HangupStartsNewFilesAndTermEndsThemCleanly)
{
    auto recorder = Start({"--driver", kSim});
    ASSERT_TRUE(WaitFor([this] { return Calls() >= 1; }));
    ::kill(pid_t(recorder->processId()), SIGHUP);
    ASSERT_TRUE(WaitFor([this] { return Files().size() >= 2 && Calls() >= 3; }));
    recorder->terminate();
    ASSERT_EQ(Finish(*recorder), 0);
    // Every file, the one closed by SIGHUP included, must read to its end and hold packets.
    for (const QString& file : Files()) {
        const TReadBack back = ReadCapture(folder + '/' + file);
        EXPECT_TRUE(back.complete) << file.toStdString();
        EXPECT_GT(back.packets, 0) << file.toStdString();
    }
}

TEST_F(RecordCommand, KillNineLeavesReadableFilesAndAConsistentIndex)
{
    auto recorder = Start({"--driver", kSim});
    ASSERT_TRUE(WaitFor([this] { return Calls() >= 2; }));
    ::kill(pid_t(recorder->processId()), SIGKILL);
    recorder->waitForFinished();
    ASSERT_EQ(Files().size(), 1);
    const QString file = folder + '/' + Files()[0];
    const TReadBack back = ReadCapture(file);
    EXPECT_GE(back.packets, 10); // up to its last whole block
    const int tshark = TsharkPackets(file);
    if (tshark != -1) {
        // tshark may recover at least as many packets as the reader, never fewer.
        EXPECT_GE(tshark, back.packets);
    }

    TRecordIndex index;
    // The second argument opens the index read-only, as in RecordIndexTest's reopen test.
    ASSERT_TRUE(index.Open(folder, true)) << index.ErrorString().toStdString();
    const auto calls = index.Calls({});
    EXPECT_GE(calls.size(), 2u);
    for (const TRecordedCall& call : calls)
        for (const TCallFrames& part : call.Frames)
            for (const uint64_t packet : part.Packets)
                EXPECT_LE(packet, uint64_t(back.packets)); // the index names no frame the file lacks
    index.Close();

    // The next start goes on in a new file and numbers calls on.
    auto again = Start({"--driver", kSim});
    // Counted after the restart, so the wait needs a call recorded by the new process itself.
    const int before = Calls();
    ASSERT_TRUE(WaitFor([&] { return Calls() >= before + 1; }));
    again->terminate();
    ASSERT_EQ(Finish(*again), 0);
    // The killed run's file is left alone and the new run writes a second one.
    EXPECT_EQ(Files().size(), 2);
    ASSERT_TRUE(index.Open(folder, true));
    const auto all = index.Calls({});
    // Ids rise strictly across both runs, so the restart neither reuses nor repeats an id.
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LT(all[i - 1].Id, all[i].Id);
    // The killed run's capture still holds exactly the packets read before the restart.
    EXPECT_TRUE(ReadCapture(file).packets == back.packets);
}

TEST_F(RecordCommand, RunsTheCallHookWithTheRecord)
{
    const QString hookOut = dir.filePath("hook.txt");
    auto recorder = Start({"--driver", kSim, "--on-call",
                           "{ printf '%s %s ' \"$VESSIK_CALL_ID\" \"$VESSIK_CALL_CALLING\"; cat; } >> " + hookOut});
    // The hook appends one line per call, so two lines mean two hooks have finished.
    ASSERT_TRUE(WaitFor([&] { return FileLines(hookOut) >= 2; }));
    recorder->terminate();
    ASSERT_EQ(Finish(*recorder), 0);
    QFile file(hookOut);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray first = file.readLine();
    // VESSIK_CALL_ID and VESSIK_CALL_CALLING come first, then the call's JSON from standard input.
    EXPECT_TRUE(first.startsWith("1 0301234567 {")) << first.toStdString();
    EXPECT_TRUE(first.contains("\"called\":\"4567\""));
}

TEST_F(RecordCommand, ARemoteServerLostAndBackLeavesAGap)
{
    auto server = std::make_unique<TServer>(QStringList{});
    // Port 0 would mean the server never started listening.
    ASSERT_NE(server->Port(), 0);
    const QString remote = QStringLiteral("127.0.0.1:%1").arg(server->Port());
    auto recorder = Start({"--remote", remote});
    ASSERT_TRUE(WaitFor([this] { return Calls() >= 1; })) << recorder->readAllStandardError().toStdString();
    // Kept so the new server can listen on the same address the recorder keeps trying.
    const uint16_t port = server->Port();
    server->Kill();
    QString err;
    ASSERT_TRUE(WaitFor([&] {
        // waitForReadyRead(10) lets stderr be read without an event loop; err accumulates because
        // each read drains the pipe.
        recorder->waitForReadyRead(10);
        err += QString::fromUtf8(recorder->readAllStandardError());
        return err.contains("the source was lost");
    })) << err.toStdString();
    // Losing the source must not end the recorder.
    EXPECT_EQ(recorder->state(), QProcess::Running);
    server = std::make_unique<TServer>(QStringList{}, QStringList{"--listen", QStringLiteral("127.0.0.1:%1").arg(port)});
    ASSERT_TRUE(WaitFor([&] {
        recorder->waitForReadyRead(10);
        err += QString::fromUtf8(recorder->readAllStandardError());
        return err.contains("recording again");
    })) << err.toStdString();
    const int before = Calls();
    ASSERT_TRUE(WaitFor([&] { return Calls() > before; }));
    recorder->terminate();
    ASSERT_EQ(Finish(*recorder), 0);

    TRecordIndex index;
    ASSERT_TRUE(index.Open(folder, true));
    const auto gaps = index.Gaps();
    // Exactly one gap, on the remote's first line, spanning the outage.
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0].Line, remote + "/1");
    EXPECT_LT(gaps[0].FromUs, gaps[0].ToUs);
    const auto calls = index.Calls({});
    ASSERT_FALSE(calls.empty());
    // The last call comes from the remote line, so recording resumed after the server came back.
    EXPECT_EQ(calls.back().Line, remote + "/1");
}

// Each controller of the card is a line of its own, on its own interface,
// with its own numbers.
TEST_F(RecordCommand, SeveralControllersOnTheirInterfaces)
{
    // The simulator is told to offer three controllers and the recorder records controllers 1 and
    // 3; six calls are three per line.
    auto recorder = Start({"--driver", kSim, "--controller", "1,3"}, {"VESSIK_SIM_CONTROLLERS=3"});
    ASSERT_TRUE(WaitFor([this] { return Calls() >= 6; }));
    recorder->terminate();
    ASSERT_EQ(Finish(*recorder), 0);
    ASSERT_EQ(Files().size(), 1);
    const TScanResult scan = ScanPcapng(folder + '/' + Files()[0], {});
    EXPECT_TRUE(scan.Complete);
    EXPECT_EQ(scan.Interfaces, QStringList({"local/1", "local/3"}));

    TRecordIndex index;
    ASSERT_TRUE(index.Open(folder, true));
    for (const QString& line : {QStringLiteral("local/1"), QStringLiteral("local/3")}) {
        // Each line's calls carry numbers on our side ending in its own digit, 7 on local/1 and 9
        // on local/3.
        const char digit = line == "local/1" ? '7' : '9';
        TCallQuery query;
        query.Line = line;
        const auto calls = index.Calls(query);
        ASSERT_GE(calls.size(), 3u) << line.toStdString();
        for (const TRecordedCall& call : calls) {
            // Our side's number is the called one for incoming calls and the calling one for
            // outgoing calls.
            const QString ours = call.Direction == "in" ? call.Called : call.Calling;
            EXPECT_TRUE(ours.endsWith(QLatin1Char(digit))) << line.toStdString() << ' ' << ours.toStdString();
            // Its frames are on its own interface.
            ScanPcapng(folder + '/' + call.Frames[0].File, [&](const TScannedPacket& packet, const QStringList& names) {
                // Only packets listed in the call's first frames entry are checked against their
                // interface name.
                for (const uint64_t number : call.Frames[0].Packets) {
                    if (number == packet.Number) {
                        EXPECT_EQ(names.value(int(packet.Interface)), line);
                    }
                }
                // Returning true keeps the scan going over the rest of the file.
                return true;
            });
        }
    }
}

TEST_F(RecordCommand, SeveralRemoteServersAndTheLocalDriverTogether)
{
    TServer first(QStringList{});
    TServer second(QStringList{"VESSIK_SIM_CONTROLLERS=2"});
    ASSERT_NE(first.Port(), 0);
    ASSERT_NE(second.Port(), 0);
    const QString one = QStringLiteral("127.0.0.1:%1").arg(first.Port());
    const QString two = QStringLiteral("127.0.0.1:%1").arg(second.Port());
    auto recorder = Start({"--remote", one, "--driver", kSim, "--remote", two});
    // Four lines: the local driver, the first server's single controller and the second server's
    // two.
    const QStringList lines = {"local/1", one + "/1", two + "/1", two + "/2"};
    TRecordIndex index;
    const auto linesWithCalls = [&] {
        QSet<QString> seen;
        // Until the recorder has created index.sqlite, the lambda reports no lines instead of
        // opening a missing file.
        if (!QFile::exists(folder + "/index.sqlite") || !index.Open(folder, true))
            return seen;
        for (const TRecordedCall& call : index.Calls({}))
            seen.insert(call.Line);
        // The same index object is reused on every poll, so it is closed here and the next poll
        // opens it afresh.
        index.Close();
        return seen;
    };
    ASSERT_TRUE(WaitFor([&] { return linesWithCalls().size() == 4; })) << recorder->readAllStandardError().toStdString();
    recorder->terminate();
    ASSERT_EQ(Finish(*recorder), 0);
    EXPECT_EQ(linesWithCalls(), QSet<QString>(lines.begin(), lines.end()));
    // All four lines share one capture file, one interface each.
    const TScanResult scan = ScanPcapng(folder + '/' + Files()[0], {});
    EXPECT_TRUE(scan.Complete);
    EXPECT_EQ(QSet<QString>(scan.Interfaces.begin(), scan.Interfaces.end()), QSet<QString>(lines.begin(), lines.end()));
}

TEST_F(RecordCommand, RefusesBadArguments)
{
    for (const QStringList& args : {QStringList{"record"}, QStringList{"record", "d", "--controller", "0"},
                                    QStringList{"record", "d", "--remote", "host"},
                                    QStringList{"record", "d", "--min-severity", "loud"},
                                    QStringList{"record", "d", "--rotate-size", "0"},
                                    QStringList{"record", "-", "--remote", "a:1", "--remote", "b:2"},
                                    QStringList{"calls"}, QStringList{"calls", "d", "--from", "yesterday"},
                                    QStringList{"calls", "d", "--json", "--csv"}, QStringList{"calls", "d", "--extract", "1"}}) {
        const TRun run = RunProgram(kCli, args);
        // Each argument list is a usage error and must exit with status 2, including two --remote
        // sources with "-" as folder.
        EXPECT_EQ(run.status, 2) << args.join(' ').toStdString();
    }
    const TRun none = RunProgram(kCli, {"calls", dir.filePath("none")});
    // A missing recording and a driver that cannot be loaded are run-time failures with status 1,
    // not usage errors.
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.err.contains("no recording in")) << none.err.toStdString();
    const TRun noDriver = RunProgram(kCli, {"record", folder, "--driver", dir.filePath("missing.so")});
    EXPECT_EQ(noDriver.status, 1);
    EXPECT_TRUE(noDriver.err.contains("cannot open the CAPI device")) << noDriver.err.toStdString();
}

} // namespace
