// vessik-cli check: findings as lines and as JSON Lines, verdicts per call,
// the summary and the exit status; the same findings from a capture of the
// log; trace --check on the simulated controller.

#include "../ProcessRun.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace vtest;

// Runs the program built at VESSIK_CLI and returns its status and output. settings carries extra
// NAME=value entries, which the trace tests use to hand the simulated controller its scenario or
// faults.
TRun Cli(const QStringList& args, const QStringList& settings = {})
{
    return RunProgram(QStringLiteral(VESSIK_CLI), args, settings);
}

// An outgoing call answered and cleared normally, then one whose SETUP has
// no bearer capability and is never answered.
const QStringList kRows = {
    "10:00:00,000;T;setup(01);00 81 00 00 08 01 01 05 04 03 80 90 A3 18 01 83 70 04 81 31 32 33",
    "10:00:00,200;R;call proceeding(01);02 81 00 02 08 01 81 02 18 01 89",
    "10:00:01,000;R;connect(01);02 81 02 02 08 01 81 07",
    "10:00:01,100;T;connect acknowledge(01);00 81 02 04 08 01 01 0F",
    "10:00:02,000;R;;Registered at the provider",
    "10:00:09,000;T;disconnect(01);00 81 04 04 08 01 01 45 08 02 80 90",
    "10:00:09,100;R;release(01);02 81 04 06 08 01 81 4D",
    "10:00:09,200;T;release complete(01);00 81 06 06 08 01 01 5A",
    "10:00:20,000;T;setup(02);00 81 08 06 08 01 02 05 18 01 83",
    "10:00:25,000;R;RR;02 81 01 0A",
};

// Each test gets its own fixture, and so its own temporary directory, so the log, capture and
// scenario files of one test never meet those of another.
class CheckCommand : public ::testing::Test {
protected:
    // Every file path in these tests comes from dir, so a directory that could not be made stops
    // the test here instead of failing later at an odd place.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Writes the rows as a log file: each string is one row of semicolon-separated time,
    // direction, caption and data, ended by CR LF. The path is returned even if opening failed;
    // the EXPECT only marks the test as failed.
    QString WriteLog(const QStringList& rows, const QString& name = QStringLiteral("trace.log")) const
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The UTF-8 byte order mark comes first, so every check here reads a log that starts with
        // one.
        file.write("\xEF\xBB\xBF");
        for (const QString& row : rows)
            file.write(row.toUtf8() + "\r\n");
        return path;
    }

    // Removed with its contents when the fixture is destroyed after each test.
    QTemporaryDir dir;
};

// The four findings come one per line as row number, time, severity, key and text, separated by
// tabs, followed by four summary lines. Row numbers count every row of the file, including the
// driver's text row 5, so the disconnect is row 6 and the second SETUP is row 9. Status 3 comes
// with the error and warning here; the first call alone, in CleanTraceExitsZero, gives only a note
// and exits 0.
TEST_F(CheckCommand, PrintsFindingsThenTheSummary)
{
    const TRun run = Cli({"check", "--log", WriteLog(kRows)});
    // The error stream is printed only when the status differs, to show why.
    EXPECT_EQ(run.status, 3) << run.err.toStdString();
    EXPECT_EQ(run.out, (QStringList{
                           "6\t10:00:09,000\tnote\tq931.cause.normal\tcall cleared with cause 16: normal clearing",
                           "9\t10:00:20,000\terror\tq931.mandatory_ie_missing\tSETUP without bearer capability (0x04)",
                           "9\t10:00:20,000\twarning\tq931.t303_expired\tSETUP not answered within 4 s (T303)",
                           "9\t10:00:20,000\tnote\tq931.call_not_cleared\tcall still in state U1 Call initiated at "
                           "the end of the trace",
                           "rows: 10",
                           "calls: 2, answered: 1",
                           "failed calls: 0",
                           "findings: chat 0, note 2, warning 1, error 1",
                       }));
}

// --min-severity error keeps only the error line, yet the summary still counts every finding: note
// 2 and warning 1 are shown although their lines are not.
TEST_F(CheckCommand, MinimumSeverityLeavesOutLesserFindings)
{
    const TRun run = Cli({"check", "--log", WriteLog(kRows), "--min-severity", "error"});
    EXPECT_EQ(run.status, 3);
    // One finding line plus the four summary lines.
    ASSERT_EQ(run.out.size(), 5);
    EXPECT_TRUE(run.out[0].startsWith(QLatin1String("9\t10:00:20,000\terror\t")));
    EXPECT_EQ(run.out[4], QLatin1String("findings: chat 0, note 2, warning 1, error 1"));
}

// The first eight rows hold only the answered call, from SETUP to RELEASE COMPLETE; its cause 16
// still gives a note, and a note alone does not change the status.
TEST_F(CheckCommand, CleanTraceExitsZero)
{
    const TRun run = Cli({"check", "--log", WriteLog(kRows.mid(0, 8))});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.filter(QStringLiteral("\twarning\t")).size(), 0);
}

// With --json each finding is one JSON object per line, and the summary is one more object.
// QJsonObject::keys returns its keys sorted, so the list is written in alphabetical order and the
// comparison checks the exact set of keys, not their order in the output.
TEST_F(CheckCommand, JsonLinesHaveExactlyTheKeys)
{
    const TRun run = Cli({"check", "--json", "--log", WriteLog(kRows)});
    EXPECT_EQ(run.status, 3);
    // Four findings plus one summary line: in this form the summary does not take four lines.
    ASSERT_EQ(run.out.size(), 5);
    const QStringList keys = {"call", "group", "key", "number", "severity", "text", "time"};
    for (int i = 0; i < 4; ++i) {
        const QJsonObject object = QJsonDocument::fromJson(run.out[i].toUtf8()).object();
        EXPECT_EQ(object.keys(), keys) << run.out[i].toStdString();
    }
    // Index 1 holds the second finding, the missing bearer capability at row 9.
    const QJsonObject missing = QJsonDocument::fromJson(run.out[1].toUtf8()).object();
    EXPECT_EQ(missing.value("number").toInt(), 9);
    EXPECT_EQ(missing.value("time").toString(), QLatin1String("10:00:20,000"));
    EXPECT_EQ(missing.value("group").toString(), QLatin1String("protocol"));
    // The call is an object of its own; its values 2, 0 and 64 are the ones the --calls form
    // prints as call 2/0 TEI 64.
    const QJsonObject call = missing.value("call").toObject();
    EXPECT_EQ(call.value("call_ref").toInt(), 2);
    EXPECT_EQ(call.value("flag").toInt(), 0);
    EXPECT_EQ(call.value("tei").toInt(), 64);
    // The counts sit one level down, under summary, with the findings per severity one level
    // further.
    const QJsonObject summary = QJsonDocument::fromJson(run.out[4].toUtf8()).object().value("summary").toObject();
    EXPECT_EQ(summary.value("rows").toInt(), 10);
    EXPECT_EQ(summary.value("calls").toInt(), 2);
    EXPECT_EQ(summary.value("answered").toInt(), 1);
    EXPECT_EQ(summary.value("findings").toObject().value("warning").toInt(), 1);
}

// --calls prints one verdict line per call, in the order of their first rows: row, time,
// direction, call reference with flag and TEI, then the outcome. The unanswered call's verdict
// names the error key found on it.
TEST_F(CheckCommand, CallsGiveOneVerdictEach)
{
    const TRun run = Cli({"check", "--calls", "--log", WriteLog(kRows)});
    EXPECT_EQ(run.status, 3);
    ASSERT_GE(run.out.size(), 2);
    EXPECT_EQ(run.out[0], QLatin1String("1\t10:00:00,000\toutgoing\tcall 1/0 TEI 64\tanswered, cause 16 (normal clearing)"));
    EXPECT_EQ(run.out[1], QLatin1String("9\t10:00:20,000\toutgoing\tcall 2/0 TEI 64\tnot answered, not cleared, error "
                                        "q931.mandatory_ie_missing"));
}

// Exports the log as a capture, then checks both files. The first four findings must agree in
// severity and key, and the capture's check must also exit 3.
TEST_F(CheckCommand, CaptureOfTheLogGivesTheSameFindings)
{
    const QString log = WriteLog(kRows);
    const QString pcap = dir.filePath(QStringLiteral("trace.pcap"));
    // Without a written capture the later checks would have nothing to compare, so a failed export
    // ends the test.
    ASSERT_EQ(Cli({"export", "--pcap", pcap, log}).status, 0);
    const TRun fromLog = Cli({"check", "--log", log});
    const TRun fromCapture = Cli({"check", "--pcap", pcap});
    EXPECT_EQ(fromCapture.status, 3) << fromCapture.err.toStdString();
    // The capture has no row for the driver's text line: rows from 5 on are one less.
    QStringList keys;
    for (const QString& line : fromCapture.out.mid(0, 4))
        keys << line.section(u'\t', 2, 3);
    QStringList expected;
    for (const QString& line : fromLog.out.mid(0, 4))
        expected << line.section(u'\t', 2, 3);
    EXPECT_EQ(keys, expected);
}

// Frames given as arguments are numbered from 1 in the order given, and having no time of their
// own, they show a dash in the time column. The last summary line counts only the findings of
// these two frames.
TEST_F(CheckCommand, HexFramesAreRowsWithoutTime)
{
    const TRun run = Cli({"check", "00 81 00 00 08 01 01 05 18 01 83", "02 81 00 02 08 01 81 5A 08 02 80 91"});
    EXPECT_EQ(run.status, 3);
    ASSERT_GE(run.out.size(), 2);
    EXPECT_EQ(run.out[0], QLatin1String("1\t-\terror\tq931.mandatory_ie_missing\tSETUP without bearer capability (0x04)"));
    EXPECT_EQ(run.out[1], QLatin1String("2\t-\twarning\tq931.cause.busy\tcall cleared with cause 17: busy or no answer"));
    EXPECT_EQ(run.out.last(), QLatin1String("findings: chat 0, note 0, warning 1, error 1"));
}

// Usage errors exit 2: no input, an unknown severity, text that is not hex, a log together with
// frames, and an unknown option. An input naming a missing file exits 1, the log case with a
// message on the error stream; --help exits 0 with text on standard output.
TEST_F(CheckCommand, BadArgumentsAndUnreadableInput)
{
    EXPECT_EQ(Cli({"check"}).status, 2);
    EXPECT_EQ(Cli({"check", "--min-severity", "fatal", "00 81 01 02"}).status, 2);
    EXPECT_EQ(Cli({"check", "not hex"}).status, 2);
    EXPECT_EQ(Cli({"check", "--log", WriteLog(kRows), "00 81 01 02"}).status, 2);
    EXPECT_EQ(Cli({"check", "--frobnicate"}).status, 2);
    const TRun missing = Cli({"check", "--log", dir.filePath(QStringLiteral("none.log"))});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.contains(QLatin1String("cannot load the log file"))) << missing.err.toStdString();
    EXPECT_EQ(Cli({"check", "--pcap", dir.filePath(QStringLiteral("none.pcap"))}).status, 1);
    const TRun help = Cli({"check", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_FALSE(help.out.isEmpty());
}

// A NUL follows three whole rows: the rows before it are still counted in the summary, but the run
// exits 1.
TEST_F(CheckCommand, LogEndingAtANulIsCheckedAndFails)
{
    const QString path = WriteLog(kRows.mid(0, 3));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // The length is given because the char-pointer constructor alone would stop at the leading NUL
    // and write nothing.
    file.write(QByteArray("\0garbage", 8));
    file.close();
    const TRun run = Cli({"check", "--log", path});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.contains(QLatin1String("rows: 3")));
}

// trace --check: findings follow the line they are about.
TEST_F(CheckCommand, TraceCheckAddsFindingsLive)
{
    // Each scenario line is a direction, T or R, followed by a hex frame. The simulated controller
    // reads the file named by VESSIK_SIM_SCENARIO, and --count 2 ends the trace after the two
    // frames.
    const QString scenario = dir.filePath(QStringLiteral("call.txt"));
    QFile file(scenario);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("T 00 81 00 00 08 01 01 05 18 01 83\n"
               "R 02 81 00 02 08 01 81 5A 08 02 80 90\n");
    file.close();
    const TRun run = Cli({"trace", "--driver", VESSIK_SIM_LIBRARY, "--count", "2", "--check"},
                         {QStringLiteral("VESSIK_SIM_SCENARIO=") + scenario});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // Two frame lines, each followed by its finding, so four lines; a finding carries the prefix
    // check: and the row number of its frame.
    ASSERT_EQ(run.out.size(), 4);
    EXPECT_TRUE(run.out[0].contains(QLatin1String("T: setup(01)")));
    EXPECT_TRUE(run.out[1].startsWith(QLatin1String("check: 1\t")));
    EXPECT_TRUE(run.out[1].endsWith(QLatin1String("\terror\tq931.mandatory_ie_missing\tSETUP without bearer capability (0x04)")));
    EXPECT_TRUE(run.out[2].contains(QLatin1String("R: release complete(01)")));
    EXPECT_TRUE(run.out[3].endsWith(QLatin1String("\tnote\tq931.cause.normal\tcall cleared with cause 16: normal clearing")));
}

// --- the simulated controller's demo, plain and with faults ----------------

// The rows of a log file as their Data columns.
QStringList DataColumns(const QString& path)
{
    // Reads the whole file and keeps everything after the third semicolon of each non-blank line,
    // trimmed, which also drops the CR of the CR LF ending: a row 10:00:00,000;T;setup(01);00 81
    // ... gives 00 81 .... Blank lines, including the empty piece after the last line break, are
    // skipped, so index i holds row i + 1 as long as the log has no blank rows.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList data;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            data << QString::fromUtf8(line).section(u';', 3).trimmed();
    return data;
}

// The row (from 1) whose frame is `hex`, the first at or after `from`.
int RowOf(const QStringList& data, const QString& hex, int from = 1)
{
    // from is a row number counted from 1, hence from - 1 as the index. The result is again
    // counted from 1, or is -1 when no row at or after from matches exactly.
    for (int i = from - 1; i < data.size(); ++i)
        if (data[i] == hex)
            return i + 1;
    return -1;
}

// Two rounds of the demo are written to a log by trace and then checked. A run without faults must
// exit 0, and its last summary line must count no warnings and no errors.
TEST_F(CheckCommand, DemoGivesNoWarning)
{
    const QString log = dir.filePath(QStringLiteral("demo.log"));
    // Two rounds of the demo: three calls each, the link set up and released.
    const TRun trace = Cli({"trace", "--driver", VESSIK_SIM_LIBRARY, "--l2", "--count", "80", "--log", log});
    ASSERT_EQ(trace.status, 0) << trace.err.toStdString();
    const TRun run = Cli({"check", "--log", log});
    // On failure the whole check output is printed to show which findings came up.
    EXPECT_EQ(run.status, 0) << run.out.join(u'\n').toStdString();
    ASSERT_FALSE(run.out.isEmpty());
    EXPECT_TRUE(run.out.last().endsWith(QLatin1String(", warning 0, error 0"))) << run.out.join(u'\n').toStdString();
}

// Each fault named in VESSIK_SIM_FAULTS must appear as its finding at the row of the frame it
// concerns. The trace gets a 120 s limit because the no-release fault waits past T305. Findings
// are collected from the JSON output as row:key strings, and each expected string must be among
// them.
TEST_F(CheckCommand, EveryDemoFaultIsNamedAtItsRow)
{
    const QString log = dir.filePath(QStringLiteral("faults.log"));
    // One round with every fault; no-release waits past T305 (30 s).
    const TRun trace = RunProgram(QStringLiteral(VESSIK_CLI),
                                  {"trace", "--driver", VESSIK_SIM_LIBRARY, "--l2", "--count", "55", "--log", log},
                                  {"VESSIK_SIM_FAULTS=no-bearer,unanswered-setup,no-release,retransmit,bad-cause"},
                                  120000);
    ASSERT_EQ(trace.status, 0) << trace.err.toStdString();
    const TRun run = Cli({"check", "--json", "--log", log});
    EXPECT_EQ(run.status, 3);
    QStringList found;
    for (const QString& line : run.out) {
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
        // The summary object has no top-level key member, so only findings are collected.
        if (object.contains(QLatin1String("key")))
            found << QString::number(object.value("number").toInt()) + ":" + object.value("key").toString();
    }
    const QStringList data = DataColumns(log);
    const QString noBearer = "00 81 12 12 08 01 03 05 18 01 83 70 05 81 34 35 36 37";
    const QString unanswered = "00 81 14 14 08 01 04 05 04 03 80 90 A3 18 01 83 70 05 81 34 35 36 37";
    const QString disconnect = "00 81 1A 18 08 01 07 45 08 02 80 90";
    const QString retransmitted = "00 81 1E 1E 08 01 09 05 04 03 80 90 A3 18 01 83 70 05 81 34 35 36 37";
    const QString badCause = "02 81 20 22 08 01 88 5A 08 02 80 8C";
    // Later occurrences of the retransmitted frame are found by searching from first + 1 and first
    // + 2. Each search returns the next occurrence at or after that row, which must carry
    // lapd.retransmission.
    const int first = RowOf(data, retransmitted);
    ASSERT_GT(first, 0);
    // A frame missing from the log makes RowOf return -1, so its expected string starts with -1,
    // is never found, and the test fails, printing the findings.
    for (const QString& expected :
         {QString::number(RowOf(data, noBearer)) + ":q931.mandatory_ie_missing",
          QString::number(RowOf(data, unanswered)) + ":q931.t303_expired",
          QString::number(RowOf(data, disconnect)) + ":q931.t305_expired",
          QString::number(RowOf(data, retransmitted, first + 1)) + ":lapd.retransmission",
          QString::number(RowOf(data, retransmitted, first + 2)) + ":lapd.retransmission",
          QString::number(RowOf(data, badCause)) + ":q931.cause.undefined"})
        EXPECT_TRUE(found.contains(expected)) << expected.toStdString() << " in " << found.join(u' ').toStdString();
}

} // namespace
