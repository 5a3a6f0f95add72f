// -Y EXPR of vessik-cli decode, export and trace: only matching frames are
// printed or written, rows keep their numbers, a bad expression is refused
// with the filter's message; where tshark is installed, decode --pcap -Y
// selects the packets tshark -Y selects.

#include "../ProcessRun.h"
#include "../TestNames.h"
#include "CaptureReader.h"
#include "DisplayFilter.h"
#include "LogFile.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <utime.h>

namespace {

using namespace vtest;

// settings are extra environment entries in the form NAME=value. out comes back as a list of
// lines.
TRun Cli(const QStringList& args, const QStringList& settings = {})
{
    return RunProgram(QStringLiteral(VESSIK_CLI), args, settings);
}

// Row 3 holds no frame; the disconnect's cause is 16, the release's 31.
const QStringList kRows = {
    "10:00:00,000;R;setup(05);02 FF 03 08 01 05 05 04 03 80 90 A3 70 04 81 31 32 33",
    "10:00:01,000;T;alerting(05);00 81 00 00 08 01 85 01",
    "10:00:02,000;R;;Registered at the provider",
    "10:00:03,000;T;disconnect(05);00 81 02 00 08 01 85 45 08 02 80 90",
    "10:00:04,000;R;release(05);02 81 02 02 08 01 05 4D 08 02 80 9F",
};

class FilterOption : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString Path(const QString& name) const { return dir.filePath(name); }

    // Writes a UTF-8 byte order mark and CRLF row endings, so the log reader is run with both.
    QString WriteLog(const QStringList& rows, const QString& name = QStringLiteral("trace.log")) const
    {
        const QString path = Path(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\xEF\xBB\xBF");
        for (const QString& row : rows)
            file.write(row.toUtf8() + "\r\n");
        return path;
    }

    QTemporaryDir dir;
};

// The "number" of each JSON line.
std::vector<int> Numbers(const QStringList& lines)
{
    std::vector<int> numbers;
    for (const QString& line : lines) {
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
        EXPECT_TRUE(object.contains(QLatin1String("number"))) << line.toStdString();
        numbers.push_back(object.value(QLatin1String("number")).toInt());
    }
    return numbers;
}

// The frames of a capture file, in order.
std::vector<QByteArray> CaptureFrames(const QString& path)
{
    std::vector<QByteArray> frames;
    TCaptureReader reader;
    EXPECT_TRUE(reader.Open(path)) << reader.ErrorString().toStdString();
    TCapturePacket packet;
    while (reader.Next(packet) == TCaptureReader::TStatus::Packet)
        frames.push_back(packet.Frame);
    return frames;
}

QByteArray Octets(const QString& row)
{
    // section with only a start index runs to the end, so this is the octet member; fromHex skips
    // the spaces.
    return QByteArray::fromHex(row.section(u';', 3).toLatin1());
}

TEST_F(FilterOption, DecodePrintsOnlyMatchingRowsUnderTheirNumbers)
{
    const QString log = WriteLog(kRows);
    // Only row 4 has cause 16. The summary line starts with time, direction and message, separated
    // by tabs.
    const TRun cause = Cli({"decode", "--log", log, "--summary", "-Y", "q931.cause_value == 16"});
    EXPECT_EQ(cause.status, 0) << cause.err.toStdString();
    ASSERT_EQ(cause.out.size(), 1);
    EXPECT_TRUE(cause.out[0].startsWith(QLatin1String("10:00:03,000\tT\tdisconnect(05)\t"))) << cause.out[0].toStdString();

    // A filter that matches nothing still exits with 0 and prints neither output nor errors.
    const TRun none = Cli({"decode", "--log", log, "-Y", "q931.cause_value == 17"});
    EXPECT_EQ(none.status, 0);
    EXPECT_TRUE(none.out.isEmpty());
    EXPECT_TRUE(none.err.isEmpty()) << none.err.toStdString();

    const TRun sent = Cli({"decode", "--log", log, "--json", "-Y", "trace.direction == \"T\""});
    EXPECT_EQ(sent.status, 0);
    EXPECT_EQ(Numbers(sent.out), (std::vector<int>{2, 4}));

    // The row's own number, also for the row without a frame.
    const TRun numbered = Cli({"decode", "--log", log, "--json", "-Y", "trace.number >= 3 && !q931.cause_value"});
    EXPECT_EQ(Numbers(numbered.out), (std::vector<int>{3}));

    // An empty expression selects every row.
    const TRun all = Cli({"decode", "--log", log, "--json", "-Y", ""});
    EXPECT_EQ(Numbers(all.out), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(FilterOption, DecodeOfHexFramesPrintsOnlyMatchingOnes)
{
    const QString setup = kRows[0].section(u';', 3);
    const QString alerting = kRows[1].section(u';', 3);
    // Only the alerting frame matches, so the output must equal decoding it alone, with no
    // separating blank line first.
    const TRun tree = Cli({"decode", "-Y", "q931.message_type == 0x01", setup, alerting});
    EXPECT_EQ(tree.status, 0);
    const TRun unfiltered = Cli({"decode", alerting});
    EXPECT_EQ(tree.out, unfiltered.out); // no empty line before the first frame printed
    EXPECT_FALSE(tree.out.isEmpty());

    // The arguments are given in reverse order; only setup has those digits.
    const TRun called = Cli({"decode", "--summary", "-Y", "q931.called_party_number.digits contains \"23\"", alerting, setup});
    EXPECT_EQ(called.out, Cli({"decode", "--summary", setup}).out);
}

// Batches run on several threads: what passes comes out in row order.
TEST_F(FilterOption, DecodeOnSeveralThreadsKeepsTheOrder)
{
    QStringList rows;
    std::vector<int> expected;
    // Row i+1 repeats kRows[i % 5]. Every disconnect passes, but an alerting row passes only after
    // row 2000: i=2001 gives row 2002, which is kept, while i=1996 gives row 1997, which is not.
    for (int i = 0; i < 5000; ++i) {
        rows << kRows[i % 5];
        if (i % 5 == 3 || (i % 5 == 1 && i + 1 > 2000))
            expected.push_back(i + 1);
    }
    // --jobs 3 splits the batches across threads; the output must still follow row order.
    const TRun run = Cli({"decode", "--log", WriteLog(rows), "--json", "--jobs", "3", "-Y",
                          "q931.cause_value == 16 || (q931.message_type == 1 && trace.number > 2000)"});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(Numbers(run.out), expected);
}

TEST_F(FilterOption, ExportWritesOnlyMatchingRows)
{
    const QString log = WriteLog(kRows);
    const QString out = Path(QStringLiteral("out.pcap"));
    const TRun cause = Cli({"export", "--pcap", out, "-Y", "q931.cause_value == 16", log});
    EXPECT_EQ(cause.status, 0) << cause.err.toStdString();
    EXPECT_EQ(CaptureFrames(out), (std::vector<QByteArray>{Octets(kRows[3])}));

    // number > 3 gives rows 4 and 5, and direction R gives rows 1, 3 and 5. Row 3 has no frame, so
    // the packets are rows 1, 4 and 5.
    const TRun later = Cli({"export", "--pcap", out, "-Y", "trace.number > 3 || trace.direction == \"R\"", log});
    EXPECT_EQ(later.status, 0);
    EXPECT_EQ(CaptureFrames(out), (std::vector<QByteArray>{Octets(kRows[0]), Octets(kRows[3]), Octets(kRows[4])}));

    // The same file is reused, so an empty capture shows that it was written afresh instead of
    // being left from the run before.
    const TRun none = Cli({"export", "--pcap", out, "-Y", "lapd.sapi == 63", log});
    EXPECT_EQ(none.status, 0);
    EXPECT_TRUE(CaptureFrames(out).empty());
}

// A row left out still counts for the clock: the one kept after midnight
// stands on the next day, as it would without the filter.
TEST_F(FilterOption, ExportRowsLeftOutStillMoveTheDayOn)
{
    const QString log = WriteLog({
        "23:59:59,000;R;setup(05);02 FF 03 08 01 05 05 04 03 80 90 A3",
        "00:00:01,000;T;alerting(05);00 81 00 00 08 01 85 01",
    });
    const QDate date(2024, 12, 31);
    const QDateTime noon(date, QTime(12, 0), QTimeZone::utc());
    // The log file's modification time is fixed at noon UTC on 31 December, and the expected date
    // of the kept row is built from that day.
    utimbuf times = {noon.toSecsSinceEpoch(), noon.toSecsSinceEpoch()};
    ASSERT_EQ(::utime(QFile::encodeName(log).constData(), &times), 0);
    const QString out = Path(QStringLiteral("out.pcap"));
    ASSERT_EQ(Cli({"export", "--pcap", out, "-Y", "q931.message_type == 1", log}).status, 0);
    TCaptureReader reader;
    ASSERT_TRUE(reader.Open(out));
    TCapturePacket packet;
    ASSERT_EQ(reader.Next(packet), TCaptureReader::TStatus::Packet);
    // The alerting row is the only one kept, at 00:00:01 on the next day; the capture time is in
    // microseconds, hence milliseconds times 1000.
    EXPECT_EQ(packet.TimeUs, uint64_t(QDateTime(date.addDays(1), QTime(0, 0, 1), QTimeZone::utc()).toMSecsSinceEpoch()) * 1000);
    EXPECT_EQ(reader.Next(packet), TCaptureReader::TStatus::End);
}

struct TBadFilter {
    const char* name;
    QStringList args; // the expression is appended after -Y
};

// Makes gtest print the case's name instead of the struct's raw bytes.
void PrintTo(const TBadFilter& bad, std::ostream* out)
{
    *out << bad.name;
}

class BadFilter : public ::testing::TestWithParam<TBadFilter> {};

// The filter's own message after the command's prefix, then the usage;
// nothing on standard output, status 2.
TEST_P(BadFilter, IsRefusedWithTheFiltersMessage)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("x.log"));
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kRows[0].toUtf8() + "\r\n");
    file.close();
    // The three expressions are an incomplete comparison, an unknown field name and an unclosed
    // parenthesis. The expected message is taken from Compile itself, not written out by hand.
    for (const QString expression : {"q931.cause_value ==", "q931.caus == 16", "(lapd.sapi == 0"}) {
        const std::string message = TDisplayFilter::Compile(expression.toStdString()).Error();
        ASSERT_FALSE(message.empty());
        QStringList args = GetParam().args;
        // LOG and OUT are placeholders for the real paths; `args << ...` below also appends -Y and
        // the expression to args.
        args.replaceInStrings(QStringLiteral("LOG"), log);
        args.replaceInStrings(QStringLiteral("OUT"), dir.filePath(QStringLiteral("out.pcap")));
        const TRun run = Cli(args << "-Y" << expression);
        EXPECT_EQ(run.status, 2) << expression.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        const std::string prefix = "vessik-cli " + args[0].toStdString() + ": " + message + "\nUsage: vessik-cli ";
        EXPECT_EQ(run.err.toStdString().substr(0, prefix.size()), prefix);
        // A refused filter must stop the command before the output file is created.
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out.pcap"))));
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, BadFilter,
                         ::testing::Values(TBadFilter{"DecodeHex", {"decode", "02FF03"}},
                                           TBadFilter{"DecodeLog", {"decode", "--log", "LOG", "--json"}},
                                           TBadFilter{"Export", {"export", "--pcap", "OUT", "LOG"}},
                                           TBadFilter{"Trace", {"trace", "--driver", VESSIK_SIM_LIBRARY}}),
                         [](const ::testing::TestParamInfo<TBadFilter>& item) { return std::string(item.param.name); });

TEST(FilterOptionHelp, IsOneAddedLineOfEachUsage)
{
    for (const char* command : {"decode", "export", "trace"}) {
        const TRun run = Cli({command, "--help"});
        EXPECT_EQ(run.status, 0);
        // Each of the three usages must have exactly one line for -Y.
        EXPECT_EQ(run.out.filter(QStringLiteral("  -Y EXPR  ")).size(), 1) << command;
    }
}

// One frame per line: R or T, then the octets. The simulator reads it through VESSIK_SIM_SCENARIO.
constexpr char kScenario[] = R"(R 02 FF 03 08 01 05 05 04 03 80 90 A3 18 01 89
T 00 81 00 00 08 01 85 01 18 01 89
R 00 81 01 02
T 00 81 02 00 08 01 85 07
R 02 81 00 04 08 01 05 0F
T 00 81 04 04 08 01 85 45 08 02 80 90
)";

// What the command prints, logs and captures all pass the filter.
TEST_F(FilterOption, TraceWritesOnlyMatchingLines)
{
    const QString scenario = Path(QStringLiteral("call.txt"));
    QFile file(scenario);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kScenario);
    file.close();
    const QStringList settings = {QStringLiteral("VESSIK_SIM_SCENARIO=") + scenario};
    const QString log = Path(QStringLiteral("sent.log"));
    const QString pcap = Path(QStringLiteral("sent.pcap"));
    const TRun sent = Cli({"trace", "--driver", VESSIK_SIM_LIBRARY, "--count", "3", "--log", log, "--pcap", pcap, "-Y",
                           "trace.direction == \"T\""},
                          settings);
    ASSERT_EQ(sent.status, 0) << sent.err.toStdString();
    QStringList messages;
    for (const QString& line : sent.out)
        messages << line.section(QStringLiteral(": "), 1, 2);
    EXPECT_EQ(messages, (QStringList{"T: alerting(05)", "T: connect(05)", "T: disconnect(05)"}));
    TLogRows rows;
    ASSERT_EQ(LoadLog(log, u';', 4, false, rows), TLogLoad::Loaded);
    ASSERT_EQ(rows.Count(), 3);
    // The third row's message column.
    EXPECT_EQ(rows.Text(2, 2), QStringLiteral("disconnect(05)"));
    const std::vector<QByteArray> frames = CaptureFrames(pcap);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[2], QByteArray::fromHex("008104040801854508028090"));

    // A layer-3 field: the lines before the match are left out.
    const TRun cause = Cli({"trace", "--driver", VESSIK_SIM_LIBRARY, "--count", "1", "-Y", "q931.cause_value == 16"},
                           settings);
    ASSERT_EQ(cause.status, 0) << cause.err.toStdString();
    ASSERT_EQ(cause.out.size(), 1);
    EXPECT_TRUE(cause.out[0].endsWith(QLatin1String("T: disconnect(05): 00 81 04 04 08 01 85 45 08 02 80 90 ")))
        << cause.out[0].toStdString();
}

// A capture whose second packet is too short for its LINUX_LAPD header: the
// packet is skipped, and the rows after it keep their packets' numbers, as
// the analysers count them (frame.number). tshark itself refuses the file as
// damaged, so it cannot be asked here.
QByteArray CaptureWithAShortPacket()
{
    // Appends a 32-bit value little-endian; for example, 177 gives B1 00 00 00.
    const auto word = [](QByteArray& out, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            out.append(char(value >> (8 * i)));
    };
    QByteArray file = QByteArray::fromHex("D4C3B2A1 0200 0400 00000000 00000000 FFFF0000");
    word(file, 177); // LINUX_LAPD
    const QByteArray header = QByteArray::fromHex("0004 20FD 0001 0000000000000000 0030");
    const QByteArray packets[] = {
        header + QByteArray::fromHex("02FF0308010505040380 90A3700481313233"),
        QByteArray::fromHex("00000000"),
        header + QByteArray::fromHex("00810200 08018545 08028090"),
    };
    // Packets 1 to 3 get consecutive seconds and zero microseconds, with captured and original
    // length both equal to the packet's size.
    uint32_t second = 1700000000;
    for (const QByteArray& packet : packets) {
        word(file, second++);
        word(file, 0);
        word(file, uint32_t(packet.size()));
        word(file, uint32_t(packet.size()));
        file += packet;
    }
    return file;
}

TEST_F(FilterOption, DecodeOfACaptureNumbersRowsByTheirPackets)
{
    const QString capture = Path(QStringLiteral("short.pcap"));
    QFile file(capture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(CaptureWithAShortPacket());
    file.close();

    const TRun all = Cli({"decode", "--pcap", capture, "--json"});
    // A skipped packet makes the exit status 1, but the other rows are still printed; number 2 is
    // left as a gap.
    EXPECT_EQ(all.status, 1) << "a packet was skipped";
    EXPECT_TRUE(all.err.contains(QLatin1String("1 packets too short"))) << all.err.toStdString();
    EXPECT_EQ(Numbers(all.out), (std::vector<int>{1, 3}));
    const TRun cause = Cli({"decode", "--pcap", capture, "--json", "-Y", "q931.cause_value == 16"});
    EXPECT_EQ(Numbers(cause.out), (std::vector<int>{3}));
    // The filter's trace.number is the same number.
    const TRun third = Cli({"decode", "--pcap", capture, "--json", "-Y", "trace.number == 3"});
    EXPECT_EQ(Numbers(third.out), (std::vector<int>{3}));
}

// --- tshark as a second opinion ---------------------------------------------

QString Tshark()
{
    // Empty when tshark is not on the PATH, and the test is then skipped.
    return QStandardPaths::findExecutable(QStringLiteral("tshark"));
}

TEST_F(FilterOption, DecodeOfACaptureSelectsWhatTsharkSelects)
{
    if (Tshark().isEmpty())
        GTEST_SKIP() << "tshark is not installed";
    const QString log = WriteLog({
        "10:00:00,000;R;setup(05);02 FF 03 08 01 05 05 04 03 80 90 A3 18 01 89 70 04 81 31 32 33",
        "10:00:00,100;T;call proceeding(05);00 81 00 00 08 01 85 02 18 01 89",
        "10:00:00,200;T;alerting(05);00 81 02 00 08 01 85 01",
        "10:00:01,000;R;TEI management(00);FE FF 03 0F 7C 5A 02 95",
        "10:00:02,000;R;setup(06);02 FF 03 08 01 06 05 04 03 80 90 A3 70 05 81 34 31 32 33",
        "10:00:03,000;T;disconnect(05);00 81 04 00 08 01 85 45 08 02 80 90",
        "10:00:03,100;R;disconnect(06);02 81 04 06 08 01 06 45 08 02 82 91",
        "10:00:03,200;R;release(05);02 81 06 06 08 01 05 4D 08 02 80 90",
        "10:00:03,300;T;release complete(05);00 81 06 08 08 01 85 5A",
    });
    const QString capture = Path(QStringLiteral("x.pcap"));
    // The capture is made by this program's own export, so both tools read the same file.
    ASSERT_EQ(Cli({"export", "--pcap", capture, log}).status, 0);
    const char* const kExpressions[] = {
        "q931.cause_value == 16",
        "q931.cause_value == 17",
        "q931.cause_value != 16",
        "q931.message_type == 0x45",
        "q931.message_type == 5 || q931.message_type == 0x5a",
        "lapd.sapi == 0",
        "lapd.sapi == 63",
        "q931.called_party_number.digits contains \"12\"",
        "q931.called_party_number.digits contains \"4\"",
        "q931 && !q931.cause_value",
    };
    for (const char* expression : kExpressions) {
        const TRun ours = Cli({"decode", "--pcap", capture, "-Y", QString::fromUtf8(expression), "--json"});
        ASSERT_EQ(ours.status, 0) << expression << ": " << ours.err.toStdString();
        // With -T fields -e frame.number, tshark prints one number per selected packet. It must
        // exit with 0 too, so an expression tshark rejects fails the test.
        const TRun theirs = RunProgram(Tshark(), {"-r", capture, "-Y", QString::fromUtf8(expression), "-T", "fields",
                                                  "-e", "frame.number"});
        ASSERT_EQ(theirs.status, 0) << expression << ": " << theirs.err.toStdString();
        std::vector<int> numbers;
        for (const QString& line : theirs.out)
            numbers.push_back(line.toInt());
        EXPECT_EQ(Numbers(ours.out), numbers) << expression;
    }
}

} // namespace
