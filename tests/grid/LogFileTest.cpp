/*
 * Tests for reading and saving delimited log text. TLogRows holds rows of a fixed column count,
 * ReadLog and ReadLogBatches parse a device, LoadLog and SaveLog work on paths, and TLogWriter
 * appends rows to a file it keeps open. Most checks pass bytes through a QBuffer or a file in a
 * per-test temporary folder, then compare the rows joined with '|'. The byte order mark picks the
 * encoding on reading, and saving writes the UTF-8 mark first. Lines are written ending in CR LF,
 * and reading stops at the first NUL while counting the octets after it.
 */
#include "LogFile.h"
#include "LogFormat.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <random>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>

namespace {

class LogFileTest : public ::testing::Test {
protected:
    // Full path of a name inside the temporary folder, which QTemporaryDir removes together with
    // the fixture.
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // Replaces any earlier file of that name and returns its path; an open or write failure is
    // recorded as a test failure, but the path is still returned.
    QString Write(const QByteArray& bytes, const QString& name = "in.log") const
    {
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return file.fileName();
    }

    // Returns a fixed marker text when the file can't be opened, so a comparison with the expected
    // content fails visibly instead of silently matching an empty result.
    static QByteArray Read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    // Rows of a log as '|'-joined texts.
    static QStringList Load(const QByteArray& bytes, int columns = 4, QChar delimiter = u';')
    {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        TLogRows rows;
        EXPECT_TRUE(ReadLog(buffer, delimiter, columns, false, rows));
        QStringList lines;
        // Each row comes back padded to the column count, so a short row shows trailing
        // separators, as in "12 |b||".
        for (qsizetype r = 0; r < rows.Count(); ++r)
            lines.append(rows.Texts(r).join(u'|'));
        return lines;
    }

    QTemporaryDir m_dir;
};

// The three-octet UTF-8 byte order mark that SaveLog writes first and that selects UTF-8 on
// reading.
const QByteArray kBom("\xEF\xBB\xBF");

} // namespace

TEST_F(LogFileTest, SavingNoRowsWritesOnlyTheByteOrderMark)
{
    TLogRows rows;
    ASSERT_TRUE(SaveLog(Path("empty.log"), u';', false, rows));
    EXPECT_EQ(Read(Path("empty.log")), kBom);
    // Reading the bare mark, or no bytes at all, yields no rows rather than one empty row.
    EXPECT_TRUE(Load(kBom).isEmpty());
    EXPECT_TRUE(Load({}).isEmpty());
}

TEST_F(LogFileTest, SavedLinesAreEscapedTrimmedAndEndInCrLf)
{
    TLogRows rows;
    // AppendLine splits the text at the delimiter and keeps only 4 columns, so "e" and "f" are
    // dropped and the row saves as "a;b;c;d".
    rows.AppendLine(u"a;b;c;d;e;f", u';', 4, false);
    // A delimiter inside a field is saved as the same UTF-8 octets as U+00FE, and spaces are
    // trimmed on both sides on save, so "  12 " becomes "12".
    rows.AppendTexts(QStringList{"x;y", u"x\u00FEy"_qs, "  12 ", "02 FF 03 "}, 4);
    // The number 7 is written only when SaveLog's flag is true; CR and LF in a field each become a
    // space, giving "line  break".
    rows.AppendTexts(QStringList{"line\r\nbreak", "", "", ""}, 4, 7);
    ASSERT_TRUE(SaveLog(Path("out.log"), u';', false, rows));
    EXPECT_EQ(Read(Path("out.log")),
              kBom + "a;b;c;d\r\nx\xC3\xBEy;x\xC3\xBEy;12;02 FF 03\r\nline  break;;;\r\n");

    // With the flag set, each line starts with the row's number and a delimiter; splitting on LF
    // leaves the CR at the end of the third line.
    ASSERT_TRUE(SaveLog(Path("image.log"), u';', true, rows));
    EXPECT_EQ(Read(Path("image.log")).split('\n').value(2), "7;line  break;;;\r");

    TLogRows back;
    // U+00FE reads back as the delimiter, so the escaped "x;y" and the literal þ both come back as
    // "x;y".
    ASSERT_EQ(LoadLog(Path("out.log"), u';', 4, false, back), TLogLoad::Loaded);
    EXPECT_EQ(back.Texts(1), (QStringList{"x;y", "x;y", "12", "02 FF 03"}));
}

TEST_F(LogFileTest, ReadingLeftTrimsOnly)
{
    // Reading drops the leading spaces of "  12 " but keeps its trailing one, unlike saving, which
    // trims both sides.
    EXPECT_EQ(Load(kBom + "  12 ;b\r\n"), QStringList{"12 |b||"});
}

TEST_F(LogFileTest, EncodingFollowsTheByteOrderMark)
{
    const QString text = u"ä€;日本\r\nz"_qs;
    QByteArray le("\xFF\xFE");
    QByteArray be("\xFE\xFF");
    // Builds UTF-16 by hand from each code unit: low octet first after the little-endian mark,
    // high octet first after the big-endian one.
    for (const QChar c : text) {
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    // Every encoding must give the same two rows, each padded to four columns.
    const QStringList expected{u"ä€|日本||"_qs, "z|||"};
    EXPECT_EQ(Load(le), expected);
    EXPECT_EQ(Load(be), expected);
    EXPECT_EQ(Load(kBom + text.toUtf8()), expected);
    // No mark: Windows-1252, so UTF-8 text reads as separate characters.
    EXPECT_EQ(Load("\xC3\xA4;\x80\xFE"), QStringList{u"Ã¤|€;||"_qs});
}

TEST_F(LogFileTest, LineBreaksAndTheEndOfTheText)
{
    // A CR LF, a lone CR or a lone LF each end a line, and a break at the very end adds no empty
    // row. "\n\r" is two breaks, giving two empty rows, and "\r\r\n" is a lone CR followed by a CR
    // LF. A NUL ends the text, so "c" and "d" are dropped and text that starts with a NUL has no
    // rows.
    const struct {
        QByteArray bytes;
        QStringList rows;
    } cases[] = {
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a\r\n", {"a"}},
        {"a\r", {"a"}},
        {"\r\n", {""}},
        {"a\n\n", {"a", ""}},
        {"\n\r", {"", ""}},
        {"a\r\r\nb", {"a", "", "b"}},
        {QByteArray("a\r\nb\0c\r\nd", 9), {"a", "b"}},
        {QByteArray("\0a", 2), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Load(kBom + c.bytes, 1), c.rows) << c.bytes.toStdString();
}

TEST_F(LogFileTest, BlockBoundariesSplitNothing)
{
    // Lines and characters that straddle the 4 MiB reading blocks.
    constexpr qsizetype kBlock = qsizetype(4) << 20;
    // Offsets count from the first octet, mark included, and the CR sits at kBlock - 1 + shift.
    // Shift 0 splits CR from LF across the boundary, and shift -2 puts the three-octet euro sign
    // at kBlock - 1 to kBlock + 1. Shift -1 starts it exactly on the boundary, and shift 1 moves
    // the whole line break into the next block.
    for (const qsizetype shift : {-2, -1, 0, 1}) {
        QByteArray utf8 = kBom + QByteArray(kBlock - 3 + shift - 1, 'a');
        utf8 += "\r\n\xE2\x82\xAC;b\r\n";
        const QStringList rows = Load(utf8, 2);
        ASSERT_EQ(rows.size(), 2) << shift;
        EXPECT_EQ(rows[1], u"€|b"_qs) << shift;
    }
    // The surrogate pair starts at offset kBlock - 2 + shift. Shift 0 splits its two units across
    // the boundary, shift -2 ends it exactly at the boundary, and shift 2 starts it in the next
    // block. The 'a' count kBlock - 4 + shift is even in each case, so the code units stay
    // aligned.
    for (const qsizetype shift : {-2, 0, 2}) {
        QByteArray utf16("\xFF\xFE");
        utf16 += QByteArray(kBlock - 2 + shift - 2, 'a'); // "愀..." pairs, then a surrogate pair
        utf16 += QByteArray("\x3D\xD8\x00\xDE\x0A\x00", 6);
        const QStringList rows = Load(utf16, 1);
        ASSERT_EQ(rows.size(), 1) << shift;
        // One column and one line, so the row must end in U+1F600 decoded whole across the
        // boundary.
        EXPECT_TRUE(rows[0].endsWith(u"\U0001F600"_qs)) << shift;
    }
}

TEST_F(LogFileTest, BatchesHandOnEveryRowOnceAndStopWhenAsked)
{
    // Five rows with CR LF, LF and lone CR breaks, and no break after the last row.
    const QByteArray log = kBom + "a;1\r\nb;2\nc;3\r\nd;4\re;5";
    for (const qsizetype batch : {1, 2, 5, 9}) {
        QBuffer buffer;
        buffer.setData(log);
        buffer.open(QIODevice::ReadOnly);
        QStringList rows;
        int calls = 0;
        // Each callback gets between one and batch rows, and together, in order, they must match
        // what ReadLog gives.
        EXPECT_TRUE(ReadLogBatches(buffer, u';', 2, false, batch, [&](const TLogRows& part) {
            EXPECT_LE(part.Count(), batch);
            EXPECT_GT(part.Count(), 0);
            for (qsizetype r = 0; r < part.Count(); ++r)
                rows.append(part.Texts(r).join(u'|'));
            ++calls;
            return true;
        }));
        EXPECT_EQ(rows, Load(log, 2)) << batch;
        // The call count is 5 divided by batch, rounded up: 5, 3, 1 and 1 for batches 1, 2, 5 and
        // 9.
        EXPECT_EQ(calls, (5 + batch - 1) / batch) << batch;
    }
    QBuffer buffer;
    buffer.setData(log);
    buffer.open(QIODevice::ReadOnly);
    int calls = 0;
    // The callback returns true on the first call and false on the second, so reading stops after
    // two batches and ReadLogBatches reports false.
    EXPECT_FALSE(ReadLogBatches(buffer, u';', 2, false, 2, [&](const TLogRows&) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
}

TEST_F(LogFileTest, ManyLinesWithLoneCrReadInLinearTime)
{
    // There are 400000 lines, each ended by a lone CR, about 1.6 MB after the mark; only the row
    // count is checked.
    QByteArray bytes = kBom;
    for (int i = 0; i < 400000; ++i)
        bytes += "r;x\r";
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TLogRows rows;
    ASSERT_TRUE(ReadLog(buffer, u';', 2, false, rows));
    EXPECT_EQ(rows.Count(), 400000);
}

TEST_F(LogFileTest, BadBytesStillGiveRows)
{
    // UTF-16 cut in the middle of a character.
    EXPECT_EQ(Load(QByteArray("\xFF\xFE" "a\0;\0b\0\n", 9), 2), QStringList{u"a|b\uFFFD"_qs});
    // Malformed UTF-8 after the mark.
    EXPECT_EQ(Load(kBom + "\xC3;\xFF\xFE\r\n", 2), QStringList{u"\uFFFD|\uFFFD\uFFFD"_qs});

    // The fixed seed 7 gives the same garbage on every run.
    std::mt19937 random(7);
    // The four starts cover no mark, the UTF-8 mark, and both UTF-16 marks.
    for (const QByteArray& start : {QByteArray(), kBom, QByteArray("\xFF\xFE"), QByteArray("\xFE\xFF")}) {
        QByteArray garbage = start;
        for (int i = 0; i < 1 << 20; ++i)
            garbage.append(char(random() % 255 + 1)); // no NUL, so all of it is read
        QBuffer buffer(&garbage);
        buffer.open(QIODevice::ReadOnly);
        TLogRows rows;
        // Whatever the octets, reading must succeed with at least one row, and those rows must
        // write back out.
        ASSERT_TRUE(ReadLog(buffer, u';', 4, true, rows));
        EXPECT_GE(rows.Count(), 1);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        EXPECT_TRUE(WriteLog(out, u';', true, rows));
    }
}

TEST_F(LogFileTest, OneLineOfHundredMegabytes)
{
    // A 100 MiB line of 'x' with one delimiter at index 10; it is appended after the mark, and
    // clearing it frees the buffer before loading.
    QByteArray line(100 << 20, 'x');
    line[10] = ';';
    const QString path = Write(kBom);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(line);
        file.write("\r\n");
    }
    line.clear();
    TLogRows rows;
    ASSERT_EQ(LoadLog(path, u';', 2, false, rows), TLogLoad::Loaded);
    ASSERT_EQ(rows.Count(), 1);
    // Field 0 is the 10 octets before the delimiter; field 1 is the rest, 100 MiB minus those 10
    // and the delimiter.
    EXPECT_EQ(rows.Field(0, 0), QByteArray(10, 'x'));
    EXPECT_EQ(rows.Field(0, 1).size(), (100 << 20) - 11);
}

TEST_F(LogFileTest, FilesThatCannotBeRead)
{
    TLogRows rows;
    // A missing file and an empty path both count as Missing; a folder, an endless device and an
    // unreadable file count as Failed.
    EXPECT_EQ(LoadLog(Path("none.log"), u';', 4, false, rows), TLogLoad::Missing);
    EXPECT_EQ(LoadLog(QString(), u';', 4, false, rows), TLogLoad::Missing);
    EXPECT_EQ(LoadLog(m_dir.path(), u';', 4, false, rows), TLogLoad::Failed);
    EXPECT_EQ(LoadLog("/dev/zero", u';', 4, false, rows), TLogLoad::Failed);
    // Root reads files regardless of their permission bits, so this check only runs for other
    // users.
    if (geteuid() != 0) {
        const QString path = Write(kBom + "a\r\n");
        // Leaving only write permission for the owner makes the file unreadable.
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        EXPECT_EQ(LoadLog(path, u';', 4, false, rows), TLogLoad::Failed);
    }
}

TEST_F(LogFileTest, FailedSaveLeavesTheOldFile)
{
    TLogRows rows;
    rows.AppendTexts(QStringList{"a"}, 1);
    // Saving fails for a folder path, a missing parent folder, an empty path, and a path under a
    // plain file.
    EXPECT_FALSE(SaveLog(m_dir.path(), u';', false, rows));
    EXPECT_FALSE(SaveLog(Path("no/such/dir.log"), u';', false, rows));
    EXPECT_FALSE(SaveLog(QString(), u';', false, rows));
    Write("x", "plain");
    EXPECT_FALSE(SaveLog(Path("plain/sub.log"), u';', false, rows));
    // As above, root would ignore the permissions set here.
    if (geteuid() != 0) {
        const QString path = Write(kBom + "good\r\n", "good.log");
        QFile::setPermissions(path, QFileDevice::ReadOwner);
        // The file and its folder are both made read-only, with the folder kept searchable, so
        // neither the file nor a new file beside it can be written.
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_FALSE(SaveLog(path, u';', false, rows));
        // Write permission on the folder is given back before the check, which also lets
        // QTemporaryDir remove the folder afterwards.
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(Read(path), kBom + "good\r\n");
    }
}

TEST_F(LogFileTest, SaveCutShortByAFullDiskLeavesTheOldFile)
{
    const QString path = Write(kBom + "good\r\n", "good.log");
    TLogRows rows;
    // 1000 rows of about 60 octets each, far past the 4096-octet limit set below.
    for (int i = 0; i < 1000; ++i)
        rows.AppendTexts(QStringList{"10:15:02,114", "R", "setup(05)", "02 FF 03 08 01 05 05 04 03 80 90 A3"}, 4);

    // A file size limit stands in for a full disk; it holds for root as well.
    rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = SaveLog(path, u';', false, rows);
    // The old limit and handler are restored before the checks.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    // The earlier content survives whole.
    EXPECT_EQ(Read(path), kBom + "good\r\n");
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"good.log"}); // no temporary left
}

TEST_F(LogFileTest, WriterAppendsRowsAsTheyCome)
{
    TLogWriter writer;
    const QString path = Path("live.log");
    // Opening with only a path writes the mark, and each appended row is on disk at once, before
    // Close.
    ASSERT_TRUE(writer.Open(path));
    ASSERT_TRUE(writer.AppendRow(QStringList{"10:15:02,114", "R", "setup(05)", "02 FF 03 "}));
    EXPECT_EQ(Read(path), kBom + "10:15:02,114;R;setup(05);02 FF 03\r\n");
    writer.Close();
    // The fourth argument true opens the existing file for appending, so the first row stays.
    ASSERT_TRUE(writer.Open(path, u';', false, true));
    ASSERT_TRUE(writer.AppendRow(QStringList{"t", "T", "a;b", ""}));
    writer.Close();
    TLogRows rows;
    ASSERT_EQ(LoadLog(path, u';', 4, false, rows), TLogLoad::Loaded);
    ASSERT_EQ(rows.Count(), 2);
    // A delimiter inside a field survives the round trip through the writer.
    EXPECT_EQ(rows.Texts(1), (QStringList{"t", "T", "a;b", ""}));
    // After Close, the writer refuses rows until it is opened again.
    EXPECT_FALSE(writer.AppendRow(QStringList{"closed"}));
    EXPECT_FALSE(writer.Open(Path("no/dir.log")));

    // With the flag true, the given number -1 comes first, the leading space of " a" is trimmed,
    // and the trailing delimiter of "b;" is escaped.
    EXPECT_EQ(LogLine(QStringList{" a", "b;"}, u';', true, -1), "-1;a;b\xC3\xBE\r\n");
}

TEST_F(LogFileTest, WriterAppendsBelowALastLineWithoutLineBreak)
{
    // Appending adds CR LF only when the old text ends without a line break, and an LF ending is
    // kept as it is. An empty file gets the mark first, and a file holding only the mark gets no
    // second one.
    const struct {
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {kBom + "a;1", kBom + "a;1\r\nb;2\r\n"},
        {kBom + "a;1\r\n", kBom + "a;1\r\nb;2\r\n"},
        {kBom + "a;1\n", kBom + "a;1\nb;2\r\n"},
        {kBom, kBom + "b;2\r\n"},
        {{}, kBom + "b;2\r\n"},
    };
    for (const auto& c : cases) {
        const QString path = Write(c.before, "old.log");
        TLogWriter writer;
        ASSERT_TRUE(writer.Open(path, u';', false, true));
        ASSERT_TRUE(writer.AppendRow(QStringList{"b", "2"}));
        writer.Close();
        EXPECT_EQ(Read(path), c.after) << c.before.toStdString();
    }
    // A device is written to without being read first.
    TLogWriter writer;
    ASSERT_TRUE(writer.Open("/dev/null", u';', false, true));
    EXPECT_TRUE(writer.AppendRow(QStringList{"b"}));
}

namespace {

// The rows field is the count expected before the NUL, where -1 means one row per CR LF in the
// bytes.
struct TNulCase {
    const char* name;
    QByteArray bytes;
    qsizetype rows;
    qint64 ignored; // octets after the first NUL
};

// Encodes the text as UTF-16 after its mark, each code unit's two octets in the chosen order;
// mid(2) on the result drops the mark.
QByteArray Utf16(const QString& text, bool bigEndian)
{
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes.append(bigEndian ? high : low);
        bytes.append(bigEndian ? low : high);
    }
    return bytes;
}

// A file whose rows run past the first read block, with a NUL after them.
QByteArray LongLogWithNul()
{
    QByteArray bytes = kBom;
    // Whole rows are added until the text reaches 5 MiB, so the NUL lies past the first 4 MiB
    // block, with 1000 'x' octets after it.
    while (bytes.size() < (qsizetype(5) << 20))
        bytes += "12:00:00,000;T;setup(05);00 81 00 00 08 01 05 05 04 03 80 90 A3\r\n";
    return bytes + '\0' + QByteArray(1000, 'x');
}

// "Utf8" ignores the 10 octets of "b;R;n;02\r\n". A NUL inside a row still leaves the row's start
// as a second row and ignores "n;02\r\n". In UTF-16 the NUL is a whole zero code unit, and the 6
// ignored octets are "b\r\n" without its mark.
const TNulCase kNulCases[] = {
    {"NoNul", kBom + "a;T;m;01\r\nb;R;n;02\r\n", 2, 0},
    {"Utf8", kBom + "a;T;m;01\r\n" + '\0' + "b;R;n;02\r\n", 1, 10},
    {"Utf8NulLast", kBom + "a;T;m;01\r\n" + '\0', 1, 0},
    {"Utf8NulInARow", kBom + "a;T;m;01\r\nb;R;" + '\0' + "n;02\r\n", 2, 6},
    {"Ansi", QByteArray("a;T;m\xE4;01\r\n") + '\0' + "xyz", 1, 3},
    {"Utf16Le", Utf16(QStringLiteral("a;T;m;01\r\n"), false) + QByteArray(2, '\0') + Utf16(QStringLiteral("b\r\n"), false).mid(2), 1, 6},
    {"Utf16Be", Utf16(QStringLiteral("a;T;m;01\r\n"), true) + QByteArray(2, '\0') + Utf16(QStringLiteral("b\r\n"), true).mid(2), 1, 6},
    // A zero high octet next to a zero low octet of two units is no NUL.
    {"Utf16ZerosAcrossUnits", Utf16(QStringLiteral("a;T;m;01"), false) + QByteArray("\x00\x01\x01\x00", 4), 1, 0},
    {"PastTheFirstBlock", LongLogWithNul(), -1, 1000}, // every row before the NUL
};

class NulRule : public ::testing::TestWithParam<TNulCase> {};

// A file is counted by its size, a pipe by reading it to its end.
TEST_P(NulRule, RowsEndAtTheFirstNulAndTheRestIsCounted)
{
    const TNulCase& test = GetParam();
    // For the long case, the expected count is the number of CR LF in the bytes; the 'x' tail
    // after the NUL has none.
    const qsizetype expected = test.rows >= 0 ? test.rows : test.bytes.count("\r\n");
    {
        QBuffer file;
        file.setData(test.bytes);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        TLogRows rows;
        // Starting at -1 makes a call that never sets the count fail the check.
        qint64 ignored = -1;
        ASSERT_TRUE(ReadLog(file, u';', 4, false, rows, &ignored));
        EXPECT_EQ(rows.Count(), expected) << "file";
        EXPECT_EQ(ignored, test.ignored) << "file";
    }
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The pipe is fed from its own thread because its buffer holds far less than the 5 MiB case,
    // so writing first on this thread would block before anything reads. Closing the write end
    // gives the reader its end of data.
    std::thread writer([&] {
        for (qsizetype at = 0; at < test.bytes.size();) {
            const ssize_t n = ::write(fds[1], test.bytes.constData() + at, size_t(test.bytes.size() - at));
            if (n <= 0)
                break;
            at += n;
        }
        ::close(fds[1]);
    });
    QFile pipe;
    // AutoCloseHandle makes QFile close the read end when the QFile goes.
    ASSERT_TRUE(pipe.open(fds[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    TLogRows rows;
    qint64 ignored = -1;
    EXPECT_TRUE(ReadLog(pipe, u';', 4, false, rows, &ignored));
    // The writer is joined only after ReadLog has drained the pipe, so it cannot stay blocked on a
    // full buffer.
    writer.join();
    EXPECT_EQ(rows.Count(), expected) << "pipe";
    EXPECT_EQ(ignored, test.ignored) << "pipe";
}

// Each instance is named after its table row's name.
INSTANTIATE_TEST_SUITE_P(Table, NulRule, ::testing::ValuesIn(kNulCases),
                         [](const ::testing::TestParamInfo<TNulCase>& row) { return std::string(row.param.name); });

TEST_F(LogFileTest, LoadLogCountsWhatFollowsTheNul)
{
    TLogRows rows;
    qint64 ignored = -1;
    // Three octets, "abc", follow the NUL in a file on disk.
    ASSERT_EQ(LoadLog(Write(kBom + "a;T;m;01\r\n" + '\0' + "abc"), u';', 4, false, rows, &ignored), TLogLoad::Loaded);
    EXPECT_EQ(rows.Count(), 1);
    EXPECT_EQ(ignored, 3);
    // NulNote words the ignored count as a sentence.
    EXPECT_EQ(NulNote(ignored), QStringLiteral("ends at a NUL: the 3 octets after it were ignored"));
}

} // namespace
