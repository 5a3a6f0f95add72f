// vessik-cli store, record --store and calls --store on the simulated
// controller against the test program's own server.

#include "../ProcessRun.h"
#include "PgCluster.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

using namespace vtest;
using pgtest::Cluster;

const QString kCli = QStringLiteral(VESSIK_CLI);

TEST(StoreCommand, InitCreatesTheSchemaAndPruneDropsOldMonths)
{
    const QString url = Cluster().Database("storecommand");
    const TRun init = RunProgram(kCli, {"store", "init", url});
    ASSERT_EQ(init.status, 0) << init.err.toStdString();
    EXPECT_EQ(init.err, "vessik-cli store: schema version 2\n");
    // Again, from the environment and over TCP.
    const TRun again = RunProgram(kCli, {"store", "init"}, {"VESSIK_STORE=" + Cluster().TcpUrl("storecommand")});
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_EQ(again.err, "vessik-cli store: schema version 2 (unchanged)\n");

    // A month long gone, and this one.
    Cluster().Sql("storecommand", "SELECT vessik_add_month('calls', '2020-03-10'), vessik_add_month('calls', now())");
    const TRun pruned = RunProgram(kCli, {"store", "prune", url, "--older-than", "30"});
    ASSERT_EQ(pruned.status, 0) << pruned.err.toStdString();
    EXPECT_EQ(pruned.err, "vessik-cli store: dropped calls_p202003\n");
    const QString thisMonth = "calls_p" + QDateTime::currentDateTimeUtc().toString("yyyyMM");
    EXPECT_EQ(Cluster().Sql("storecommand", "SELECT count(*) FROM pg_inherits WHERE inhparent = 'calls'::regclass"),
              QStringList{"1"});
    EXPECT_EQ(Cluster().Sql("storecommand", "SELECT to_regclass('" + thisMonth + "') IS NOT NULL"), QStringList{"t"});
}

TEST(StoreCommand, RefusesAPasswordOnTheCommandLineAndBadArguments)
{
    const TRun password = RunProgram(kCli, {"store", "init", "postgresql://rec:secret@127.0.0.1:1/isdn"});
    EXPECT_EQ(password.status, 2);
    EXPECT_TRUE(password.err.startsWith("vessik-cli store: the store URL must not carry a password")) << password.err.toStdString();
    EXPECT_EQ(RunProgram(kCli, {"store", "prune", Cluster().Url("postgres")}).status, 2);
    EXPECT_EQ(RunProgram(kCli, {"store", "vacuum", Cluster().Url("postgres")}).status, 2);
    const TRun none = RunProgram(kCli, {"store", "init"}, {"VESSIK_STORE="});
    EXPECT_EQ(none.status, 2);
    const TRun unreachable = RunProgram(kCli, {"store", "init", "postgresql://nobody@/isdn?host=/nonexistent"});
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_TRUE(unreachable.err.startsWith("vessik-cli store: cannot reach the store: ")) << unreachable.err.toStdString();
}

} // namespace
