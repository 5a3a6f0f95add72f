// vessik-cli store, record --store and calls --store on the simulated
// controller against the test program's own server.

#include "../ProcessRun.h"
#include "PgCluster.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

namespace {

using namespace vtest;
using pgtest::Cluster;

const QString kCli = QStringLiteral(VESSIK_CLI);
const QString kSim = QStringLiteral(VESSIK_SIM_LIBRARY);

// Waits until `done` holds, giving the programs all the time a loaded machine needs.
bool WaitFor(const std::function<bool()>& done, int limitMs = 120000)
{
    for (int waited = 0; waited < limitMs; waited += 100) {
        if (done())
            return true;
        QThread::msleep(100);
    }
    return done();
}

int FileLines(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
}

// The ids of calls.jsonl, as the store should hold them.
QStringList RecordedIds(const QString& folder)
{
    QFile file(folder + "/calls.jsonl");
    QStringList ids;
    if (!file.open(QIODevice::ReadOnly))
        return ids;
    while (!file.atEnd())
        ids << QString::number(QJsonDocument::fromJson(file.readLine()).object()["id"].toInteger());
    return ids;
}

class RecordToStore : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString db;
    QString url;
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()).toLower();
        url = Cluster().Database(db);
        ASSERT_EQ(RunProgram(kCli, {"store", "init", url}).status, 0);
    }
    std::unique_ptr<QProcess> Record(const QString& folder, const QStringList& args, const QStringList& settings = {})
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(Environment(QStringList{"VESSIK_STORE=" + url} + settings));
        process->start(kCli, QStringList{"record", folder, "--driver", kSim} + args);
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }
    int Stored(const QString& site, const QString& database = {})
    {
        const QStringList rows = Cluster().Sql(database.isEmpty() ? db : database, "SELECT count(*) FROM calls WHERE site = '" + site + "'");
        return rows.isEmpty() ? -1 : rows[0].toInt();
    }
    QStringList StoredIds(const QString& site, const QString& database = {})
    {
        return Cluster().Sql(database.isEmpty() ? db : database, "SELECT id FROM calls WHERE site = '" + site + "' ORDER BY id");
    }
};

// "site id" of each failed call, from the store or from the folders.
QSet<QString> FailedCalls(const QStringList& jsonLines, const QString& site = {})
{
    QSet<QString> calls;
    for (const QString& line : jsonLines) {
        const QJsonObject call = QJsonDocument::fromJson(line.toUtf8()).object();
        calls << (site.isEmpty() ? call["site"].toString() : site) + ' ' + QString::number(call["id"].toInteger());
    }
    return calls;
}

TEST_F(RecordToStore, AStoreStoppedAndStartedAgainGetsEveryCallOfThreeRecordersOnce)
{
    // Three recorders of two lines each, with failed calls among the demo's.
    const QStringList sites{"berlin", "hamburg", "munich"};
    std::vector<std::unique_ptr<QProcess>> recorders;
    for (const QString& site : sites)
        recorders.push_back(Record(dir.filePath(site), {"--site", site},
                                   {"VESSIK_SIM_CONTROLLERS=2", "VESSIK_SIM_FAULTS=bad-cause"}));
    ASSERT_TRUE(WaitFor([&] {
        return Stored("berlin") >= 1 && Stored("hamburg") >= 1 && Stored("munich") >= 1;
    })) << recorders[0]->readAllStandardError().toStdString();
    ASSERT_TRUE(Cluster().Stop());
    // The recordings go on meanwhile; their calls wait in the folders.
    std::vector<int> before;
    for (const QString& site : sites)
        before.push_back(FileLines(dir.filePath(site) + "/calls.jsonl"));
    ASSERT_TRUE(WaitFor([&] {
        for (qsizetype i = 0; i < sites.size(); ++i)
            if (FileLines(dir.filePath(sites[i]) + "/calls.jsonl") < before[size_t(i)] + 2)
                return false;
        return true;
    }));
    ASSERT_TRUE(Cluster().Start());
    ASSERT_TRUE(WaitFor([&] { return Stored("berlin") >= before[0] + 2; }));
    for (auto& recorder : recorders)
        recorder->terminate();
    QSet<QString> failed;
    for (qsizetype i = 0; i < sites.size(); ++i) {
        ASSERT_EQ(Finish(*recorders[size_t(i)]), 0);
        const QString folder = dir.filePath(sites[i]);
        EXPECT_EQ(StoredIds(sites[i]), RecordedIds(folder)) << sites[i].toStdString();
        const TRun local = RunProgram(kCli, {"calls", folder, "--failed", "--json"});
        ASSERT_EQ(local.status, 0);
        failed += FailedCalls(local.out, sites[i]);
    }
    const QString err = QString::fromUtf8(recorders[0]->readAllStandardError());
    EXPECT_TRUE(err.contains("; the records wait in the recording folder\n")) << err.toStdString();
    EXPECT_TRUE(err.contains("vessik-cli record: store: the store takes the records again")) << err.toStdString();

    const TRun stored = RunProgram(kCli, {"calls", "--store", url, "--failed", "--json"});
    ASSERT_EQ(stored.status, 0) << stored.err.toStdString();
    EXPECT_FALSE(failed.isEmpty());
    EXPECT_EQ(stored.out.size(), failed.size()); // each once
    EXPECT_EQ(FailedCalls(stored.out), failed);
}

TEST_F(RecordToStore, AnotherStoreBehindTheSameUrlGetsTheWholeRecording)
{
    const QString folder = dir.filePath("berlin");
    auto first = Record(folder, {"--site", "berlin"});
    ASSERT_TRUE(WaitFor([&] { return Stored("berlin") >= 2; }));
    first->terminate();
    ASSERT_EQ(Finish(*first), 0);
    // The database is made anew (restored from nothing, say): what the
    // folder holds goes there again, not only what came after.
    const QString other = Cluster().Database(db);
    ASSERT_EQ(RunProgram(kCli, {"store", "init", other}).status, 0);
    const int before = FileLines(folder + "/calls.jsonl");
    auto second = Record(folder, {"--site", "berlin"});
    ASSERT_TRUE(WaitFor([&] { return Stored("berlin") > before; }));
    second->terminate();
    ASSERT_EQ(Finish(*second), 0);
    EXPECT_EQ(StoredIds("berlin"), RecordedIds(folder));
}

TEST_F(RecordToStore, ARecorderKilledWhileForwardingGoesOnExactlyOnceAndSitesStayApart)
{
    const QString hostile = QStringLiteral("o'hare \"x\"; DROP TABLE calls; --");
    const QString folder = dir.filePath("a");
    auto recorder = Record(folder, {"--site", hostile});
    ASSERT_TRUE(WaitFor([&] { return Stored("o''hare \"x\"; DROP TABLE calls; --") >= 2; }));
    ::kill(pid_t(recorder->processId()), SIGKILL);
    recorder->waitForFinished();
    // Forgetting what was forwarded sends it all again: stored once still.
    QFile::remove(folder + "/store.position");
    auto again = Record(folder, {"--site", hostile});
    auto other = Record(dir.filePath("b"), {"--site", "hamburg"});
    const int before = FileLines(folder + "/calls.jsonl");
    ASSERT_TRUE(WaitFor([&] { return FileLines(folder + "/calls.jsonl") >= before + 1 && Stored("hamburg") >= 2; }));
    again->terminate();
    other->terminate();
    ASSERT_EQ(Finish(*again), 0);
    ASSERT_EQ(Finish(*other), 0);
    const QStringList ids = RecordedIds(folder);
    EXPECT_EQ(StoredIds("o''hare \"x\"; DROP TABLE calls; --"), ids);
    EXPECT_EQ(StoredIds("hamburg"), RecordedIds(dir.filePath("b")));

    const TRun mine = RunProgram(kCli, {"calls", "--store", url, "--site", hostile, "--json"});
    ASSERT_EQ(mine.status, 0) << mine.err.toStdString();
    ASSERT_EQ(mine.out.size(), ids.size());
    const QJsonObject first = QJsonDocument::fromJson(mine.out[0].toUtf8()).object();
    EXPECT_EQ(first["site"].toString(), hostile);
    EXPECT_EQ(first["calling"].toString(), "0301234567");
    EXPECT_EQ(first["line"].toString(), "local/1");
    // From the environment, all sites; the same filters as on a folder.
    const TRun all = RunProgram(kCli, {"calls", "--csv"}, {"VESSIK_STORE=" + url});
    ASSERT_EQ(all.status, 0) << all.err.toStdString();
    EXPECT_TRUE(all.out.value(0).startsWith("id,site,line,call_ref,")) << all.out.value(0).toStdString();
    EXPECT_EQ(all.out.size(), 1 + ids.size() + RecordedIds(dir.filePath("b")).size());
    const TRun byNumber = RunProgram(kCli, {"calls", "--store", url, "--number", "98765", "--site", "hamburg"});
    ASSERT_EQ(byNumber.status, 0);
    ASSERT_FALSE(byNumber.out.isEmpty());
    for (const QString& line : byNumber.out)
        EXPECT_TRUE(line.contains("  hamburg  local/1  out")) << line.toStdString();
    EXPECT_TRUE(RunProgram(kCli, {"calls", "--store", url, "--site", "' OR ''='"}).out.isEmpty());
}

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
