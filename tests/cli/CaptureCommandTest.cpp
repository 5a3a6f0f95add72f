// vessik-cli export, import, decode --pcap and trace --pcap, and what a real
// packet analyser (tshark, text2pcap) makes of the files and gives back.

#include "../SmallDisk.h"
#include "CaptureReader.h"
#include "FrameDecoder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utime.h>

// gtest looks up PrintTo by argument-dependent lookup, so it is declared in Qt's namespace next to
// QString. Failing comparisons of QStrings then print the text as quoted UTF-8 instead of raw
// bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// What one finished child process gave back. The status stays -1 when the process crashed or was
// killed, so it never matches an expected exit code.
struct TRun {
    int status = -1;
    QByteArray out;
    QString err;
};

// Every program runs with the time zone UTC, so that times of day and
// capture times convert plainly.
TRun RunProgram(const QString& program, const QStringList& args, const QStringList& settings = {},
         const QByteArray& input = {})
{
    // The system environment is the starting point, so PATH and the rest still reach the child.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    // The simulator variables are removed so that any left in the shell that runs the tests cannot
    // steer the CLI. Only tests that pass them in settings get a scenario.
    environment.remove(QStringLiteral("VESSIK_SIM_SCENARIO"));
    environment.remove(QStringLiteral("VESSIK_SIM_MANUFACTURER"));
    // Each setting has the form NAME=value and is split at its first '='. section(u'=', 1) keeps
    // everything after that, including any later '='.
    for (const QString& setting : settings)
        environment.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, args);
    EXPECT_TRUE(process.waitForStarted(10000)) << program.toStdString();
    // The input is written before the write channel is closed, so a child that reads standard
    // input sees the bytes and then end of file. With empty input it gets end of file at once and
    // does not wait.
    process.write(input);
    process.closeWriteChannel();
    // A child that hangs is killed after a minute and counted as a failure. Its status then reads
    // -1 through the NormalExit check below.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not end";
    }
    TRun run;
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// VESSIK_CLI is a compile-time macro that holds the path of the CLI binary under test.
TRun Cli(const QStringList& args, const QStringList& settings = {}, const QByteArray& input = {})
{
    return RunProgram(QStringLiteral(VESSIK_CLI), args, settings, input);
}

// Splits output into lines without a trailing empty entry. For example, "a\nb\n" gives {"a", "b"},
// while empty output gives an empty list rather than one empty string.
QStringList Lines(const QByteArray& bytes)
{
    QString text = QString::fromUtf8(bytes);
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

// The date the fixture log is written on. The expected capture times are built from it.
const QDate kLogDate(2024, 12, 31);

// A trace that runs past midnight, with two rows at the same time, a text
// row of a driver, a two-octet call reference, national and unknown numbers,
// a dummy call reference, TEI management and a layer-2 frame.
const QStringList kLogRows = {
    "23:59:58,001;T;setup(17F);00 81 00 00 08 02 81 FF 05 04 03 80 90 A3 18 01 83 70 04 81 31 32 33 6C 04 21 80 35 36",
    "23:59:58,001;R;call proceeding(17F);02 81 00 02 08 02 01 FF 02 18 01 89",
    "23:59:59,999;R;;Registered at the provider",
    "00:00:00,000;R;alerting(05);02 81 02 02 08 01 85 01",
    "00:00:01,500;R;facility(00);02 81 04 02 08 00 62",
    "00:00:02,250;R;TEI management(00);FE FF 03 0F 7C 5A 02 95",
    "00:00:02,250;T;(00);00 81 01 06",
    "00:00:03,000;T;disconnect(05);00 81 04 06 08 01 05 45 08 02 80 90",
};
// The number of rows in kLogRows that carry a frame: all eight rows except the driver's text row.
constexpr int kFrameRows = 7;

// Fixture for every capture test. Each test gets a fresh temporary folder that is removed with it,
// so file names such as out.pcap can be reused across tests.
class CaptureCommand : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // The absolute path of a file in the test's own temporary folder.
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // Writes the rows the way the logs are laid out: a UTF-8 byte-order mark, then each row
    // followed by CR LF.
    QString WriteLog(const QStringList& rows, const QString& name = QStringLiteral("trace.log"))
    {
        const QString path = Path(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\xEF\xBB\xBF");
        for (const QString& row : rows)
            file.write(row.toUtf8() + "\r\n");
        file.close();
        // The log was last written at noon of its first day.
        const QDateTime noon(kLogDate, QTime(12, 0), QTimeZone::utc());
        // The same value goes into both the access time and the modification time. The expected
        // times put the rows on kLogDate, and the log carries that date only through this time
        // stamp.
        utimbuf times = {noon.toSecsSinceEpoch(), noon.toSecsSinceEpoch()};
        EXPECT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
        return path;
    }

    // Exports a log to out.pcap or out.pcapng in the test folder and returns the path. Exporting
    // twice in the same format overwrites the earlier file.
    QString Export(const QString& log, bool pcapng)
    {
        const QString out = Path(pcapng ? QStringLiteral("out.pcapng") : QStringLiteral("out.pcap"));
        QStringList args = {"export", "--pcap", out};
        if (pcapng)
            args << "--pcapng";
        const TRun run = Cli(args << log);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        return out;
    }

    QTemporaryDir m_dir;
};

// The capture time of a row of kLogRows: its time of day on the log's date,
// one day on after midnight.
uint64_t ExpectedTimeUs(const QString& time, int day)
{
    // The format matches the log's time of day, with a comma before the milliseconds, as in
    // "23:59:58,001".
    const QTime t = QTime::fromString(time, QStringLiteral("hh:mm:ss,zzz"));
    // Milliseconds since the epoch times 1000. For example, "00:00:01,500" with day 1 gives a
    // value that ends in 1500000 microseconds past that midnight.
    return uint64_t(QDateTime(kLogDate.addDays(day), t, QTimeZone::utc()).toMSecsSinceEpoch()) * 1000;
}

struct TExpectedPacket {
    uint64_t timeUs;
    bool sent;
    QString message;
    QString data;
};

// Turns kLogRows into the packets an export should hold, in order, with one entry per frame row.
std::vector<TExpectedPacket> ExpectedPackets()
{
    std::vector<TExpectedPacket> packets;
    int day = 0;
    for (const QString& row : kLogRows) {
        const QStringList f = row.split(u';');
        // A frame's hex starts with a digit '0' or with 'F', as in "FE FF …"; the driver's row
        // starts with text. So exactly the one text row is skipped.
        if (!f[3].startsWith(u'0') && !f[3].startsWith(u'F'))
            continue; // the driver's text row
        // The first row whose time starts with "00:" moves every later row onto the next day. The
        // day never goes back, because the log only crosses midnight once.
        if (f[0].startsWith(QLatin1String("00:")))
            day = 1;
        // The message column may be empty, as in "(00)". The direction is true only for "T".
        packets.push_back({ExpectedTimeUs(f[0], day), f[1] == u"T", f[2], f[3]});
    }
    return packets;
}

TEST_F(CaptureCommand, ExportWritesEveryFrameWithItsTimeAndDirection)
{
    // Both container formats must give the same packets. The pcapng output gets a file name of its
    // own, so the two runs do not share a file.
    for (const bool pcapng : {false, true}) {
        const QString capture = Export(WriteLog(kLogRows), pcapng);
        TCaptureReader reader;
        ASSERT_TRUE(reader.Open(capture)) << reader.ErrorString().toStdString();
        TCapturePacket packet;
        for (const TExpectedPacket& expected : ExpectedPackets()) {
            // ASSERT stops the loop at the first missing packet, so later indices never read past
            // the end.
            ASSERT_EQ(reader.Next(packet), TCaptureReader::TStatus::Packet);
            EXPECT_EQ(packet.TimeUs, expected.timeUs) << expected.data.toStdString();
            EXPECT_EQ(packet.Sent, expected.sent) << expected.data.toStdString();
            EXPECT_EQ(packet.Frame, QByteArray::fromHex(expected.data.toLatin1()));
        }
        EXPECT_EQ(reader.Next(packet), TCaptureReader::TStatus::End);
    }
}

TEST_F(CaptureCommand, ExportCountsTheRowsLeftOut)
{
    const TRun run = Cli({"export", "--pcap", Path("x.pcap"), WriteLog(kLogRows)});
    EXPECT_EQ(run.status, 0);
    // The one row left out is the driver's "Registered at the provider" row, the only row without
    // a frame.
    EXPECT_EQ(run.err, QStringLiteral("vessik-cli export: 1 rows without a frame left out\n"));
}

TEST_F(CaptureCommand, LogFromStandardInputIsDatedToday)
{
    // WriteLog adds the byte-order mark and CR LF, so the bytes piped in look exactly like a log
    // file.
    QFile log(WriteLog({"10:00:00,000;T;setup(05);02 FF 03 08 01 05 05"}));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The date is taken before the run. The check below also accepts the date after the run, so a
    // run across midnight still passes.
    const QDate today = QDateTime::currentDateTimeUtc().date();
    // "-" as the output writes the capture to standard output, and "-" as the log reads it from
    // standard input. A log from standard input has no file time, which is why it is expected on
    // the current date.
    const TRun run = Cli({"export", "--pcap", "-", "-"}, {}, log.readAll());
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // TCaptureReader opens files by path, so the captured bytes are first saved to a file.
    const QString capture = Path("stdin.pcap");
    QFile file(capture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(run.out);
    file.close();
    TCaptureReader reader;
    ASSERT_TRUE(reader.Open(capture));
    TCapturePacket packet;
    ASSERT_EQ(reader.Next(packet), TCaptureReader::TStatus::Packet);
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(qint64(packet.TimeUs / 1000), QTimeZone::utc());
    // Unless the test ran across midnight.
    EXPECT_TRUE(time.date() == today || time.date() == QDateTime::currentDateTimeUtc().date());
    EXPECT_EQ(time.time(), QTime(10, 0));
}

TEST_F(CaptureCommand, EmptyLogGivesAnEmptyCaptureThatImportsToAnEmptyLog)
{
    const QString capture = Export(WriteLog({}), false);
    const TRun run = Cli({"import", "--pcap", capture, Path("back.log")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    QFile back(Path("back.log"));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    // The imported log keeps the byte-order mark even with no rows.
    EXPECT_EQ(back.readAll(), QByteArray("\xEF\xBB\xBF"));
}

TEST_F(CaptureCommand, ImportGivesBackTheRowsThatHoldFrames)
{
    for (const bool pcapng : {false, true}) {
        const QString capture = Export(WriteLog(kLogRows), pcapng);
        const TRun run = Cli({"import", "--pcap", capture, "-"});
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        // The capture was written by Vessik's own export, so import reads the directions from the
        // LINUX_LAPD header rather than guessing them.
        EXPECT_EQ(run.err, QStringLiteral("vessik-cli import: directions from the LINUX_LAPD header\n"));
        QStringList expected;
        // Import must rebuild each frame row to the letter, including time of day, direction and
        // message name. The text row cannot come back because the capture never held it.
        for (const QString& row : kLogRows)
            if (!row.contains(QLatin1String("Registered")))
                expected << row;
        QStringList got = Lines(run.out); // the byte-order mark is gone in the text
        for (QString& line : got)
            line.chop(1); // CR
        EXPECT_EQ(got, expected);
        EXPECT_EQ(got.size(), kFrameRows);
    }
}

TEST_F(CaptureCommand, DamagedCaptureDecodesWhatItCanAndFails)
{
    QFile whole(Export(WriteLog(kLogRows), false));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString cut = Path("cut.pcap");
    QFile file(cut);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Dropping the last five octets cuts the final packet record short, so only the first six of
    // the seven frames can be read.
    file.write(bytes.first(bytes.size() - 5));
    file.close();

    const TRun decode = Cli({"decode", "--pcap", cut});
    // Decode fails with status 1 but still prints the frames it could read before the damage.
    EXPECT_EQ(decode.status, 1);
    EXPECT_TRUE(decode.err.contains(QLatin1String("is damaged or cut short after 6 rows"))) << decode.err.toStdString();
    EXPECT_TRUE(Lines(decode.out).contains(QStringLiteral("  Message type: setup")));

    const TRun import = Cli({"import", "--pcap", cut, Path("cut.log")});
    EXPECT_EQ(import.status, 1);
    QFile log(Path("cut.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Import also writes the six good rows to the log before it reports the failure.
    EXPECT_EQ(log.readAll().count("\r\n"), 6);
}

TEST_F(CaptureCommand, ImportOntoAFullDiskKeepsTheOldLogAndSaysWhy)
{
    // A 64 KiB file system mounted in the test folder. Where mounting is not allowed, the test is
    // skipped rather than failed.
    const vtest::TSmallDisk disk(Path("disk"), "64k");
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a small file system needs root";
    const QString capture = Export(WriteLog(kLogRows), false);
    const QString log = Path("disk/old.log");
    QFile old(log);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old rows\r\n");
    old.close();
    // The old log is written before the disk is filled, so the import has no room for its output.
    disk.Fill();

    const TRun run = Cli({"import", "--pcap", capture, log});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("cannot write the log file \"%1\": No space left on device").arg(log)))
        << run.err.toStdString();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old rows\r\n"));
    // Besides the fill file, only the untouched old log may remain; import must leave no partial
    // file of its own behind.
    EXPECT_EQ(QDir(Path("disk")).entryList(QDir::Files), QStringList({"fill", "old.log"}));
}

TEST_F(CaptureCommand, ExportOntoAFullDiskFails)
{
    const vtest::TSmallDisk disk(Path("disk"), "64k");
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a small file system needs root";
    disk.Fill();
    const TRun run = Cli({"export", "--pcap", Path("disk/out.pcap"), WriteLog(kLogRows)});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QLatin1String("No space left on device"))) << run.err.toStdString();
    // A failed export must not leave a partial capture at the target path.
    EXPECT_FALSE(QFileInfo::exists(Path("disk/out.pcap")));
}

// A reader at the other end of a FIFO; it gets what was written into the
// FIFO, and waits in vain when the FIFO was replaced by a file.
TEST_F(CaptureCommand, ExportAndImportWriteIntoAFifo)
{
    const QString log = WriteLog(kLogRows);
    // The bytes of an export to a plain file are what the FIFO reader must receive.
    const QString capture = Export(log, false);
    QFile captured(capture);
    ASSERT_TRUE(captured.open(QIODevice::ReadOnly));
    const QByteArray captureBytes = captured.readAll();
    const QString fifo = Path("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Each command writes into the same FIFO with its own reader started first. Opening a FIFO for
    // writing blocks until a reader has it open.
    for (const QStringList& args : {QStringList{"export", "--pcap", fifo, log}, QStringList{"import", "--pcap", capture, fifo}}) {
        QProcess reader;
        reader.start(QStringLiteral("cat"), {fifo});
        ASSERT_TRUE(reader.waitForStarted());
        const TRun run = Cli(args);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        // If the CLI had replaced the FIFO with a file, cat would wait forever. It is given 20
        // seconds and then killed.
        if (!reader.waitForFinished(20000)) {
            reader.kill();
            reader.waitForFinished();
            ADD_FAILURE() << args[0].toStdString() << " wrote nothing into the FIFO";
        }
        const QByteArray got = reader.readAllStandardOutput();
        if (args[0] == QLatin1String("export"))
            EXPECT_EQ(got, captureBytes);
        else
            EXPECT_EQ(got.count("\r\n"), kFrameRows);
        // After the write the path must still be a FIFO, not a regular file put in its place.
        EXPECT_EQ(QFileInfo(fifo).isFile(), false);
        struct stat info = {};
        ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
    }
}

// Device nodes of the null and the always-full device in the test's folder;
// only root can make them.
TEST_F(CaptureCommand, ExportAndImportWriteIntoACharacterDevice)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making device nodes needs root";
    const QString log = WriteLog(kLogRows);
    const QString capture = Export(log, false);
    struct TNode {
        const char* name;
        // Character devices with major number 1 and these minor numbers behave as the null and
        // full devices. The name in each entry says which is which.
        unsigned minor;
        int status;
    };
    // Writing to the null device succeeds, so the status is 0. The full device refuses every write
    // as out of space, so both commands are expected to fail with status 1.
    for (const TNode& node : {TNode{"null", 3, 0}, TNode{"full", 7, 1}}) {
        const QString path = Path(QLatin1String(node.name));
        ASSERT_EQ(::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, node.minor)), 0);
        for (const QStringList& args : {QStringList{"export", "--pcap", path, log}, QStringList{"import", "--pcap", capture, path}}) {
            const TRun run = Cli(args);
            EXPECT_EQ(run.status, node.status) << node.name << ' ' << run.err.toStdString();
            struct stat info = {};
            ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
            // The commands must write through the node, not replace it, so it stays a character
            // device.
            EXPECT_TRUE(S_ISCHR(info.st_mode)) << node.name << ' ' << args[0].toStdString();
        }
    }
}

TEST_F(CaptureCommand, ExportOfALogThatEndsAtANulSaysWhatWasIgnored)
{
    const QString log = WriteLog(kLogRows);
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // The appended row is 65 characters plus CR LF, so 67 octets follow the NUL, which is the
    // count the error message must give.
    file.write(QByteArray(1, '\0') + "00:00:04,000;T;disconnect(05);00 81 04 06 08 01 05 45 08 02 80 90\r\n");
    file.close();
    const TRun run = Cli({"export", "--pcap", Path("out.pcap"), log});
    EXPECT_EQ(run.status, 1);
    // The status is 1 for the ignored tail, but the capture is still written.
    EXPECT_TRUE(run.err.endsWith(
        QStringLiteral("vessik-cli export: the log file \"%1\" ends at a NUL: the 67 octets after it were ignored\n")
            .arg(log)))
        << run.err.toStdString();
    // The rows before the NUL are all there.
    const TRun import = Cli({"import", "--pcap", Path("out.pcap"), "-"});
    EXPECT_EQ(Lines(import.out).size(), kFrameRows);
}

TEST_F(CaptureCommand, FilesThatAreNoCapturesAreRefused)
{
    const QString log = WriteLog(kLogRows);
    // Both a text log and a path that does not exist must be refused by decode and by import.
    for (const QString& file : {log, Path("missing.pcap")}) {
        const TRun decode = Cli({"decode", "--pcap", file});
        EXPECT_EQ(decode.status, 1);
        EXPECT_TRUE(decode.err.startsWith(QLatin1String("vessik-cli decode: cannot read the capture file")));
        EXPECT_TRUE(decode.out.isEmpty());
        const TRun import = Cli({"import", "--pcap", file, Path("none.log")});
        EXPECT_EQ(import.status, 1);
        // A refused import must not create the output log.
        EXPECT_FALSE(QFileInfo::exists(Path("none.log")));
    }
}

struct TBadArguments {
    const char* name;
    QStringList args;
};

// Prints only the case name in gtest's messages, since QStringList has no printer of its own.
void PrintTo(const TBadArguments& arguments, std::ostream* out)
{
    *out << arguments.name;
}

class CaptureArguments : public testing::TestWithParam<TBadArguments> {};

TEST_P(CaptureArguments, AreRefusedWithUsage)
{
    const TRun run = Cli(GetParam().args);
    // Status 2 means the arguments were refused; the usage text must come with it.
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.contains(QLatin1String("Usage: vessik-cli"))) << run.err.toStdString();
}

// The lambda names each instance after its case, so a failure names the bad argument list.
INSTANTIATE_TEST_SUITE_P(Table, CaptureArguments,
                         testing::Values(TBadArguments{"ExportWithoutOut", {"export", "a.log"}},
                                         TBadArguments{"ExportWithoutLog", {"export", "--pcap", "x.pcap"}},
                                         TBadArguments{"ExportTwoLogs", {"export", "--pcap", "x", "a", "b"}},
                                         TBadArguments{"ImportWithoutCapture", {"import", "a.log"}},
                                         TBadArguments{"ImportUnknownOption", {"import", "--pcap", "x", "--y", "a"}},
                                         TBadArguments{"DecodePcapAndLog", {"decode", "--pcap", "x", "--log", "y"}},
                                         TBadArguments{"DecodePcapAndFrames", {"decode", "--pcap", "x", "02"}},
                                         TBadArguments{"TracePcapWithoutFile", {"trace", "--pcap"}}),
                         [](const testing::TestParamInfo<TBadArguments>& item) { return std::string(item.param.name); });

// The live trace as a capture: the simulated controller plays a call.
constexpr char kScenario[] = R"(R 02 FF 03 08 01 05 05 04 03 80 90 A3 18 01 89
T 00 81 00 00 08 01 85 01 18 01 89
R 00 81 01 02
T 00 81 02 00 08 01 85 07
R 02 81 00 04 08 01 05 0F
)";

// The simulator driver plays kScenario, which VESSIK_SIM_SCENARIO points to. The trace is run
// twice: once into a file and once to standard output.
TEST_F(CaptureCommand, LiveTraceWritesEveryFrameAsItArrives)
{
    const QString scenario = Path("call.txt");
    QFile file(scenario);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kScenario);
    file.close();
    const QStringList settings = {QStringLiteral("VESSIK_SIM_SCENARIO=") + scenario};
    // The first run starts after this time and the second ends before the later one, so every
    // captured time must fall between the two.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // --count 5 ends the trace after the five frames of the scenario.
    const TRun toFile = Cli({"trace", "--driver", VESSIK_SIM_LIBRARY, "--l2", "--count", "5", "--pcap",
                             Path("live.pcap")}, settings);
    ASSERT_EQ(toFile.status, 0) << toFile.err.toStdString();
    EXPECT_EQ(Lines(toFile.out).size(), 5); // the lines still go to the console
    const TRun toPipe = Cli({"trace", "--driver", VESSIK_SIM_LIBRARY, "--l2", "--count", "5", "--pcap", "-"},
                            settings);
    ASSERT_EQ(toPipe.status, 0) << toPipe.err.toStdString();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QFile piped(Path("piped.pcap"));
    ASSERT_TRUE(piped.open(QIODevice::WriteOnly));
    piped.write(toPipe.out);
    piped.close();

    // The directions follow the first letter of each scenario line: R lines are received and T
    // lines are sent.
    const bool sent[] = {false, true, false, true, false};
    for (const QString& capture : {Path("live.pcap"), Path("piped.pcap")}) {
        TCaptureReader reader;
        ASSERT_TRUE(reader.Open(capture)) << reader.ErrorString().toStdString();
        // A live trace is written with link type 177, the type text2pcap is given below for
        // LINUX_LAPD.
        EXPECT_EQ(reader.LinkType(), 177);
        TCapturePacket packet;
        // Each scenario line is a direction letter, a space and the frame hex, so mid(2) leaves
        // just the hex.
        const QStringList frames = QString::fromLatin1(kScenario).split(u'\n', Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < frames.size(); ++i) {
            ASSERT_EQ(reader.Next(packet), TCaptureReader::TStatus::Packet) << i;
            EXPECT_EQ(packet.Sent, sent[i]);
            EXPECT_EQ(packet.Frame, QByteArray::fromHex(frames[i].mid(2).toLatin1()));
            EXPECT_GE(qint64(packet.TimeUs / 1000), before);
            EXPECT_LE(qint64(packet.TimeUs / 1000), after);
        }
        EXPECT_EQ(reader.Next(packet), TCaptureReader::TStatus::End);
    }
}

// --- a real packet analyser -------------------------------------------------

QString Analyser(const char* name)
{
    // The path of the program found on PATH, or an empty string when it is not installed. Callers
    // skip their test on empty.
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// tshark says on standard error that it runs as root, which it does here;
// anything else it says there is a complaint.
QString Complaints(const QString& err)
{
    QStringList lines = err.split(u'\n', Qt::SkipEmptyParts);
    // Only the lines about running as root are dropped; every other line stays and fails the
    // check.
    lines.removeIf([](const QString& line) { return line.startsWith(QLatin1String("Running as user \"root\"")); });
    return lines.join(u'\n');
}

// One packet as tshark decodes it and as Vessik's own decode shows it.
struct TPacketView {
    bool sent = false;
    uint64_t timeUs = 0;
    int sapi = -1;
    int tei = -1;
    std::optional<uint32_t> callReference;
    QString messageType; // name
    QString called;
    QString calling;
    QString comment;
};

uint64_t EpochToUs(const QString& epoch)
{
    const QStringList parts = epoch.split(u'.');
    // Whole seconds plus a fraction cut or padded to six digits. For example, "12.5" gives 12 *
    // 1000000 + 500000 = 12500000.
    return parts[0].toULongLong() * 1000000 + parts.value(1).left(6).leftJustified(6, u'0').toULongLong();
}

std::vector<TPacketView> TsharkView(const QString& capture)
{
    // One tab-separated line per packet. With occurrence=f each field holds only its first
    // occurrence, so one number element gives one value.
    const TRun run = RunProgram(Analyser("tshark"),
                         {"-r", capture, "-T", "fields", "-E", "separator=/t", "-E", "occurrence=f", "-e",
                          "frame.p2p_dir", "-e", "frame.time_epoch", "-e", "lapd.sapi", "-e", "lapd.tei", "-e",
                          "q931.call_ref", "-e", "q931.message_type", "-e", "q931.called_party_number.digits", "-e",
                          "q931.calling_party_number.digits", "-e", "frame.comment"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Complaints(run.err), QString());
    std::vector<TPacketView> packets;
    for (const QString& line : Lines(run.out)) {
        const QStringList f = line.split(u'\t');
        TPacketView p;
        // In tshark's p2p_dir field, "0" marks a sent packet.
        p.sent = f.value(0) == u"0";
        p.timeUs = EpochToUs(f.value(1));
        // An empty field turns into 0 here, not -1.
        p.sapi = f.value(2).toInt();
        p.tei = f.value(3).toInt();
        // The one field the two decoders show differently on purpose: tshark
        // takes the call reference's octets as they are, with only the flag
        // of the first masked; Vessik takes the low seven bits of every octet
        // (so the flag never shows) and gives a dummy call reference as 0.
        const QByteArray octets = QByteArray::fromHex(f.value(4).toLatin1());
        uint32_t value = 0;
        for (char octet : octets)
            value = value << 8 | (uint8_t(octet) & 0x7F);
        // Only a packet with a Q.931 message type gets a call reference. Layer-2 and TEI
        // management frames then have none on either side, and a message with no call reference
        // octets gets 0.
        if (!f.value(5).isEmpty())
            p.callReference = value;
        if (!f.value(5).isEmpty())
            p.messageType = MessageTypeName(uint8_t(f.value(5).toUInt(nullptr, 16)));
        p.called = f.value(6);
        p.calling = f.value(7);
        p.comment = f.value(8);
        packets.push_back(p);
    }
    return packets;
}

// The digits of a number element: the line below its element node that
// holds only digits (the element's text result adds the prefixes). The
// element's first line is its octets in hex, which may look like digits.
QString Digits(const QStringList& block, const QString& element)
{
    const qsizetype at = block.indexOf(QStringLiteral("  IE: ") + element);
    if (at < 0)
        return {};
    // The search starts two lines below the element: one line down is the hex octets. It stays
    // inside the element while the lines are indented by four spaces.
    for (qsizetype i = at + 2; i < block.size() && block[i].startsWith(QLatin1String("    ")); ++i) {
        const QString text = block[i].trimmed();
        const bool digits = std::all_of(text.begin(), text.end(),
                                        [](QChar c) { return c.isDigit() || c == u'*' || c == u'#'; });
        if (!text.isEmpty() && digits)
            return text;
    }
    return {};
}

// Reads the first line that starts with two spaces and the label, parsed as hex. For example,
// label "TEI: 0x" and line "  TEI: 0x7F" give 127. A missing field gives -1.
int HexField(const QStringList& block, const QString& label)
{
    for (const QString& line : block)
        if (line.startsWith(QStringLiteral("  ") + label))
            return line.mid(label.size() + 2).toInt(nullptr, 16);
    return -1;
}

std::vector<TPacketView> VessikView(const QString& capture, const std::vector<TExpectedPacket>& log)
{
    const TRun run = Cli({"decode", "--pcap", capture});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    std::vector<TPacketView> packets;
    // Decode separates packets with a blank line. The first line of each block is the log row,
    // with tabs between its fields.
    const QStringList blocks = QString::fromUtf8(run.out).split(QStringLiteral("\n\n"));
    for (const QString& text : blocks) {
        const QStringList block = text.split(u'\n', Qt::SkipEmptyParts);
        if (block.isEmpty())
            continue;
        TPacketView p;
        const QStringList row = block[0].split(u'\t');
        p.sent = row.value(1) == u"T";
        p.sapi = HexField(block, QStringLiteral("SAPI: 0x"));
        p.tei = HexField(block, QStringLiteral("TEI: 0x"));
        // TEI management has a message type of its own, which is not Q.931's.
        const qsizetype q931 = block.indexOf(QStringLiteral("Layer 3 (Q.931)"));
        // With no Q.931 section, mid(block.size()) is empty, so the call reference and message
        // type stay unset, just as on tshark's side.
        for (const QString& line : block.mid(q931 < 0 ? block.size() : q931)) {
            if (line.startsWith(QLatin1String("  CRV: ")))
                p.callReference = line.mid(7).toUInt();
            if (line.startsWith(QLatin1String("  Message type: ")))
                p.messageType = line.mid(16);
        }
        p.called = Digits(block, QStringLiteral("called party number"));
        p.calling = Digits(block, QStringLiteral("calling party number"));
        // Time stamps and comments come from the log the capture was made of.
        if (packets.size() < log.size()) {
            // Matched by position: the n-th block takes the n-th frame row of the log.
            p.timeUs = log[packets.size()].timeUs;
            p.comment = log[packets.size()].message;
        }
        packets.push_back(p);
    }
    return packets;
}

// Runs the fixture once for each container format; the parameter is true for pcapng.
class AnalyserReadBack : public CaptureCommand, public testing::WithParamInterface<bool> {};

TEST_P(AnalyserReadBack, AgreesWithVessiksDecodeOfEveryPacket)
{
    if (Analyser("tshark").isEmpty())
        GTEST_SKIP() << "tshark is not installed";
    const bool pcapng = GetParam();
    const QString capture = Export(WriteLog(kLogRows), pcapng);
    const std::vector<TExpectedPacket> log = ExpectedPackets();
    const std::vector<TPacketView> tshark = TsharkView(capture);
    const std::vector<TPacketView> vessik = VessikView(capture, log);
    // Both views must hold exactly the seven frame rows before they are compared by index.
    ASSERT_EQ(tshark.size(), size_t(kFrameRows));
    ASSERT_EQ(vessik.size(), size_t(kFrameRows));
    for (size_t i = 0; i < tshark.size(); ++i) {
        SCOPED_TRACE(log[i].data.toStdString());
        EXPECT_EQ(tshark[i].sent, log[i].sent);
        EXPECT_EQ(tshark[i].sent, vessik[i].sent);
        EXPECT_EQ(tshark[i].timeUs, vessik[i].timeUs);
        EXPECT_EQ(tshark[i].sapi, vessik[i].sapi);
        EXPECT_EQ(tshark[i].tei, vessik[i].tei);
        EXPECT_EQ(tshark[i].callReference, vessik[i].callReference);
        EXPECT_EQ(tshark[i].messageType, vessik[i].messageType);
        EXPECT_EQ(tshark[i].called, vessik[i].called);
        EXPECT_EQ(tshark[i].calling, vessik[i].calling);
        // Only pcapng carries comments.
        EXPECT_EQ(tshark[i].comment, pcapng ? vessik[i].comment : QString());
    }
    // The frames whose fields the comparison is about are there.
    EXPECT_EQ(vessik[0].callReference, 383u);
    EXPECT_EQ(vessik[0].called, QStringLiteral("123"));
    EXPECT_EQ(vessik[0].calling, QStringLiteral("56"));
    EXPECT_EQ(vessik[4].sapi, 63);
}

INSTANTIATE_TEST_SUITE_P(Formats, AnalyserReadBack, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& item) { return item.param ? "Pcapng" : "Pcap"; });

// text2pcap writes known frames with the analyser's own writer: as LAPD
// (directions from the command/response bit) and as LINUX_LAPD (from the
// pseudo-header, which text2pcap always writes as "received").
struct TText2pcapCase {
    // options holds text2pcap's link type and format arguments. allReceived says whether every row
    // comes back as R. source is the direction message import must print.
    const char* name;
    QStringList options;
    bool allReceived;
    QString source;
};

// An outgoing call of a terminal (the user side).
const QStringList kKnownRows = {
    "10:15:02,114;T;setup(05);00 81 00 00 08 01 05 05 04 03 80 90 A3 18 01 83",
    "10:15:02,120;R;call proceeding(05);02 81 00 02 08 01 85 02 18 01 89",
    "10:15:02,130;T;(00);02 81 01 02",
    "10:15:03,000;R;connect(05);02 81 02 02 08 01 85 07",
    "10:15:03,010;T;connect acknowledge(05);00 81 02 04 08 01 05 0F",
};

void PrintTo(const TText2pcapCase& c, std::ostream* out)
{
    *out << c.name;
}

class Text2pcapImport : public CaptureCommand, public testing::WithParamInterface<TText2pcapCase> {};

TEST_P(Text2pcapImport, GivesBackTheRows)
{
    if (Analyser("text2pcap").isEmpty())
        GTEST_SKIP() << "text2pcap is not installed";
    const TText2pcapCase& c = GetParam();
    QByteArray dump;
    for (const QString& row : kKnownRows) {
        const QStringList f = row.split(u';');
        // Each packet is a line with its time and a line with offset 000000 and the hex. The comma
        // becomes a dot so that %f in the -t format reads the fraction.
        dump += QString(f[0]).replace(u',', u'.').toLatin1() + "\n";
        dump += "000000 " + f[3].toLatin1() + "\n";
    }
    const QString capture = Path(QStringLiteral("text2pcap.out"));
    // "-" reads the dump from standard input; -q keeps text2pcap quiet.
    const TRun write = RunProgram(Analyser("text2pcap"), QStringList{"-q", "-t", "%H:%M:%S.%f"} + c.options
                                                      + QStringList{"-", capture},
                           {}, dump);
    ASSERT_EQ(write.status, 0) << write.err.toStdString();
    const TRun run = Cli({"import", "--pcap", capture, "-"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, QStringLiteral("vessik-cli import: ") + c.source + u'\n');
    QStringList got = Lines(run.out);
    for (QString& line : got)
        line.chop(1);
    QStringList expected = kKnownRows;
    if (c.allReceived)
        expected.replaceInStrings(QStringLiteral(";T;"), QStringLiteral(";R;"));
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(
    LinkTypes, Text2pcapImport,
    testing::Values(TText2pcapCase{"LapdPcap", {"-l", "203", "-F", "pcap"}, false,
                                   "directions from the command/response bit, with the side that sent the first "
                                   "SETUP as this side (T)"},
                    TText2pcapCase{"LinuxLapdPcapng", {"-l", "177"}, true, "directions from the LINUX_LAPD header"}),
    [](const testing::TestParamInfo<TText2pcapCase>& item) { return std::string(item.param.name); });

} // namespace
