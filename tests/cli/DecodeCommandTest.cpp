/*
 * Runs the decode subcommand of the program at VESSIK_CLI as a child process and checks its
 * standard output, its error stream and its exit status. Frames come from arguments, standard
 * input or a log file. The expected text is built from kSetupLines and kRrLines: one summary line
 * and a tree per frame, with blank lines between frames. Later tests push large inputs through
 * --jobs, a closed pipe, a full device and a memory limit. They check that output keeps the input
 * order, that errors stay in bounded memory and that failures to read or write end the run with
 * status 1.
 */
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

// status stays -1 when the program did not exit normally, so a crash never matches an expected
// status.
struct TRun {
    int status = -1;
    QStringList out; // stdout lines
    QString err;
};

// Writes input only when there is some, but always closes standard input so that a command reading
// it sees its end instead of waiting. One trailing line break is chopped before splitting, so the
// list has no empty last element; empty output still gives one empty string.
TRun RunCli(const QStringList& args, const QByteArray& input = {})
{
    QProcess process;
    process.start(QStringLiteral(VESSIK_CLI), args);
    EXPECT_TRUE(process.waitForStarted(10000));
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(30000));
    TRun run;
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    QString out = QString::fromUtf8(process.readAllStandardOutput());
    if (out.endsWith(u'\n'))
        out.chop(1);
    run.out = out.split(u'\n');
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The tree of one frame as decode prints it: a heading per layer, the layer's octets, then one
// line per field, with each nesting level indented two more spaces.
const QStringList kSetupLines = {
    "Layer 2 (Q.921)",
    "  02 FF 03 ",
    "  Command/Response: 0x01",
    "  SAPI: 0x00",
    "  TEI: 0x7F",
    "  UI (unnumbered information)",
    "Layer 3 (Q.931)",
    "  08 01 05 05 18 01 89 ",
    "  Protocoldiscriminator: 0x08 (Q.931)",
    "  Message type: setup",
    "  CRV: 5",
    "  IE: channel",
    "    89 ",
    "    interface identifier present: interface implicitly identified",
    "    interface type: basic interface",
    "    exclusive; only the indicated channel is acceptable",
    "    the channel identified is not the D-channel",
    "    information channel selection: B1 channel",
};

// A frame with only a layer 2 part, so its tree ends after the Layer 2 block.
const QStringList kRrLines = {
    "Layer 2 (Q.921)",      "  00 81 01 0A ",      "  Command/Response: 0x00", "  SAPI: 0x00",
    "  TEI: 0x40",          "  RR (receive ready): N(R)=0x05",
};

// --l2 adds the layer 2 part to the summary, UI(7F) and RR(40), while the trees stay the same as
// without it. Frames may be written with or without blanks between pairs.
TEST(CliDecode, FramesFromArgumentsWithLayer2)
{
    const TRun run = RunCli({"decode", "--l2", "02 FF 03 08 01 05 05 18 01 89", "0081010a"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.err.isEmpty());
    const QStringList expected = QStringList{"UI(7F), setup(05)"} + kSetupLines + QStringList{"", "RR(40)"} + kRrLines;
    EXPECT_EQ(run.out, expected);
}

TEST(CliDecode, FramesFromStandardInputSkipEmptyLines)
{
    // The CR LF, the empty line and the line of blanks are skipped, so exactly two frames are
    // decoded.
    const TRun run = RunCli({"decode"}, "02ff0308010505180189\r\n\n   \n00 81 01 0A\n");
    EXPECT_EQ(run.status, 0);
    const QStringList expected = QStringList{"setup(05)"} + kSetupLines + QStringList{"", "(00)"} + kRrLines;
    EXPECT_EQ(run.out, expected);
}

TEST(CliDecode, UnreadableStandardInputEndsWithAnError)
{
    // A directory opens for reading but every read fails: no end of input
    // is ever seen, so the command must stop on the failure, not wait for it.
    QTemporaryDir dir;
    QProcess process;
    process.setStandardInputFile(dir.path());
    process.start(QStringLiteral(VESSIK_CLI), {"decode"});
    ASSERT_TRUE(process.waitForStarted(10000));
    // If the child hangs it is killed, so the failing test does not leave it running.
    const bool finished = process.waitForFinished(10000);
    if (!finished)
        process.kill();
    ASSERT_TRUE(finished);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError()).contains("standard input"));
}

// An argument that is not hex is named on the error stream and makes the status 2, but the frames
// before and after it are still decoded in order.
TEST(CliDecode, BadArgumentIsNamedAndTheOthersStillDecoded)
{
    const TRun run = RunCli({"decode", "0081010a", "08 0G", "0081010a"});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.contains("08 0G")) << run.err.toStdString();
    const QStringList expected = QStringList{"(00)"} + kRrLines + QStringList{"", "(00)"} + kRrLines;
    EXPECT_EQ(run.out, expected);
}

TEST(CliDecode, LineBreaksInsideNodeTextsDoNotSplitLines)
{
    // A display element whose text holds a line feed.
    const TRun run = RunCli({"decode", "00 81 00 00 08 01 05 7B 28 03 41 0A 42"});
    EXPECT_EQ(run.status, 0);
    // The line feed inside the text is printed as the replacement character, so that element's
    // value stays on its one line.
    EXPECT_EQ(run.out.last(), QString("    A") + QChar(QChar::ReplacementCharacter) + "B");
}

// A top-level --help lists the decode command, and decode --help starts with its usage line, both
// with status 0. An unknown command, an unknown option and no arguments at all give 2.
TEST(CliDecode, HelpAndUsageErrors)
{
    const TRun help = RunCli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.join('\n').contains("decode"));
    const TRun decodeHelp = RunCli({"decode", "--help"});
    EXPECT_EQ(decodeHelp.status, 0);
    EXPECT_TRUE(decodeHelp.out.first().startsWith("Usage: vessik-cli decode"));
    EXPECT_EQ(RunCli({"no-such-command"}).status, 2);
    EXPECT_EQ(RunCli({"decode", "--no-such-option", "0081010a"}).status, 2);
    EXPECT_EQ(RunCli({}).status, 2);
}

// Each log row is echoed first as its columns joined by tabs and then decoded from its Data
// column. The row with the bad pair still gives the RR tree and the status stays 0. The short row
// gets empty columns and yields only the summary (00) and a bare Layer 2 heading.
TEST(CliDecode, LogFileRowsWithTheirTrees)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("trace.log");
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // BOM, a SETUP row, a row whose Data is lower case with a bad pair, a short row.
    file.write("\xEF\xBB\xBF"
               "10:15:02,114;R;setup(05);02 FF 03 08 01 05 05 18 01 89 \r\n"
               "10:15:03,000;T;(00);00 81 XY 01 0a\r\n"
               "only a caption\r\n");
    file.close();

    const TRun run = RunCli({"decode", "--log", log});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList expected =
        QStringList{"10:15:02,114\tR\tsetup(05)\t02 FF 03 08 01 05 05 18 01 89 ", "setup(05)"} + kSetupLines +
        QStringList{"", "10:15:03,000\tT\t(00)\t00 81 XY 01 0a", "(00)"} + kRrLines +
        QStringList{"", "only a caption\t\t\t", "(00)", "Layer 2 (Q.921)"};
    EXPECT_EQ(run.out.join('\n').toStdString(), expected.join('\n').toStdString());

    // With --l2 the second output line, the first row's summary, gains the layer 2 part.
    const TRun l2 = RunCli({"decode", "--l2", "--log", log});
    EXPECT_EQ(l2.out.value(1), "UI(7F), setup(05)");
}

TEST(CliDecode, LogFileThatCannotBeLoaded)
{
    // An unreadable log gives 1 and names the path. --log without a value, or together with
    // frames, is a usage error and gives 2.
    const TRun missing = RunCli({"decode", "--log", "/nonexistent/trace.log"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.contains("/nonexistent/trace.log"));
    EXPECT_EQ(RunCli({"decode", "--log"}).status, 2);
    EXPECT_EQ(RunCli({"decode", "--log", "x.log", "0081010a"}).status, 2);
}

// The rows before the NUL are decoded; what followed it is counted and the
// run fails, as for a damaged capture.
TEST(CliDecode, LogFileThatEndsAtANul)
{
    // The 33 octets after the NUL are the second row with its CR LF, the count the error message
    // reports. With --summary each row's columns and its summary share one line.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nul.log"));
    QFile log(path);
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write(QByteArray("\xEF\xBB\xBF" "12:00:00,000;R;(00);00 81 01 0A\r\n", 35) + '\0'
              + "12:00:01,000;R;(00);00 81 01 0A\r\n");
    log.close();
    const TRun run = RunCli({"decode", "--summary", "--log", path});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, QStringList({"12:00:00,000\tR\t(00)\t00 81 01 0A\t(00)"}));
    EXPECT_EQ(run.err, QStringLiteral("vessik-cli decode: the log file \"%1\" ends at a NUL: the 33 octets after it "
                                      "were ignored\n").arg(path));
}

// Many frames of every kind, with lines that are not frames among them.
QByteArray ManyLines(int count, bool withNonFrames = true)
{
    const char* const kinds[] = {"02 FF 03 08 01 05 05 18 01 89", "0081010a", "FE FF 03 0F 7C 5A 01 FF",
                                 "02 81 06 0A 08 01 85 62 1C 16 91 A1 13 02 01 05 02 01 22 30 0B A1 06 30 04 "
                                 "02 02 00 05 82 01 01",
                                 "00 81 00 00 08 01 05 7B 28 03 41 0A 42", "02 81 04 08 08 01 85 07"};
    QByteArray input;
    for (int i = 0; i < count; ++i) {
        // The call reference counts up, so every frame differs from its neighbours.
        input += kinds[i % std::size(kinds)];
        input += QByteArray(" 08 02 ") + QByteArray::number(0x1000 + i % 0x7000, 16).insert(2, ' ') + " 05\n";
        if (withNonFrames && i % 997 == 0)
            input += "no frame " + QByteArray::number(i) + "\n";
    }
    return input;
}

// Like RunCli, but keeps the raw bytes and returns the status and error stream only where a
// pointer is given. Standard input is always written and closed, and the program gets 60 s.
QByteArray RunForBytes(const QStringList& args, const QByteArray& input, int* status = nullptr, QByteArray* err = nullptr)
{
    QProcess process;
    process.start(QStringLiteral(VESSIK_CLI), args);
    EXPECT_TRUE(process.waitForStarted(10000));
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    if (status)
        *status = process.exitCode();
    if (err)
        *err = process.readAllStandardError();
    return process.readAllStandardOutput();
}

// 40000 lines in each of the plain, --summary and --json forms must give byte-identical output
// with one job and with three. The non-frame lines come at i = 0, 997, ..., 39880, 41 of them,
// hence 41 error lines and status 2 in both runs.
TEST(CliDecode, SeveralJobsKeepTheInputOrder)
{
    const QByteArray input = ManyLines(40000);
    for (const QStringList& form : {QStringList{}, QStringList{"--summary"}, QStringList{"--json"}}) {
        int oneStatus = -1;
        int manyStatus = -1;
        QByteArray oneErr;
        QByteArray manyErr;
        const QByteArray one = RunForBytes(QStringList{"decode", "--jobs", "1"} + form, input, &oneStatus, &oneErr);
        const QByteArray many = RunForBytes(QStringList{"decode", "--jobs", "3"} + form, input, &manyStatus, &manyErr);
        // At least one output line per frame.
        EXPECT_GE(one.count('\n'), 40000);
        EXPECT_TRUE(one == many) << form.join(' ').toStdString();
        EXPECT_EQ(oneStatus, 2);
        EXPECT_EQ(manyStatus, 2);
        EXPECT_EQ(oneErr.count('\n'), 41);
        EXPECT_TRUE(oneErr == manyErr);
    }
}

// --summary drops the trees and the blank separators, leaving one line per frame.
TEST(CliDecode, SummaryOnlyOneLinePerFrame)
{
    const TRun run = RunCli({"decode", "--summary", "--l2"}, "02ff0308010505180189\n\n00 81 01 0A\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, QStringList({"UI(7F), setup(05)", "RR(40)"}));
}

// decode writes far more than head reads; head exits after three lines and closes the pipe. bash
// -c gets the program path as $0 and the input file as $1, PIPESTATUS[0] is decode's own status,
// and the error stream goes to a file printed afterwards. So the expected 0 and a line break mean
// status 0 and no error text, with one job and with two. The input has no non-frame lines, which
// would give status 2.
TEST(CliDecode, ReaderThatGoesAwayEndsTheRunQuietly)
{
    QTemporaryDir dir;
    const QString input = dir.filePath("frames.txt");
    QFile file(input);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ManyLines(100000, false));
    file.close();
    for (const char* jobs : {"1", "2"}) {
        QProcess shell;
        shell.start("bash", {"-c", QString("\"$0\" decode --jobs %1 < \"$1\" 2>\"$1.err\" | head -n 3 >/dev/null; "
                                           "echo ${PIPESTATUS[0]}; cat \"$1.err\"")
                                   .arg(jobs),
                             QStringLiteral(VESSIK_CLI), input});
        ASSERT_TRUE(shell.waitForFinished(60000));
        EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), "0\n") << "--jobs " << jobs;
    }
}

TEST(CliDecode, LinesLongerThanABlockAndALastLineWithoutBreak)
{
    // A frame of 4000 octets, with blanks between its pairs, is longer than
    // a read block; the last line ends with the input, not with a line break.
    QByteArray big = "02 FF 03 08 01 05 05 7E";
    // The head is 23 octets, and each step adds 23 more, 20 blanks and a pair, so the frame text
    // is 23 + 4000 × 23 = 92023 octets.
    for (int i = 0; i < 4000; ++i) // an argument may have at most 128 KiB
        big += QByteArray(20, ' ') + " A5";
    // The first copy ends with CR LF, the second with LF, and the last frame with no line break at
    // all.
    const QByteArray input = "0081010a\n" + big + "\r\n" + big + "\n00 81 01 0A";
    int status = -1;
    const QByteArray fromInput = RunForBytes({"decode", "--jobs", "2"}, input, &status);
    EXPECT_EQ(status, 0);
    const QByteArray fromArguments =
        RunForBytes({"decode", "0081010a", QString::fromLatin1(big), QString::fromLatin1(big), "00 81 01 0A"}, {});
    EXPECT_GT(fromInput.size(), 120000);
    // The same frames given as arguments must give the same bytes as from standard input.
    EXPECT_TRUE(fromInput == fromArguments);
}

TEST(CliDecode, FramesLongerThanAnyDChannelFrameAreErrors)
{
    // 4096 pairs make the longest accepted frame, and one more pair is refused. The error quotes
    // only the first 32 characters of the input, 11 pairs, followed by three dots, and the
    // accepted frame still prints its summary.
    QString longest;
    for (int i = 0; i < 4096; ++i)
        longest += QStringLiteral("02 ");
    const QString tooLong = longest + QStringLiteral("03");
    const TRun arguments = RunCli({"decode", "--summary", longest, tooLong});
    EXPECT_EQ(arguments.status, 2);
    EXPECT_EQ(arguments.out, QStringList({"(00)"}));
    EXPECT_EQ(arguments.err, QStringLiteral("vessik-cli decode: a frame longer than 4096 octets: "
                                            "\"02 02 02 02 02 02 02 02 02 02 02...\"\n"));

    // From standard input in --json form, the error is a JSON line in input order, before the
    // accepted frame's summary object.
    const TRun input = RunCli({"decode", "--json"}, (tooLong + u'\n' + longest).toLatin1());
    EXPECT_EQ(input.status, 2);
    ASSERT_EQ(input.out.size(), 2);
    EXPECT_EQ(input.out[0], QStringLiteral("{\"error\": \"a frame longer than 4096 octets\", "
                                           "\"input\": \"02 02 02 02 02 02 02 02 02 02 02...\"}"));
    EXPECT_TRUE(input.out[1].startsWith(QLatin1String("{\"summary\": \"(00)\"")));
}

// AddressSanitizer reserves terabytes of address space for its shadow memory,
// so a sanitized program cannot start under an address-space limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceCanBeLimited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kAddressSpaceCanBeLimited = false;
#else
// Where __has_feature reports neither sanitizer, the limit is applied.
constexpr bool kAddressSpaceCanBeLimited = true;
#endif
#elif defined(__SANITIZE_THREAD__)
constexpr bool kAddressSpaceCanBeLimited = false;
#else
constexpr bool kAddressSpaceCanBeLimited = true;
#endif

// One line of 100 MB through a pipe, read by a process whose address space
// is limited to 1 GiB (not under the sanitizers, see above): the line is an
// error of its own, the lines around it still decode, and neither output
// grows with the line.
TEST(CliDecode, EnormousLineIsAnErrorInBoundedMemory)
{
    // In the child, before the program starts, both the soft and the hard address-space limit are
    // set to 1 << 30 octets, 1 GiB.
    QProcess process;
    if (kAddressSpaceCanBeLimited)
        process.setChildProcessModifier([] {
            const rlimit limit = {rlim_t(1) << 30, rlim_t(1) << 30};
            ::setrlimit(RLIMIT_AS, &limit);
        });
    process.start(QStringLiteral(VESSIK_CLI), {"decode", "--summary", "--jobs", "2"});
    ASSERT_TRUE(process.waitForStarted(10000));
    process.write("0081010a\n");
    // 100 chunks of 1 MiB of zeros make one line of 100 MiB. Waiting while more than 4 MiB are
    // queued keeps the test's own buffer from holding the whole line.
    const QByteArray chunk(1 << 20, '0');
    for (int i = 0; i < 100; ++i) {
        process.write(chunk);
        while (process.bytesToWrite() > (4 << 20))
            ASSERT_TRUE(process.waitForBytesWritten(30000));
    }
    // The line break ends the enormous line; the frames before and after it must both print (00).
    process.write("\n0081010a\n");
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    // A normal exit with 2 means the process was not killed by the limit, and the only error names
    // the line by its first 32 characters.
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray("(00)\n(00)\n"));
    EXPECT_EQ(process.readAllStandardError(),
              QByteArray("vessik-cli decode: a frame longer than 4096 octets: \"00000000000000000000000000000000...\"\n"));
}

// Every write to /dev/full fails, so with one job and with two the run must exit 1 and say it
// cannot write standard output. Systems without the device skip the test.
TEST(CliDecode, OutputThatCannotBeWrittenIsAFailure)
{
    if (!QFile::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    for (const char* jobs : {"1", "2"}) {
        QProcess process;
        process.setStandardOutputFile("/dev/full");
        process.start(QStringLiteral(VESSIK_CLI), {"decode", "--jobs", jobs});
        ASSERT_TRUE(process.waitForStarted(10000));
        process.write(ManyLines(2000, false));
        process.closeWriteChannel();
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 1) << "--jobs " << jobs;
        EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError()).contains("cannot write standard output"));
    }
}

} // namespace
