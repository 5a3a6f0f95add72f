// Display-filter expressions over stored rows: the frame cache, the row's own
// fields and the frame's, and the expression that stands for a call.

#include "CallIndex.h"
#include "DisplayFilter.h"
#include "LogRows.h"
#include "RowFrames.h"
#include "TraceFilter.h"

#include <gtest/gtest.h>

namespace {

// Tests the display-filter path over stored rows: TRowFrames turns each row's Data column into
// octets, RowFilter pairs a compiled TDisplayFilter with the rows, the call index and either a
// shared frame cache or one of its own, and CallFilterExpression turns a call into an expression.
// Add appends the four texts time, direction, message and data. Frames are read lazily: fields of
// the row itself need no octets, while q931 and lapd fields make the cache read the rows,
// including rows appended after the filter was built. A kept filter must also follow rows that
// were cleared and refilled.
void Add(TLogRows& rows, const QString& time, const QString& direction, const QString& message, const QString& data)
{
    rows.AppendTexts(QStringList{time, direction, message, data}, 4);
}

std::vector<uint8_t> Octets(const TRowFrames& frames, qsizetype row)
{
    // Copied into a vector so googletest can compare and print the octets.
    const auto octets = frames.Octets(row);
    return {octets.begin(), octets.end()};
}

TEST(RowFramesTest, ReadsEachRowOnceAndStartsOverWhenTheRowsWent)
{
    TLogRows rows;
    Add(rows, "10:00:00,000", "T", "setup(05)", "00 01 00 00 08 01 05 05 ");
    Add(rows, "10:00:00,100", "R", "x", "SIP/2.0 200 OK");       // a text row
    Add(rows, "10:00:00,200", "R", "x", "02 zz 03");              // a bad pair is skipped
    Add(rows, "10:00:00,300", "R", "x", "");                      // an empty frame
    TRowFrames frames;
    // Before Update nothing has been read, so no row counts as a frame.
    EXPECT_FALSE(frames.IsFrame(0)); // not read yet
    frames.Update(rows);
    // Every row gets an entry, text rows included.
    ASSERT_EQ(frames.Count(), 4);
    EXPECT_EQ(Octets(frames, 0), (std::vector<uint8_t>{0x00, 0x01, 0x00, 0x00, 0x08, 0x01, 0x05, 0x05}));
    EXPECT_FALSE(frames.IsFrame(1));
    EXPECT_TRUE(Octets(frames, 1).empty());
    // "zz" is dropped, leaving 02 03.
    EXPECT_EQ(Octets(frames, 2), (std::vector<uint8_t>{0x02, 0x03}));
    // An empty Data column still counts as a frame of zero octets, unlike the text row.
    EXPECT_TRUE(frames.IsFrame(3));
    EXPECT_TRUE(Octets(frames, 3).empty());
    // Rows past the end and negative rows both give no octets.
    EXPECT_TRUE(Octets(frames, 4).empty());
    EXPECT_TRUE(Octets(frames, -1).empty());

    // A longer frame than any can be keeps its first 256 octets.
    QString longest;
    // 300 two-digit pairs (i % 256 in hex), cut to 256 octets by the frame cache.
    for (int i = 0; i < 300; ++i)
        longest += QStringLiteral("%1 ").arg(i % 256, 2, 16, QLatin1Char('0'));
    Add(rows, "10:00:00,400", "T", "x", longest);
    frames.Update(rows);
    EXPECT_EQ(frames.Octets(4).size(), 256u);

    // After Clear and Update the count falls to 1, so row 0 is read afresh rather than kept from
    // the old rows.
    rows.Clear();
    Add(rows, "11:00:00,000", "R", "x", "02 FF 03 ");
    frames.Update(rows);
    ASSERT_EQ(frames.Count(), 1);
    EXPECT_EQ(Octets(frames, 0), (std::vector<uint8_t>{0x02, 0xFF, 0x03}));
}

class ExpressionRowsTest : public testing::Test {
protected:
    void SetUp() override
    {
        Add(rows, "10:00:00,000", "T", "setup(05)", "00 01 00 00 08 01 05 05 ");
        Add(rows, "10:00:00,100", "R", "alerting(05)", "02 01 00 00 08 01 85 01 ");
        Add(rows, "10:00:00,200", "R", "TEI management(00)", "FE FF 03 0F 7C 5A 01 FF ");
        Add(rows, "10:00:00,300", "x", "text", "SIP/2.0 200 OK");
        Add(rows, "10:00:00,400", "T", "disconnect(05)", "00 01 02 02 08 01 05 45 ");
    }

    QList<qsizetype> Shown(const char* expression)
    {
        TTraceFilter filter;
        auto compiled = std::make_shared<TDisplayFilter>(TDisplayFilter::Compile(expression));
        EXPECT_TRUE(compiled->IsValid()) << compiled->Error();
        filter.Expression = std::move(compiled);
        // Passing &frames lets the test see how many rows the filter made the cache read.
        const auto accept = RowFilter(filter, rows, calls, &frames);
        QList<qsizetype> result;
        for (qsizetype row = 0; row < rows.Count(); ++row)
            if (accept(row))
                result << row;
        return result;
    }

    TLogRows rows;
    TCallIndex calls;
    TRowFrames frames;
};

TEST_F(ExpressionRowsTest, RowFieldsAndFrameFields)
{
    EXPECT_EQ(Shown("trace.direction == \"R\""), (QList<qsizetype>{1, 2}));
    // A direction test alone reads no frame; the q931 test below reads all five rows.
    EXPECT_EQ(frames.Count(), 0); // the row's own fields need no frame
    // trace.number is one-based: numbers 2, 4 and 5 are rows 1, 3 and 4.
    EXPECT_EQ(Shown("trace.number in {2, 4..5}"), (QList<qsizetype>{1, 3, 4}));
    // ",[12]00$" matches times ending in ,100 and ,200.
    EXPECT_EQ(Shown("trace.time matches \",[12]00$\""), (QList<qsizetype>{1, 2}));
    // Row 2 is TEI management (lapd without q931) and row 3 is text, so only rows 0, 1 and 4 carry
    // Q.931.
    EXPECT_EQ(Shown("q931"), (QList<qsizetype>{0, 1, 4}));
    EXPECT_EQ(frames.Count(), 5);
    EXPECT_EQ(Shown("lapd && !q931"), (QList<qsizetype>{2}));
    // && binds tighter than ||: row 4 has type 0x45, and row 2 is received without Q.931.
    EXPECT_EQ(Shown("q931.message_type == 0x45 || trace.direction == \"R\" && !q931"), (QList<qsizetype>{2, 4}));
    // Both rows 0 and 1 carry reference 05, but only row 1's octet 0x85 sets the flag.
    EXPECT_EQ(Shown("q931.call_ref == 05 && q931.call_ref_flag == 1"), (QList<qsizetype>{1}));

    // Rows that arrive later are read as they are filtered.
    Add(rows, "10:00:00,500", "R", "release(05)", "02 01 02 04 08 01 85 4D ");
    EXPECT_EQ(Shown("q931.message_type == 0x4d"), (QList<qsizetype>{5}));
}

TEST_F(ExpressionRowsTest, WithoutACacheTheFilterKeepsItsOwn)
{
    TTraceFilter filter;
    filter.Expression = std::make_shared<TDisplayFilter>(TDisplayFilter::Compile("q931 && trace.direction == \"T\""));
    // Without a cache pointer the filter reads frames on its own; the result must match the cached
    // path.
    const auto accept = RowFilter(filter, rows, calls);
    QList<qsizetype> result;
    for (qsizetype row = 0; row < rows.Count(); ++row)
        if (accept(row))
            result << row;
    EXPECT_EQ(result, (QList<qsizetype>{0, 4}));
    // A text search and an expression together: both must pass.
    filter.Text = TTextMatch(QStringLiteral("disconnect"));
    // Row 0 passes the expression but its message "setup" fails the text search.
    EXPECT_FALSE(RowFilter(filter, rows, calls)(0));
    EXPECT_TRUE(RowFilter(filter, rows, calls)(4));
}

TEST_F(ExpressionRowsTest, AFilterKeptWhileTheRowsAreClearedAnswersForTheNewRows)
{
    TTraceFilter filter;
    filter.Expression = std::make_shared<TDisplayFilter>(TDisplayFilter::Compile("q931.message_type == 0x45"));
    // The accept function is built before the rows are cleared and refilled below.
    const auto accept = RowFilter(filter, rows, calls, &frames);
    EXPECT_FALSE(accept(0));
    EXPECT_TRUE(accept(4));
    rows.Clear();
    frames.Clear();
    Add(rows, "11:00:00,000", "T", "disconnect(05)", "00 01 02 02 08 01 05 45 ");
    for (int i = 0; i < 4; ++i)
        Add(rows, "11:00:00,100", "R", "alerting(05)", "02 01 00 00 08 01 85 01 ");
    // Row 0 is now the DISCONNECT (type 0x45) and row 4 an ALERTING.
    EXPECT_TRUE(accept(0));
    EXPECT_FALSE(accept(4));
    EXPECT_FALSE(accept(5)); // beyond the rows
}

// Enough rows that the work is shared among threads, each with its own copy
// of a regular expression; every answer as one thread gives it.
TEST(ExpressionManyRowsTest, RowsSharedAmongThreadsGiveTheSameAnswers)
{
    TLogRows rows;
    // The seconds run row % 60 and the call reference octet row % 128 in hex, so each row's
    // expected answer follows from its number.
    for (int row = 0; row < 20000; ++row)
        Add(rows, QStringLiteral("10:00:%1,000").arg(row % 60, 2, 10, QLatin1Char('0')), row % 2 ? "R" : "T",
            "x", QStringLiteral("00 01 00 00 08 01 %1 05 ").arg(row % 128, 2, 16, QLatin1Char('0')));
    TCallIndex calls;
    TRowFrames frames;
    TTraceFilter filter;
    filter.Expression = std::make_shared<TDisplayFilter>(
        TDisplayFilter::Compile("q931.call_ref matches \"^[\\x00-\\x0f]$\" && trace.time matches \":0[0-4],\""));
    ASSERT_TRUE(filter.Expression->IsValid()) << filter.Expression->Error();
    const auto accept = RowFilter(filter, rows, calls, &frames);
    int shown = 0;
    for (qsizetype row = 0; row < rows.Count(); ++row) {
        const bool expected = row % 128 < 16 && row % 60 < 5;
        EXPECT_EQ(accept(row), expected) << row;
        shown += expected;
    }
    // Guards against a case where nothing matches, which would make the comparison empty.
    EXPECT_GT(shown, 0);
}

TEST_F(ExpressionRowsTest, ACallStandsAsTheExpressionOfItsReferenceSideAndRows)
{
    // The SETUP, ALERTING and DISCONNECT on reference 05 form the only call.
    calls.Update(rows);
    ASSERT_EQ(calls.Calls().size(), 1u);
    const QString open = CallFilterExpression(calls.Calls()[0], rows, frames);
    // The direction and the flag are paired so the same reference value from the other side does
    // not match; an open call is bounded only below.
    EXPECT_EQ(open, "(q931.call_ref == 05 && (trace.direction == \"T\" && q931.call_ref_flag == 0"
                    " || trace.direction == \"R\" && q931.call_ref_flag == 1) && trace.number >= 1)");
    // Row 2 has no call reference and row 3 is text, so neither matches.
    EXPECT_EQ(Shown(open.toUtf8().constData()), (QList<qsizetype>{0, 1, 4}));

    // The network's call on the same value, released: its own rows only.
    Add(rows, "10:00:01,000", "R", "setup(05)", "02 01 04 04 08 01 05 05 ");
    Add(rows, "10:00:01,100", "T", "release complete(05)", "00 01 04 06 08 01 85 5A ");
    Add(rows, "10:00:01,200", "R", "setup(05)", "02 01 06 06 08 01 05 05 ");
    calls.Update(rows);
    const int call = calls.CallOf(5);
    ASSERT_GE(call, 0);
    ASSERT_TRUE(calls.Calls()[size_t(call)].Released);
    const QString released = CallFilterExpression(calls.Calls()[size_t(call)], rows, frames);
    // A released call is bounded by its rows: numbers 6..7 are rows 5 and 6, so the later SETUP in
    // row 7 stays out.
    EXPECT_TRUE(released.endsWith("trace.number in {6..7})")) << released.toStdString();
    EXPECT_EQ(Shown(released.toUtf8().constData()), (QList<qsizetype>{5, 6}));

    // A row of no call reference stands for no call.
    TCall none;
    // Row 2 (TEI management) carries no call reference, so it yields no expression, just as a
    // default call does.
    none.Rows = {2};
    EXPECT_TRUE(CallFilterExpression(none, rows, frames).isEmpty());
    EXPECT_TRUE(CallFilterExpression(TCall{}, rows, frames).isEmpty());
}

} // namespace
