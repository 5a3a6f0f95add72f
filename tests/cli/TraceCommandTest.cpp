// vessik-cli trace run on the simulated controller: the lines as they arrive,
// the log it writes, its signals and its failures.

#include "../ProcessRun.h"
#include "../TestNames.h"
#include "LogFile.h"
#include "LogFormat.h"
#include "VessikVersion.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace vtest;

// Path of the simulated controller library, fixed at build time and passed as --driver.
const QString kSim = QStringLiteral(VESSIK_SIM_LIBRARY);

// Puts "trace" before the arguments; settings are NAME=value entries such as those from
// ScenarioSettings.
TRun RunTrace(const QStringList& args, const QStringList& settings = {})
{
    return RunProgram(QStringLiteral(VESSIK_CLI), QStringList{QStringLiteral("trace")} + args, settings);
}

// The line without its time stamp (everything up to the first ": ").
QString WithoutTime(const QString& line)
{
    // Everything after the first ": " is kept, so "10:00:00,000: R: setup(05): …" becomes "R:
    // setup(05): …"; none of the time stamp's own colons is followed by a space.
    return line.section(QStringLiteral(": "), 1);
}

bool HasTimeStamp(const QString& line)
{
    // Static so that the pattern is built only once; it is anchored, so the stamp must open the
    // line, as in "10:00:00,000: ".
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d,\\d\\d\\d: "));
    return stamp.match(line).hasMatch();
}

constexpr char kScenario[] = R"(# A call as the controller traced it.
R 02 FF 03 08 01 05 05 04 03 80 90 A3 18 01 89
T 00 81 00 00 08 01 85 01 18 01 89
R 00 81 01 02
wait 20
T 00 81 02 00 08 01 85 07
this line is not understood and skipped
R 02 81 00 04 08 01 05 0F
)";

class TraceCommand : public ::testing::Test {
protected:
    // Each test gets a new temporary directory and writes the scenario file into it; a failed
    // ASSERT here stops the test before anything is run.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        scenario = dir.filePath(QStringLiteral("call.txt"));
        QFile file(scenario);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The QFile closes when it goes out of scope, so the file is complete before the program
        // reads it.
        file.write(kScenario);
    }
    QStringList ScenarioSettings() const { return {QStringLiteral("VESSIK_SIM_SCENARIO=") + scenario}; }

    QTemporaryDir dir;
    QString scenario;
};

// Without --l2 the RR frame is neither printed nor counted. If it counted, --count 4 would stop
// after the connect, and connect acknowledge would be missing.
TEST_F(TraceCommand, PrintsEveryFrameOfTheScenario)
{
    const TRun run = RunTrace({"--driver", kSim, "--count", "4"}, ScenarioSettings());
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList expected = {
        "R: setup(05): 02 FF 03 08 01 05 05 04 03 80 90 A3 18 01 89 ",
        "T: alerting(05): 00 81 00 00 08 01 85 01 18 01 89 ",
        "T: connect(05): 00 81 02 00 08 01 85 07 ",
        "R: connect acknowledge(05): 02 81 00 04 08 01 05 0F ",
    };
    // Checking the size first with ASSERT keeps run.out[i] below in range, and on failure it shows
    // the whole output.
    ASSERT_EQ(run.out.size(), expected.size()) << run.out.join(u'\n').toStdString();
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(HasTimeStamp(run.out[i])) << run.out[i].toStdString();
        EXPECT_EQ(WithoutTime(run.out[i]), expected[i]);
    }
    // The unreadable scenario line is reported, and tracing goes on past it: connect acknowledge,
    // the frame after it, was printed.
    EXPECT_TRUE(run.err.contains(QLatin1String("line 7"))) << run.err.toStdString(); // the skipped line
}

TEST_F(TraceCommand, LayerTwoOptionShowsEveryFrame)
{
    // Each line also names the layer-2 frame and its value, and the RR frame appears, which makes
    // five lines for --count 5.
    const TRun run = RunTrace({"--driver", kSim, "--l2", "--count", "5"}, ScenarioSettings());
    EXPECT_EQ(run.status, 0);
    QStringList got;
    for (const QString& line : run.out)
        got << WithoutTime(line);
    EXPECT_EQ(got, (QStringList{
                       "R: UI(7F), setup(05): 02 FF 03 08 01 05 05 04 03 80 90 A3 18 01 89 ",
                       "T: I(40), alerting(05): 00 81 00 00 08 01 85 01 18 01 89 ",
                       "R: RR(40): 00 81 01 02 ",
                       "T: I(40), connect(05): 00 81 02 00 08 01 85 07 ",
                       "R: I(40), connect acknowledge(05): 02 81 00 04 08 01 05 0F ",
                   }));
}

TEST_F(TraceCommand, LogFileHoldsTheRowsTheWindowWouldShow)
{
    const QString log = dir.filePath(QStringLiteral("capture.log"));
    const TRun run = RunTrace({"--driver", kSim, "--count", "2", "--log", log}, ScenarioSettings());
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // peek reads the first three bytes without moving the file position.
    EXPECT_TRUE(file.peek(3) == QByteArray(kLogBom));
    file.close();
    TLogRows rows;
    ASSERT_EQ(LoadLog(log, u';', 4, false, rows), TLogLoad::Loaded);
    ASSERT_EQ(rows.Count(), 2);
    // Column 0 of each log row must equal the time stamp of the matching stdout line.
    for (qsizetype row = 0; row < 2; ++row)
        EXPECT_EQ(rows.Text(row, 0), run.out[row].section(QStringLiteral(": "), 0, 0));
    // The octet column has no trailing space, unlike the stdout lines.
    EXPECT_EQ(rows.Texts(0).mid(1), (QStringList{"R", "setup(05)", "02 FF 03 08 01 05 05 04 03 80 90 A3 18 01 89"}));
    EXPECT_EQ(rows.Texts(1).mid(1), (QStringList{"T", "alerting(05)", "00 81 00 00 08 01 85 01 18 01 89"}));
}

TEST_F(TraceCommand, LogFileOfAnEarlierCaptureKeepsItsRows)
{
    const QString log = dir.filePath(QStringLiteral("twice.log"));
    // The second run writes into the log the first run left behind.
    for (int run = 0; run < 2; ++run)
        ASSERT_EQ(RunTrace({"--driver", kSim, "--count", "2", "--log", log}, ScenarioSettings()).status, 0);
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Four rows but only one byte-order mark: the second run adds rows and no second mark.
    EXPECT_EQ(file.readAll().count(kLogBom), 1); // one byte-order mark, at the start
    TLogRows rows;
    ASSERT_EQ(LoadLog(log, u';', 4, false, rows), TLogLoad::Loaded);
    ASSERT_EQ(rows.Count(), 4);
    // Row 2 is the first row of the second run, so its type column is again the SETUP.
    EXPECT_EQ(rows.Text(2, 2), QLatin1String("setup(05)"));
}

TEST_F(TraceCommand, KorvanDriverGivesItsTextForm)
{
    QStringList settings = ScenarioSettings();
    // With this manufacturer text the trace is printed in text form: a line of 43 hyphens, a
    // stamped head line and an octet line for each frame, giving six lines for two frames.
    settings << QStringLiteral("VESSIK_SIM_MANUFACTURER=KORVAN VoIP CAPI");
    const QString log = dir.filePath(QStringLiteral("korvan.log"));
    const TRun run = RunTrace({"--driver", kSim, "--count", "6", "--log", log}, settings);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    ASSERT_EQ(run.out.size(), 6);
    const QString hyphens(43, u'-');
    EXPECT_EQ(run.out[0], hyphens);
    EXPECT_TRUE(HasTimeStamp(run.out[1]));
    EXPECT_EQ(WithoutTime(run.out[1]), QLatin1String("R: Q.931 SETUP"));
    EXPECT_EQ(run.out[2], QLatin1String("02 FF 03 08 01 05 05 04 03 80 90 A3 18 01 89 "));
    EXPECT_EQ(run.out[3], hyphens);
    EXPECT_EQ(WithoutTime(run.out[4]), QLatin1String("T: Q.931 ALERTING"));
    // One row per head line, as in the window.
    TLogRows rows;
    ASSERT_EQ(LoadLog(log, u';', 4, false, rows), TLogLoad::Loaded);
    ASSERT_EQ(rows.Count(), 2);
    // The log keeps one row per head line, with an empty type column and the head text in the last
    // column.
    EXPECT_EQ(rows.Texts(0).mid(1), (QStringList{"R", "", "Q.931 SETUP"}));
}

struct TSignalCase {
    const char* name;
    int signal;
};

// Each signal case runs as its own test, named by TSignalCase::name through the lambda passed to
// INSTANTIATE_TEST_SUITE_P.
class TraceSignal : public ::testing::TestWithParam<TSignalCase> {};

TEST_P(TraceSignal, EndsTheDemoCleanly)
{
    QProcess process;
    // No scenario and no --count, so the trace runs until the signal arrives; VESSIK_SIM_STATS=1
    // asks for the statistics checked on stderr at the end.
    process.setProcessEnvironment(Environment({QStringLiteral("VESSIK_SIM_STATS=1")}));
    process.start(QStringLiteral(VESSIK_CLI), {QStringLiteral("trace"), QStringLiteral("--driver"), kSim});
    ASSERT_TRUE(process.waitForStarted(10000));
    QByteArray out;
    // Reads until a whole line has arrived, so that the signal lands during tracing and not during
    // start-up; each wait gives up after 10 seconds.
    while (!out.contains('\n') && process.waitForReadyRead(10000))
        out += process.readAllStandardOutput();
    ASSERT_TRUE(out.contains('\n')) << "the demo printed nothing";
    ::kill(pid_t(process.processId()), GetParam().signal);
    ASSERT_TRUE(process.waitForFinished(10000));
    // A normal exit with code 0 shows that the signal was handled and did not kill the process.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    out += process.readAllStandardOutput();
    for (const QString& line : Lines(out))
        EXPECT_TRUE(HasTimeStamp(line)) << line.toStdString();
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // The statistics line on stderr shows that the run got as far as its closing report.
    EXPECT_TRUE(err.contains(QLatin1String("0 answered with a wrong message number"))) << err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, TraceSignal,
                         ::testing::Values(TSignalCase{"SIGINT", SIGINT}, TSignalCase{"SIGTERM", SIGTERM}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(TraceCommand, MissingDriverIsReportedWithTheManufacturerText)
{
    // The driver file does not exist: exit status 1, nothing on stdout, and the reason on stderr.
    const TRun run = RunTrace({"--driver", dir.filePath(QStringLiteral("no-such-driver.so"))});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.contains(QLatin1String("no CAPI available"))) << run.err.toStdString();
}

TEST_F(TraceCommand, ControllerWithoutTraceIsReported)
{
    // A controller with this manufacturer text and no scenario is refused with status 1, and its
    // text is named on stderr.
    const TRun run = RunTrace({"--driver", kSim}, {QStringLiteral("VESSIK_SIM_MANUFACTURER=Acme ISDN")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.contains(QLatin1String("Acme ISDN"))) << run.err.toStdString();
}

TEST_F(TraceCommand, UnwritableLogIsReportedBeforeTracing)
{
    // The log's directory does not exist, so the run fails with status 1 before any frame is
    // printed.
    const TRun run = RunTrace({"--driver", kSim, "--log", dir.filePath(QStringLiteral("missing/dir/x.log"))},
                              ScenarioSettings());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.contains(QLatin1String("log file"))) << run.err.toStdString();
}

struct TBadArguments {
    QStringList args;
};

class TraceArguments : public ::testing::TestWithParam<TBadArguments> {};

TEST_P(TraceArguments, AreRefusedWithUsage)
{
    const TRun run = RunTrace(GetParam().args);
    // Bad arguments give status 2, apart from the status 1 of the failures above. The cases cover
    // a count that is zero, not a number or negative, options without a value, an unknown option
    // and a stray argument.
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.contains(QLatin1String("Usage: vessik-cli trace"))) << run.err.toStdString();
}

// CaseName builds each test name from the joined arguments and the case index.
INSTANTIATE_TEST_SUITE_P(Table, TraceArguments,
                         ::testing::Values(TBadArguments{{"--count", "0"}}, TBadArguments{{"--count", "many"}},
                                           TBadArguments{{"--count", "-3"}}, TBadArguments{{"--count"}},
                                           TBadArguments{{"--driver"}}, TBadArguments{{"--log"}},
                                           TBadArguments{{"--bogus"}}, TBadArguments{{"extra"}}),
                         [](const auto& testCase) { return CaseName(testCase.param.args.join(u' ').toStdString(), testCase.index); });

TEST_F(TraceCommand, SimNamesTheSimulatedControllerBuiltBesideTheProgram)
{
    // "sim" in place of a path picks the simulated controller built beside the program.
    const TRun run = RunTrace({"--driver", "sim", "--count", "1"}, ScenarioSettings());
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    ASSERT_EQ(run.out.size(), 1) << run.out.join(u'\n').toStdString();
    EXPECT_EQ(WithoutTime(run.out[0]), QStringLiteral("R: setup(05): 02 FF 03 08 01 05 05 04 03 80 90 A3 18 01 89 "));
}

TEST(TraceCommandHelp, VersionComesFromTheBuild)
{
    // The version macro is joined to the literal at compile time; the output must be exactly one
    // line.
    const TRun run = vtest::RunProgram(QStringLiteral(VESSIK_CLI), {QStringLiteral("--version")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, QStringList({QStringLiteral("vessik-cli " VESSIK_VERSION)}));
}

TEST(TraceCommandHelp, ShowsUsage)
{
    // --help succeeds with status 0 and prints the usage on stdout.
    const TRun run = RunTrace({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.join(u'\n').contains(QLatin1String("--count N")));
}

} // namespace
