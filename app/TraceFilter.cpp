/*
 * Turns a trace filter into a per-row test and supports text search over rows. RowFilter checks a
 * row's direction, its call, a display-filter expression and free text, in that order, stopping at
 * the first failure. CallFilterExpression writes display-filter source that selects one call by
 * its call reference. RowMatches and FindShownRow search for text in a row's raw columns, its text
 * lines or its decoded frame, and FindShownRow wraps around the rows shown.
 */
#include "TraceFilter.h"

#include "CallIndex.h"
#include "DecodeTree.h"
#include "FrameDecoder.h"
#include "FrameFields.h"
#include "LogRows.h"
#include "RowExpression.h"
#include "RowFrames.h"
#include "TraceLine.h"

namespace {

constexpr int kDirectionColumn = 1;
constexpr int kMessageColumn = 2;
constexpr int kDataColumn = 3;

// A decode tree that keeps no node, only whether one held the text.
class TMatchTree final : public TDecodeTree {
public:
    // Keeps only whether any node's text matched. Node ids count up from 1, so the decoder still
    // gets a distinct id for each node.
    explicit TMatchTree(const TTextMatch& text) : m_text(text) {}
    void Clear() override { m_found = false; m_nodes = 0; }
    TNodeId AddChild(TNodeId, const QString& text) override
    {
        m_found = m_found || m_text.In(text);
        return ++m_nodes;
    }
    void Expand(TNodeId) override {}
    bool Found() const { return m_found; }

private:
    const TTextMatch& m_text;
    bool m_found = false;
    TNodeId m_nodes = 0;
};

} // namespace

std::function<bool(qsizetype row)> RowFilter(const TTraceFilter& filter, const TLogRows& rows, TCallIndex& calls,
                                             TRowFrames* frames, TRowFindings* findings)
{
    // An empty filter yields an empty function rather than one that accepts every row.
    if (filter.IsEmpty())
        return {};
    std::shared_ptr<TRowExpression> expression;
    if (filter.Expression)
        expression = std::make_shared<TRowExpression>(filter.Expression, rows, frames, findings);
    const bool needsCalls = filter.Layer3Only || filter.Call >= 0;
    const char direction = filter.Direction.isNull() ? 0 : char(filter.Direction.toLatin1());
    // rows and calls are captured by reference and must outlive the returned function.
    return [filter, direction, needsCalls, expression, &rows, &calls](qsizetype row) {
        if (direction != 0) {
            const QByteArrayView d = rows.Field(row, kDirectionColumn);
            if (d.size() != 1 || d[0] != direction)
                return false;
        }
        if (needsCalls) {
            // The call index is brought up to date lazily, only when a row past what it has sorted
            // is asked.
            if (row >= calls.SortedRows())
                calls.Update(rows);
            if (filter.Layer3Only && !calls.IsQ931(row))
                return false;
            if (filter.Call >= 0 && calls.CallOf(row) != filter.Call)
                return false;
        }
        if (expression && !expression->Matches(row))
            return false;
        // Free text is matched against the Message or Data column as stored, without decoding the
        // frame.
        return filter.Text.IsEmpty() || filter.Text.In(rows.Field(row, kMessageColumn))
            || filter.Text.In(rows.Field(row, kDataColumn));
    };
}

QString CallFilterExpression(const TCall& call, const TLogRows& rows, TRowFrames& frames)
{
    if (call.Rows.empty())
        return {};
    const qsizetype first = call.Rows.front();
    // The first row's octets may not be in the frame cache yet, so the cache is updated first.
    if (first >= frames.Count())
        frames.Update(rows);
    const auto octets = frames.Octets(first);
    const auto fields = std::make_unique<TFrameFields>();
    CollectFields(octets.data(), uint32_t(octets.size()), *fields);
    const TField* reference = FindField(*fields, FieldIdOf("q931.call_ref"));
    if (!reference)
        return {};
    // The value is either held apart or lies inside the frame at its offset. The bounds check
    // keeps a frame-relative value inside frameLength.
    const uint8_t* value = reference->data ? reference->data : fields->frame + reference->offset;
    const size_t size = reference->data ? reference->size : reference->length;
    if (!reference->data && reference->offset + size > fields->frameLength)
        return {};
    QString bytes;
    for (size_t i = 0; i < size; ++i)
        bytes += (i ? QStringLiteral(":") : QString()) + QStringLiteral("%1").arg(value[i], 2, 16, QLatin1Char('0'));
    if (bytes.isEmpty())
        return {};
    // The side that chose the value sends it with the flag clear.
    const QChar chooser = call.ChosenByUser ? u'T' : u'R';
    const QChar other = call.ChosenByUser ? u'R' : u'T';
    // trace.number is 1-based: a released call on stored rows 4 to 9 gives "in {5..10}", and an
    // open one starting at row 4 gives ">= 5".
    const QString numbers = call.Released ? QStringLiteral("in {%1..%2}").arg(first + 1).arg(call.Rows.back() + 1)
                                          : QStringLiteral(">= %1").arg(first + 1);
    return QStringLiteral("(q931.call_ref == %1 && (trace.direction == \"%2\" && q931.call_ref_flag == 0"
                          " || trace.direction == \"%3\" && q931.call_ref_flag == 1) && trace.number %4)")
        .arg(bytes, chooser, other, numbers);
}

bool RowMatches(const TLogRows& rows, qsizetype row, const TTextMatch& text)
{
    const QByteArrayView data = rows.Field(row, kDataColumn);
    if (text.In(rows.Field(row, kMessageColumn)) || text.In(data))
        return true;
    // Text rows are searched line by line, while frame rows are decoded and each node's text is
    // tried.
    if (!IsFrameRow(rows.Field(row, 0), rows.Field(row, kDirectionColumn), data)) {
        for (const QString& line : TextRowLines(rows.Texts(row)))
            if (text.In(line))
                return true;
        return false;
    }
    const QByteArray octets = ParseDataColumn(data);
    TMatchTree tree(text);
    DecodeFrame(&tree, reinterpret_cast<const uint8_t*>(octets.constData()), uint32_t(octets.size()));
    return tree.Found();
}

qsizetype FindShownRow(const TLogRows& rows, qsizetype shown, const std::function<qsizetype(qsizetype)>& storedRow,
                       qsizetype from, bool backwards, const TTextMatch& text)
{
    if (shown <= 0 || text.IsEmpty())
        return -1;
    // With shown = 5 and no valid start, a forward search begins at 4 so step 1 lands on row 0,
    // and a backward search begins at 0 so step 1 lands on row 4.
    if (from < 0 || from >= shown)
        from = backwards ? 0 : shown - 1; // the first step lands on the first (last) row
    // Every shown row is tried once, with the starting row last. The result is the shown index,
    // not the stored row.
    for (qsizetype step = 1; step <= shown; ++step) {
        const qsizetype at = backwards ? (from - step % shown + shown) % shown : (from + step) % shown;
        const qsizetype row = storedRow(at);
        // A shown index that maps to a negative stored row is skipped.
        if (row >= 0 && RowMatches(rows, row, text))
            return at;
    }
    return -1;
}
