// The recorder as a whole on a clock the test sets: the demo's calls in the
// index, in calls.jsonl and in the captures, several lines, gaps, and one
// call extracted with the layer-2 frames around it.

#include "CallExtract.h"
#include "CaptureReader.h"
#include "PcapngScan.h"
#include "RecordTestSupport.h"
#include "Recorder.h"
#include "Reindex.h"
#include "Retention.h"
#include "../SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A value with some members set; the rest keep their defaults.
template <typename T, typename F>
T With(F set)
{
    T value;
    set(value);
    return value;
}

using namespace rtest;

QList<QJsonObject> JsonLines(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QJsonObject> objects;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            objects << QJsonDocument::fromJson(line).object();
    return objects;
}

class RecorderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TTestClock clock;
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        clock.Now = LocalUs("2026-12-09T03:12:00");
    }
};

TEST_F(RecorderTest, WritesEachCallToTheIndexAndToCallsJsonl)
{
    {
        TRecorder recorder({dir.path(), {}, {}}, clock.Function());
        ASSERT_TRUE(recorder.Open()) << recorder.ErrorString().toStdString();
        std::vector<int64_t> hooked;
        recorder.OnCall = [&hooked](const TRecordedCall& call) { hooked.push_back(call.Id); };
        recorder.AddLine("local/1");
        recorder.AddLine("local/2");
        FeedDemo(recorder, clock, "local/1");
        FeedDemo(recorder, clock, "local/2");
        ASSERT_TRUE(recorder.Commit());
        EXPECT_EQ(hooked, std::vector<int64_t>({1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(recorder.Frames(), 2 * DemoFrames().size());
        recorder.Close();
    }
    const QList<QJsonObject> lines = JsonLines(dir.filePath("calls.jsonl"));
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0]["id"].toInt(), 1);
    EXPECT_EQ(lines[0]["line"].toString(), "local/1");
    EXPECT_EQ(lines[0]["calling"].toString(), "0301234567");
    EXPECT_EQ(lines[0]["called"].toString(), "4567");
    EXPECT_EQ(lines[0]["cause"].toInt(), 16);
    EXPECT_EQ(lines[0]["cleared_by"].toString(), "user");
    EXPECT_EQ(lines[0]["bearer"].toString(), "speech");
    EXPECT_EQ(lines[0]["direction"].toString(), "in");
    EXPECT_FALSE(lines[0]["failed"].toBool());
    // The analysis notes the normal clearing, nothing worse.
    EXPECT_EQ(lines[0]["verdict"].toString(), "ok");
    EXPECT_EQ(lines[0]["findings"].toInt(), 1);
    EXPECT_EQ(lines[0]["start"].toString(), LocalTimeText(LocalUs("2026-12-09T03:12:00") + 5 * 1000 + 300000));
    EXPECT_EQ(lines[4]["line"].toString(), "local/2");
    EXPECT_EQ(lines[4]["called"].toString(), "03098765432");

    TRecordIndex index;
    ASSERT_TRUE(index.Open(dir.path(), true));
    const auto calls = index.Calls(With<TCallQuery>([](TCallQuery& v) { v.Line = "local/2"; }));
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].Id, 4);
    // The packet numbers name the frames of the call in its file.
    const TRecordedCall& call = calls[1];
    ASSERT_EQ(call.Frames.size(), 1u);
    std::vector<QString> lineOfPacket;
    ScanPcapng(dir.filePath(call.Frames[0].File), [&](const TScannedPacket& packet, const QStringList& names) {
        lineOfPacket.push_back(names.value(int(packet.Interface)));
        return true;
    });
    ASSERT_EQ(lineOfPacket.size(), 2 * DemoFrames().size());
    for (const uint64_t packet : call.Frames[0].Packets)
        EXPECT_EQ(lineOfPacket[packet - 1], "local/2");
}

TEST_F(RecorderTest, NextStartContinuesInANewFileWithNewIds)
{
    for (int run = 0; run < 2; ++run) {
        TRecorder recorder({dir.path(), {}, {}}, clock.Function());
        ASSERT_TRUE(recorder.Open());
        FeedDemo(recorder, clock, "local/1");
        recorder.Close();
        clock.Now += 1000000;
    }
    TRecordIndex index;
    ASSERT_TRUE(index.Open(dir.path(), true));
    const auto calls = index.Calls({});
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[5].Id, 6);
    EXPECT_NE(calls[0].Frames[0].File, calls[5].Frames[0].File);
    EXPECT_EQ(JsonLines(dir.filePath("calls.jsonl")).size(), 6);
}

TEST_F(RecorderTest, RecordsAGapInTheIndexAndTheCapture)
{
    TRecorder recorder({dir.path(), {}, {}}, clock.Function());
    ASSERT_TRUE(recorder.Open());
    FeedDemo(recorder, clock, "local/1");
    recorder.Gap("local/1", clock.Now, clock.Now + 4000000, 0, "no trace: the CAPI device was closed");
    recorder.Close();
    TRecordIndex index;
    ASSERT_TRUE(index.Open(dir.path(), true));
    const auto gaps = index.Gaps();
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0].Line, "local/1");
    EXPECT_EQ(gaps[0].ToUs - gaps[0].FromUs, 4000000u);
}

TEST_F(RecorderTest, ExtractsACallWithTheLayer2FramesAroundIt)
{
    {
        TRecorder recorder({dir.path(), {}, {}}, clock.Function());
        ASSERT_TRUE(recorder.Open());
        FeedDemo(recorder, clock, "local/2"); // another line's frames at the same times stay out
        clock.Now = LocalUs("2026-12-09T03:12:00");
        FeedDemo(recorder, clock, "local/1");
        recorder.Close();
    }
    TRecordIndex index;
    ASSERT_TRUE(index.Open(dir.path(), true));
    const auto calls = index.Calls(With<TCallQuery>([](TCallQuery& v) { v.Line = "local/1"; }));
    ASSERT_EQ(calls.size(), 3u);
    const QString out = dir.filePath("call.pcapng");
    const TExtractResult result = ExtractCall(dir.path(), calls[0], out);
    ASSERT_TRUE(result.Ok) << result.Error.toStdString();
    // The first call's 8 frames, and the layer-2 frames within 5 s of it:
    // TEI assignment, SABME/UA, every RR, the DISC/UA 3.1 s after its end.
    // The Q.931 frames of the later calls are left out.
    std::vector<QByteArray> frames;
    TCaptureReader reader;
    ASSERT_TRUE(reader.Open(out));
    TCapturePacket packet;
    while (reader.Next(packet) == TCaptureReader::TStatus::Packet)
        frames.push_back(packet.Frame);
    std::vector<QByteArray> expected;
    for (size_t i = 0; i < DemoFrames().size(); ++i) {
        const QByteArray frame = Octets(DemoFrames()[i].Hex);
        const bool ofCall = i == 4 || i == 5 || i == 7 || i == 8 || (i >= 10 && i <= 14) ? (i != 11) : false;
        const bool layer2 = frame.size() <= 4 || frame[0] == char(0xFC) || frame[0] == char(0xFE);
        if (ofCall || layer2)
            expected.push_back(frame);
    }
    EXPECT_EQ(result.Packets, expected.size());
    EXPECT_EQ(frames, expected);

    TRecordedCall missing = calls[0];
    missing.Frames = {{"2026-12-09/none.pcapng", {1}}};
    EXPECT_FALSE(ExtractCall(dir.path(), missing, out).Ok);
}

} // namespace

namespace {

using namespace rtest;

// A call whose network never answers the SETUP: the analysis's T303 finding
// makes the verdict, and an alert reaches the recorder's owner.
TEST(RecorderVerdict, FindingsOfTheAnalysisJudgeTheCall)
{
    QTemporaryDir dir;
    TTestClock clock;
    clock.Now = LocalUs("2026-12-09T03:12:00");
    TRecorder recorder({dir.path(), {}, {}}, clock.Function());
    ASSERT_TRUE(recorder.Open());
    std::vector<TRecorderAlert> alerts;
    recorder.OnAlert = [&alerts](const TRecorderAlert& alert) { alerts.push_back(alert); };
    std::vector<TRecordedCall> calls;
    recorder.OnCall = [&calls](const TRecordedCall& call) { calls.push_back(call); };
    const auto feed = [&](uint64_t afterMs, bool sent, const char* hex) {
        clock.Now += afterMs * 1000;
        const QByteArray frame = Octets(hex);
        recorder.Frame("local/1", clock.Now, sent, reinterpret_cast<const uint8_t*>(frame.constData()),
                       uint32_t(frame.size()));
    };
    feed(0, true, "00 81 00 00 08 01 01 05 04 03 80 90 A3 18 01 83 70 03 81 31 32");
    feed(5000, true, "00 81 02 00 08 01 01 45 08 02 80 90"); // T303 ran out before this
    feed(1, false, "02 81 00 04 08 01 81 4D");
    feed(1, true, "00 81 04 04 08 01 01 5A");
    ASSERT_TRUE(recorder.Commit());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Called, "12");
    ASSERT_TRUE(calls[0].Findings);
    EXPECT_GE(*calls[0].Findings, 1u);
    EXPECT_NE(calls[0].Verdict, "ok");
    bool timer = false;
    for (const TRecorderAlert& alert : alerts)
        timer = timer || (alert.Key.startsWith("q931.t303") && alert.CallReference == 1 && alert.Line == "local/1");
    EXPECT_TRUE(timer);
}

} // namespace

namespace {

using namespace rtest;

// Findings that come after a call's record was handed on: a message on its
// cleared call reference, a timer that ran out and is seen with the line's
// next frame. They count for that call in the index; calls.jsonl keeps the
// call as it ended, unless its record had not gone out yet.
class LateFindings : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TTestClock clock;
    std::unique_ptr<TRecorder> recorder;

    void SetUp() override
    {
        clock.Now = LocalUs("2026-12-09T03:12:00");
        recorder = std::make_unique<TRecorder>(TRecorderSettings{dir.path(), {}, {}}, clock.Function());
        ASSERT_TRUE(recorder->Open());
    }
    void Feed(uint64_t afterMs, bool sent, const char* hex)
    {
        clock.Now += afterMs * 1000;
        const QByteArray frame = Octets(hex);
        recorder->Frame("local/1", clock.Now, sent, reinterpret_cast<const uint8_t*>(frame.constData()),
                        uint32_t(frame.size()));
    }
    TRecordedCall Indexed(int64_t id)
    {
        TRecordIndex index;
        EXPECT_TRUE(index.Open(dir.path(), true));
        return index.Call(id).value_or(TRecordedCall());
    }
};

// The demo's first call (network's call reference 5) is over; the network
// then sends a DISCONNECT on its reference.
constexpr const char* kLateDisconnect = "02 81 12 14 08 01 05 45 08 02 82 90";

TEST_F(LateFindings, AMessageOnAClearedReferenceCountsForItsCallInTheIndex)
{
    FeedDemo(*recorder, clock, "local/1");
    ASSERT_TRUE(recorder->Commit());
    const TRecordedCall before = Indexed(1);
    ASSERT_EQ(before.Verdict, "ok");
    ASSERT_TRUE(before.Findings);
    const TRecordedCall second = Indexed(2);

    Feed(2000, false, kLateDisconnect);
    ASSERT_TRUE(recorder->Commit());
    const TRecordedCall after = Indexed(1);
    EXPECT_EQ(after.Findings, *before.Findings + 1);
    EXPECT_EQ(after.Verdict, "warning");
    EXPECT_EQ(Indexed(2).Findings, second.Findings); // the other calls stay as they were
    EXPECT_EQ(Indexed(2).Verdict, second.Verdict);

    // A minute later the reference is no longer the old call's.
    clock.Now += TCallTracker::kLateFindingsUs;
    ASSERT_TRUE(recorder->Commit());
    Feed(1000, false, kLateDisconnect);
    ASSERT_TRUE(recorder->Commit());
    EXPECT_EQ(Indexed(1).Findings, after.Findings);
    recorder->Close();

    // calls.jsonl holds each call once, as it ended; the DISCONNECT within
    // the minute made no call of its own, the one after it did (as a
    // message on a reference not known does).
    const QList<QJsonObject> lines = JsonLines(dir.filePath("calls.jsonl"));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[3]["start"].toString(), LocalTimeText(clock.Now));
    EXPECT_EQ(lines[0]["findings"].toInt(), int(*before.Findings));
    EXPECT_EQ(lines[0]["verdict"].toString(), "ok");
}

TEST_F(LateFindings, AFindingBeforeTheRecordWentOutIsInTheRecordItself)
{
    std::vector<TRecordedCall> hooked;
    recorder->OnCall = [&hooked](const TRecordedCall& call) { hooked.push_back(call); };
    FeedDemo(*recorder, clock, "local/1");
    Feed(2000, false, kLateDisconnect);
    ASSERT_TRUE(recorder->Commit());
    ASSERT_EQ(hooked.size(), 3u);
    EXPECT_EQ(hooked[0].Verdict, "warning");
    EXPECT_EQ(hooked[0].Findings, Indexed(1).Findings);
    recorder->Close();
    EXPECT_EQ(JsonLines(dir.filePath("calls.jsonl"))[0]["verdict"].toString(), "warning");
}

TEST_F(LateFindings, ATimerSeenWithTheLinesNextFrameCountsForTheCallEndedByTime)
{
    Feed(0, true, "00 81 00 00 08 01 01 05 04 03 80 90 A3 18 01 83 70 03 81 31 32");
    Feed(100, false, "02 81 00 02 08 01 81 02");
    Feed(100, false, "02 81 02 02 08 01 81 45 08 02 82 90");
    Feed(100, true, "00 81 02 06 08 01 01 4D"); // RELEASE, never completed
    clock.Now += TCallTracker::kReleaseWaitUs;
    ASSERT_TRUE(recorder->Commit()); // the call ends by time and goes out
    const TRecordedCall before = Indexed(1);
    ASSERT_EQ(before.Id, 1);
    ASSERT_TRUE(before.Findings);

    Feed(1000, false, "02 81 01 04"); // the line's next frame: T308 has run out
    ASSERT_TRUE(recorder->Commit());
    const TRecordedCall after = Indexed(1);
    EXPECT_GT(*after.Findings, *before.Findings);
    EXPECT_NE(after.Verdict, "ok");
}

} // namespace

namespace {

using namespace rtest;

QList<QByteArray> IndexedCalls(const QString& folder)
{
    TRecordIndex index;
    EXPECT_TRUE(index.Open(folder, true)) << index.ErrorString().toStdString();
    QList<QByteArray> calls;
    for (const TRecordedCall& call : index.Calls({}))
        calls << QJsonDocument(CallToJson(call)).toJson(QJsonDocument::Compact);
    return calls;
}

void RemoveIndex(const QString& folder)
{
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(QDir(folder).filePath(QLatin1String(TRecordIndex::kFileName) + QLatin1String(suffix)));
}

// The captures are the record: an index lost or damaged is built anew from
// them with the same calls, field by field, ids and frames included.
TEST(RebuildIndex, GivesTheSameCallsFromTheCaptures)
{
    QTemporaryDir dir;
    TTestClock clock;
    clock.Now = LocalUs("2026-12-09T03:12:00");
    {
        TRecorder recorder({dir.path(), {}, {}}, clock.Function());
        ASSERT_TRUE(recorder.Open());
        recorder.AddLine("local/1");
        recorder.AddLine("local/2");
        FeedDemo(recorder, clock, "local/1");
        recorder.Reopen(); // the next calls in a file of their own
        FeedDemo(recorder, clock, "local/2");
        FeedDemo(recorder, clock, "local/1");
        recorder.Close();
    }
    const QList<QByteArray> before = IndexedCalls(dir.path());
    ASSERT_EQ(before.size(), 9);
    const QByteArray jsonl = [&] {
        QFile file(dir.filePath("calls.jsonl"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    RemoveIndex(dir.path());
    TReindexResult rebuilt = RebuildIndex(dir.path());
    ASSERT_TRUE(rebuilt.Ok) << rebuilt.Error.toStdString();
    EXPECT_EQ(rebuilt.Files, 2u);
    EXPECT_EQ(rebuilt.Calls, 9u);
    EXPECT_EQ(rebuilt.Frames, 3 * DemoFrames().size());
    EXPECT_EQ(IndexedCalls(dir.path()), before);

    // A damaged index: the same again, and nothing of the work left behind.
    {
        QFile damaged(dir.filePath(TRecordIndex::kFileName));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(QByteArray(4096, 'x'));
    }
    TRecordIndex unreadable;
    EXPECT_FALSE(unreadable.Open(dir.path(), true));
    rebuilt = RebuildIndex(dir.path());
    ASSERT_TRUE(rebuilt.Ok) << rebuilt.Error.toStdString();
    EXPECT_EQ(IndexedCalls(dir.path()), before);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(".reindex")));
    QFile file(dir.filePath("calls.jsonl"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), jsonl); // left as it was

    QTemporaryDir empty;
    rebuilt = RebuildIndex(empty.path());
    EXPECT_FALSE(rebuilt.Ok);
    EXPECT_TRUE(rebuilt.Error.contains("no captures")) << rebuilt.Error.toStdString();
}

} // namespace

namespace {

using namespace rtest;

// A disk that fills while the recorder writes: captures, the index and
// calls.jsonl all stay whole, and once space is back every call is in both.
TEST(RecorderOnAFullDisk, KeepsEveryFileWholeAndCatchesUp)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("rec");
    const vtest::TSmallDisk disk(folder, "1m");
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a small file system needs root";
    TTestClock clock;
    clock.Now = LocalUs("2026-12-09T03:12:00");
    std::vector<QString> messages;
    {
        TRecorder recorder({folder, {}, {}}, clock.Function());
        recorder.OnMessage = [&messages](const QString& text) { messages.push_back(text); };
        ASSERT_TRUE(recorder.Open());
        recorder.AddLine("local/1");
        FeedDemo(recorder, clock, "local/1");
        ASSERT_TRUE(recorder.Commit());
        disk.Fill();
        for (int round = 0; round < 20; ++round) {
            FeedDemo(recorder, clock, "local/1");
            recorder.Commit();
        }
        EXPECT_GT(recorder.LostFrames(), 0u);
        ASSERT_TRUE(QFile::remove(folder + "/fill"));
        clock.Now += 2000000;
        FeedDemo(recorder, clock, "local/1");
        EXPECT_TRUE(recorder.Commit());
        recorder.Close();
    }
    bool said = false;
    for (const QString& text : messages)
        said = said || text.contains("No space left on device");
    EXPECT_TRUE(said);

    QFile jsonl(folder + "/calls.jsonl");
    ASSERT_TRUE(jsonl.open(QIODevice::ReadOnly));
    QList<int64_t> ids;
    for (const QByteArray& line : jsonl.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonDocument object = QJsonDocument::fromJson(line);
        ASSERT_TRUE(object.isObject()) << line.toStdString();
        ids << object.object()["id"].toInteger();
    }
    TRecordIndex index;
    ASSERT_TRUE(index.Open(folder, true));
    QList<int64_t> indexed;
    for (const TRecordedCall& call : index.Calls({}))
        indexed << call.Id;
    EXPECT_EQ(ids, indexed);
    EXPECT_EQ(ids.size(), 22 * 3);
    for (const QString& file : CaptureFiles(folder)) {
        const TScanResult scanned = ScanPcapng(folder + '/' + file, [](const TScannedPacket&, const QStringList&) {
            return true;
        });
        EXPECT_TRUE(scanned.Complete) << file.toStdString();
    }
}

} // namespace
