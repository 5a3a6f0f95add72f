// The store on a real PostgreSQL server of this test program's own: the
// schema created and migrated, a month's partitions made on the way in and
// dropped by retention, batches sent twice stored once, hostile names kept
// as data, and a recorder role that may only insert.

#include "PgCluster.h"
#include "../record/RecordTestSupport.h"
#include "PgSession.h"
#include "StoreQuery.h"
#include "StoreSchema.h"
#include "StoreWriter.h"

#include <gtest/gtest.h>

namespace {

using pgtest::Cluster;

[[maybe_unused]] ::testing::Environment* const kCluster = ::testing::AddGlobalTestEnvironment(new pgtest::TCluster);

TRecordedCall MakeCall(int64_t id, const char* start, const QString& calling, std::optional<uint32_t> cause)
{
    TRecordedCall call;
    call.Id = id;
    call.Line = QStringLiteral("local/1");
    call.CallReference = uint32_t(id);
    call.Direction = QStringLiteral("in");
    call.StartUs = rtest::LocalUs(start);
    call.EndUs = call.StartUs + 3000000;
    call.Calling = calling;
    call.Called = QStringLiteral("4567");
    call.Cause = cause;
    call.Frames = {{QStringLiteral("2026-12-09/20261209-031205.pcapng"), {1, 2, 5}}};
    return call;
}

TCallQuery ByCause(uint32_t cause)
{
    TCallQuery query;
    query.Cause = cause;
    return query;
}

TCallQuery ByNumber(const QString& number)
{
    TCallQuery query;
    query.Number = number;
    return query;
}

TCallQuery FailedOnly()
{
    TCallQuery query;
    query.FailedOnly = true;
    return query;
}

TCallQuery From(uint64_t timeUs)
{
    TCallQuery query;
    query.FromUs = timeUs;
    return query;
}

class Store : public ::testing::Test {
protected:
    TPgSession session;
    QString db;
    QString url;
    QString error;
    void SetUp() override
    {
        db = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()).toLower();
        url = Cluster().Database(db);
        ASSERT_TRUE(session.Connect(url)) << session.ErrorString().toStdString();
    }
    QStringList Sql(const QString& sql) { return Cluster().Sql(db, sql); }
    std::vector<TStoredCall> Query(const TCallQuery& query, const QString& site = {})
    {
        std::vector<TStoredCall> calls;
        EXPECT_TRUE(store::Calls(session, query, site, calls, error)) << error.toStdString();
        return calls;
    }
};

TEST_F(Store, CreatesTheSchemaAndMigratesAnOlderOne)
{
    EXPECT_EQ(store::SchemaVersion(session), 0);
    ASSERT_TRUE(store::Migrate(session, error, 1)) << error.toStdString();
    EXPECT_EQ(store::SchemaVersion(session), 1);
    TStoreWriter writer(session, QStringLiteral("berlin"));
    ASSERT_TRUE(writer.Register());
    ASSERT_TRUE(writer.Write({MakeCall(1, "2026-12-09T03:12:05", "0301234567", 16)}, {}))
        << writer.ErrorString().toStdString();

    // A newer program migrates what an older one made, keeping its rows.
    ASSERT_TRUE(store::Migrate(session, error)) << error.toStdString();
    EXPECT_EQ(store::SchemaVersion(session), store::kSchemaVersion);
    EXPECT_EQ(Sql("SELECT count(*) FROM calls"),
              QStringList{"1"});
    EXPECT_EQ(Sql("SELECT to_regclass('frames') IS NOT NULL AND to_regclass('findings') IS NOT NULL"),
              QStringList{"t"});
    ASSERT_TRUE(store::Migrate(session, error)); // nothing to do
    EXPECT_EQ(Sql("SELECT count(*) FROM vessik_schema"),
              QStringList{"1"});

    // A store of a newer program is left alone.
    Sql("UPDATE vessik_schema SET version = 99");
    EXPECT_FALSE(store::Migrate(session, error));
    EXPECT_EQ(error, "the store has schema version 99, newer than this program's 2");
}

TEST_F(Store, ABatchSentAgainIsStoredOnceAndReadsBackAsWritten)
{
    ASSERT_TRUE(store::Migrate(session, error)) << error.toStdString();
    TStoreWriter writer(session, QStringLiteral("berlin"));
    ASSERT_TRUE(writer.Register());
    std::vector<TRecordedCall> calls;
    for (int i = 1; i <= 1500; ++i) // more than one statement's rows
        calls.push_back(MakeCall(i, i % 2 ? "2026-11-30T23:59:00" : "2026-12-01T00:01:00", "0301234567",
                                 i % 3 ? 16u : 34u));
    TGapRecord gap{QStringLiteral("local/2"), calls[0].StartUs, calls[0].StartUs + 1000000, 3, QStringLiteral("lost"), 1};
    ASSERT_TRUE(writer.Write(calls, {gap})) << writer.ErrorString().toStdString();
    ASSERT_TRUE(writer.Write(calls, {gap})) << writer.ErrorString().toStdString();
    TStoreWriter again(session, QStringLiteral("berlin")); // a recorder started afresh
    ASSERT_TRUE(again.Write({calls[7]}, {gap}));

    const auto stored = Query({});
    ASSERT_EQ(stored.size(), 1500u);
    EXPECT_EQ(Query(ByCause(34)).size(), 500u);
    EXPECT_EQ(Query(FailedOnly()).size(), 500u);
    EXPECT_EQ(Query(From(rtest::LocalUs("2026-12-01T00:00:00"))).size(), 750u);
    const TStoredCall& first = stored.front();
    EXPECT_EQ(first.Site, "berlin");
    EXPECT_EQ(CallToJson(first.Call), CallToJson(calls[0]));
    EXPECT_EQ(Sql("SELECT count(*) FROM gaps"),
              QStringList{"1"});
    EXPECT_EQ(Sql("SELECT site || '|' || name FROM lines ORDER BY name"),
              (QStringList{"berlin|local/1", "berlin|local/2"}));
}

TEST_F(Store, HostileSiteNamesAndNumbersAreData)
{
    ASSERT_TRUE(store::Migrate(session, error));
    const QString hostile = QStringLiteral("x'); DROP TABLE calls; --\\ \"büro\" %_\t\\N\n\r");
    const QString number = QStringLiteral("03'0%_\\1\t\\.");
    TStoreWriter bad(session, hostile);
    ASSERT_TRUE(bad.Register()) << bad.ErrorString().toStdString();
    ASSERT_TRUE(bad.Write({MakeCall(1, "2026-12-09T03:12:05", number, 16)}, {})) << bad.ErrorString().toStdString();
    TStoreWriter good(session, QStringLiteral("hamburg"));
    ASSERT_TRUE(good.Write({MakeCall(1, "2026-12-09T03:12:06", QStringLiteral("03001"), 16)}, {}));

    EXPECT_EQ(Query({}).size(), 2u);
    const auto mine = Query({}, hostile);
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].Site, hostile);
    EXPECT_EQ(mine[0].Call.Calling, number);
    // Wildcards in a number are taken literally.
    EXPECT_EQ(Query(ByNumber(QStringLiteral("0%_\\"))).size(), 1u);
    EXPECT_EQ(Query(ByNumber(QStringLiteral("%"))).size(), 1u);
    EXPECT_EQ(Query(ByNumber(QStringLiteral("0300"))).size(), 1u);
    EXPECT_EQ(Query(ByNumber(QStringLiteral("' OR ''='"))).size(), 0u);
    EXPECT_EQ(Query({}, QStringLiteral("' OR ''='")).size(), 0u);
}

TEST_F(Store, PruneDropsWholeMonthsBeforeTheLimit)
{
    ASSERT_TRUE(store::Migrate(session, error));
    TStoreWriter writer(session, QStringLiteral("berlin"));
    const TRecordedCall september = MakeCall(1, "2026-09-15T12:00:00", "1", 16);
    ASSERT_TRUE(writer.Write({september, MakeCall(2, "2026-10-31T12:00:00", "2", 16),
                              MakeCall(3, "2026-11-01T12:00:00", "3", 16)},
                             {{QStringLiteral("local/1"), september.StartUs, september.EndUs, 0, QStringLiteral("lost"), 1}}));
    QStringList dropped;
    // October's partition ends on 1 November (UTC): a day later it goes.
    ASSERT_TRUE(store::Prune(session, rtest::LocalUs("2026-11-02T12:00:00"), dropped, error)) << error.toStdString();
    EXPECT_EQ(dropped, (QStringList{"calls_p202609", "calls_p202610", "frames_p202609", "frames_p202610"}));
    const auto left = Query({});
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].Call.Id, 3);
    EXPECT_EQ(Sql("SELECT count(*) FROM gaps"), QStringList{"0"});
    // A month dropped comes back when a late record needs it, also for a
    // writer that made it before.
    ASSERT_TRUE(writer.Write({MakeCall(4, "2026-10-02T12:00:00", "4", 16)}, {})) << writer.ErrorString().toStdString();
    EXPECT_EQ(Query({}).size(), 2u);
}

TEST_F(Store, ARecorderRoleThatMayOnlyInsertForwards)
{
    ASSERT_TRUE(store::Migrate(session, error));
    // The GRANTs the README gives.
    Sql("DROP ROLE IF EXISTS recorder; CREATE ROLE recorder LOGIN;"
                  "GRANT SELECT ON vessik_schema TO recorder;"
                  "GRANT INSERT ON sites, lines, calls, gaps, findings, frames TO recorder;"
                  "GRANT EXECUTE ON FUNCTION vessik_add_month(text, timestamptz) TO recorder;");
    TPgSession recorder;
    ASSERT_TRUE(recorder.Connect(Cluster().Url("arecorderrolethatmayonlyinsertforwards", "recorder")))
        << recorder.ErrorString().toStdString();
    ASSERT_TRUE(store::Migrate(recorder, error)) << error.toStdString(); // nothing to do
    TStoreWriter writer(recorder, QStringLiteral("berlin"));
    ASSERT_TRUE(writer.Register()) << writer.ErrorString().toStdString();
    ASSERT_TRUE(writer.Write({MakeCall(1, "2027-01-09T03:12:05", "1", 16)},
                             {{QStringLiteral("local/1"), 1, 2, 0, QStringLiteral("lost"), 1}}))
        << writer.ErrorString().toStdString();
    ASSERT_TRUE(writer.Write({MakeCall(1, "2027-01-09T03:12:05", "1", 16)}, {})) << writer.ErrorString().toStdString();
    EXPECT_FALSE(recorder.Exec("SELECT count(*) FROM calls").Ok());
    EXPECT_FALSE(recorder.Exec("DELETE FROM calls").Ok());
    EXPECT_FALSE(recorder.Exec("SELECT vessik_add_month('sites', now())").Ok());
    EXPECT_EQ(Query({}).size(), 1u);
}

TEST(StoreUrl, APasswordInTheUrlIsSeen)
{
    EXPECT_TRUE(UrlHasPassword(QStringLiteral("postgresql://rec:secret@db.example/isdn")));
    EXPECT_TRUE(UrlHasPassword(QStringLiteral("host=db password=secret")));
    EXPECT_FALSE(UrlHasPassword(QStringLiteral("postgresql://rec@db.example:5433/isdn?sslmode=verify-full")));
    QString error;
    EXPECT_FALSE(UrlValid(QStringLiteral("postgresql://rec@db/isdn?nonsense=1"), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
