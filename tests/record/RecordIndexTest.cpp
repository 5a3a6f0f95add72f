// The index: its schema version and migration, batches, and the query
// filters of vessik-cli calls.

#include "RecordIndex.h"
#include "RecordTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

// A value with some members set; the rest keep their defaults.
template <typename T, typename F>
T With(F set)
{
    // Default-constructed first, so every member the lambda leaves alone keeps its default.
    T value;
    set(value);
    return value;
}

using namespace rtest;

TRecordedCall Call(int64_t id, const char* line, const char* start, const char* calling, const char* called,
                 std::optional<uint32_t> cause, bool answered)
{
    TRecordedCall call;
    call.Id = id;
    call.Line = line;
    // The call reference simply repeats the id.
    call.CallReference = uint32_t(id);
    call.Direction = "in";
    call.StartUs = LocalUs(start);
    // An answered call is answered 2 s after its start; an AnswerUs of 0 means never answered.
    call.AnswerUs = answered ? call.StartUs + 2000000 : 0;
    // Every call lasts exactly 10 s.
    call.EndUs = call.StartUs + 10000000;
    call.Calling = calling;
    call.Called = called;
    call.Cause = cause;
    call.Bearer = "speech";
    // Each call spans two capture files: packets 1, 2, 3 in the first and packet 1 in the second.
    call.Frames = {{"2026-12-09/a.pcapng", {1, 2, 3}}, {"2026-12-09/b.pcapng", {1}}};
    return call;
}

std::vector<int64_t> Ids(const std::vector<TRecordedCall>& calls)
{
    std::vector<int64_t> ids;
    for (const TRecordedCall& call : calls)
        ids.push_back(call.Id);
    return ids;
}

class RecordIndexTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TRecordIndex index;
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(index.Open(dir.path())) << index.ErrorString().toStdString();
        // Call 1 starts the evening before the others; call 2 is unanswered with cause 17; call 4
        // has no cause and numbers holding the LIKE wildcards _ and %.
        ASSERT_TRUE(index.AddBatch({Call(1, "local/1", "2026-12-08T23:59:00", "0301234567", "4567", 16, true),
                                    Call(2, "local/1", "2026-12-09T03:12:00", "0301234567", "4567", 17, false),
                                    Call(3, "local/2", "2026-12-09T03:12:30", "4567", "03098765432", 16, true),
                                    Call(4, "local/2", "2026-12-09T04:00:00", "089_5%", "12", std::nullopt, false)},
                                   {}))
            << index.ErrorString().toStdString();
    }
    // Reduces results to their ids in the order the index returns them.
    std::vector<int64_t> Query(const TCallQuery& query) { return Ids(index.Calls(query)); }
};

TEST_F(RecordIndexTest, StoresItsSchemaVersionInWalMode)
{
    EXPECT_EQ(index.SchemaVersion(), TRecordIndex::kSchemaVersion);
    // The -wal file exists while the index is open because it runs in WAL journaling mode.
    EXPECT_TRUE(QFile::exists(dir.filePath("index.sqlite-wal")));
    // One past the highest stored id, 4.
    EXPECT_EQ(index.NextCallId(), 5);
}

TEST_F(RecordIndexTest, ACallReadsBackWithItsFrames)
{
    const auto call = index.Call(2);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->Line, "local/1");
    EXPECT_EQ(call->Calling, "0301234567");
    EXPECT_EQ(call->Cause, 17u);
    EXPECT_EQ(call->AnswerUs, 0u);
    // Unanswered with cause 17, so call 2 counts as failed.
    EXPECT_TRUE(call->Failed());
    ASSERT_EQ(call->Frames.size(), 2u);
    EXPECT_EQ(call->Frames[0].Packets, std::vector<uint64_t>({1, 2, 3}));
    EXPECT_EQ(call->Frames[1].File, "2026-12-09/b.pcapng");
    // An unknown id gives an empty optional.
    EXPECT_FALSE(index.Call(99));
}

TEST_F(RecordIndexTest, FiltersByTimeNumberCauseLineAndFailure)
{
    // An empty query returns every call, in id order.
    EXPECT_EQ(Query({}), std::vector<int64_t>({1, 2, 3, 4}));
    // FromUs is inclusive: set exactly to call 2's start, it keeps call 2 and drops only call 1.
    EXPECT_EQ(Query(With<TCallQuery>([](TCallQuery& v) { v.FromUs = LocalUs("2026-12-09T03:12:00"); })), std::vector<int64_t>({2, 3, 4}));
    // A ToUs one minute later drops call 4, which starts 48 minutes after that.
    EXPECT_EQ(Query(With<TCallQuery>([](TCallQuery& v) { v.FromUs = LocalUs("2026-12-09T03:12:00"); v.ToUs = LocalUs("2026-12-09T03:13:00"); })),
              std::vector<int64_t>({2, 3}));
    // "1234" matches inside the calling number 0301234567 of calls 1 and 2.
    EXPECT_EQ(Query(With<TCallQuery>([](TCallQuery& v) { v.Number = "1234"; })), std::vector<int64_t>({1, 2}));
    // A number matches either side: "4567" is the called number of calls 1 and 2 and the calling
    // number of call 3.
    EXPECT_EQ(Query(With<TCallQuery>([](TCallQuery& v) { v.Number = "4567"; })), std::vector<int64_t>({1, 2, 3}));
    EXPECT_EQ(Query(With<TCallQuery>([](TCallQuery& v) { v.Number = "987"; })), std::vector<int64_t>({3}));
    EXPECT_EQ(Query(With<TCallQuery>([](TCallQuery& v) { v.Number = "12"; })), std::vector<int64_t>({1, 2, 4})); // short: scanned
    // As a LIKE pattern "_5%" would match many numbers; taken literally only call 4's "089_5%"
    // holds it.
    EXPECT_EQ(Query(With<TCallQuery>([](TCallQuery& v) { v.Number = "_5%"; })), std::vector<int64_t>({4}));      // taken literally
    // As a pattern "9_" would also match "98" in call 3's 03098765432; literally only call 4
    // matches.
    EXPECT_EQ(Query(With<TCallQuery>([](TCallQuery& v) { v.Number = "9_"; })), std::vector<int64_t>({4}));
    EXPECT_EQ(Query(With<TCallQuery>([](TCallQuery& v) { v.Number = "99999"; })), std::vector<int64_t>());
    // Call 4 has no cause, so a cause filter never selects it.
    EXPECT_EQ(Query(With<TCallQuery>([](TCallQuery& v) { v.Cause = 16; })), std::vector<int64_t>({1, 3}));
    // The two unanswered calls: 2 with cause 17 and 4 with no cause at all.
    EXPECT_EQ(Query(With<TCallQuery>([](TCallQuery& v) { v.FailedOnly = true; })), std::vector<int64_t>({2, 4}));
    EXPECT_EQ(Query(With<TCallQuery>([](TCallQuery& v) { v.Line = "local/2"; })), std::vector<int64_t>({3, 4}));
    // All filters must hold at once, leaving only call 3.
    EXPECT_EQ(Query(With<TCallQuery>([](TCallQuery& v) { v.FromUs = LocalUs("2026-12-09T00:00:00"); v.Number = "4567"; v.Cause = 16; v.Line = "local/2"; })),
              std::vector<int64_t>({3}));
}

TEST_F(RecordIndexTest, KeepsGapsAndFiles)
{
    // A gap holds its line, start and end in microseconds, a lost count of 7 and a reason.
    ASSERT_TRUE(index.AddBatch({}, {{"local/1", 1000000, 5000000, 7, "no trace: source lost"}}));
    const auto gaps = index.Gaps();
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0].Line, "local/1");
    EXPECT_EQ(gaps[0].FromUs, 1000000u);
    EXPECT_EQ(gaps[0].ToUs, 5000000u);
    EXPECT_EQ(gaps[0].Lost, 7u);
    EXPECT_TRUE(index.FileStarted("2026-12-09/a.pcapng", 1000));
    EXPECT_TRUE(index.FileFinished("2026-12-09/a.pcapng", 2000, 3, 400));
    EXPECT_TRUE(index.FilesRemoved({"2026-12-09/a.pcapng"}));
}

TEST_F(RecordIndexTest, ABatchThatFailsLeavesNothingBehind)
{
    // Id 2 is taken: the whole batch is refused, the new call 5 too.
    EXPECT_FALSE(index.AddBatch({Call(5, "local/1", "2026-12-09T05:00:00", "1", "2", 16, true),
                                 Call(2, "local/1", "2026-12-09T05:00:00", "1", "2", 16, true)},
                                {}));
    EXPECT_FALSE(index.Call(5));
    EXPECT_EQ(Query({}).size(), 4u);
    // Call 5 alone now succeeds, showing the failed batch left nothing with its id.
    EXPECT_TRUE(index.AddBatch({Call(5, "local/1", "2026-12-09T05:00:00", "1", "2", 16, true)}, {}));
}

TEST_F(RecordIndexTest, ReopensReadOnlyAndRefusesANewerSchema)
{
    TRecordIndex reader;
    // A second, read-only handle reads the index while the writing one is still open.
    ASSERT_TRUE(reader.Open(dir.path(), true)) << reader.ErrorString().toStdString();
    EXPECT_EQ(Ids(reader.Calls({})), std::vector<int64_t>({1, 2, 3, 4}));
    reader.Close();
    // Both handles are closed before the file is changed directly through sqlite3.
    index.Close();

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(dir.filePath("index.sqlite")).constData(), &db), SQLITE_OK);
    // The schema version lives in user_version; 99 stands for a version newer than this build
    // knows.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    TRecordIndex newer;
    EXPECT_FALSE(newer.Open(dir.path()));
    // The error text names the version it found.
    EXPECT_TRUE(newer.ErrorString().contains("99")) << newer.ErrorString().toStdString();
}

TEST(RecordIndex, RefusesAFileThatIsNoDatabase)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("index.sqlite"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' carry no SQLite header, so opening must fail.
    file.write(QByteArray(4096, 'x'));
    file.close();
    TRecordIndex index;
    EXPECT_FALSE(index.Open(dir.path()));
    EXPECT_FALSE(index.ErrorString().isEmpty());
    // Queries on an index that failed to open return no calls.
    EXPECT_TRUE(index.Calls({}).empty());
}

} // namespace
