/*
 * Tallies statistics over a caller-chosen list of stored rows. Each row's data column is parsed to
 * octets and its fields collected, which gives the message name counted by direction. The same
 * fields and octets go to an analyzer whose sinks count call outcomes and layer-2 findings. The
 * rows' texts are also copied into a private TLogRows, and a fresh call index over it supplies
 * clearing causes and duration classes. Csv then writes every counter as a semicolon-separated
 * line.
 */
#include "TraceStatistics.h"

#include "Analyzer.h"
#include "CallIndex.h"
#include "FieldTable.h"
#include "FrameDecoder.h"
#include "FrameFields.h"
#include "LogRows.h"
#include "TraceLine.h"


namespace {

constexpr int kTimeColumn = 0;
constexpr int kDirectionColumn = 1;
constexpr int kDataColumn = 3;

// Quotes only when the text holds a semicolon or a double quote, doubling each inner quote, so a"b
// becomes "a""b".
QByteArray CsvField(const QString& text)
{
    if (!text.contains(u';') && !text.contains(u'"'))
        return text.toUtf8();
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return '"' + quoted.toUtf8() + '"';
}

} // namespace

const std::vector<int>& TTraceStatistics::DurationLimits()
{
    // Four upper ends in seconds give five classes, the last open-ended.
    static const std::vector<int> limits = {10, 60, 300, 1800};
    return limits;
}

// Index 0 gives "0–10 s", index 2 gives "60–300 s", and index 4 (past the limits) gives "over 1800
// s".
QString TTraceStatistics::DurationClassName(size_t index)
{
    const auto& limits = DurationLimits();
    if (index >= limits.size())
        return QStringLiteral("over %1 s").arg(limits.back());
    const int from = index == 0 ? 0 : limits[index - 1];
    return QStringLiteral("%1\u2013%2 s").arg(from).arg(limits[index]);
}

QByteArray TTraceStatistics::Csv() const
{
    QByteArray csv = "section;name;sent;received;count\r\n";
    const auto line = [&csv](const char* section, const QString& name, const QString& sent, const QString& received,
                             qint64 count) {
        // Only the name can hold free text, so only it goes through CsvField; sent and received
        // are numbers or empty.
        csv += QByteArray(section) + ';' + CsvField(name) + ';' + sent.toUtf8() + ';' + received.toUtf8() + ';'
             + QByteArray::number(count) + "\r\n";
    };
    line("rows", QStringLiteral("rows"), {}, {}, Rows);
    // Each message line also carries the sum, so Sent 3 and Received 2 become
    // "message;name;3;2;5".
    for (const auto& [name, count] : Messages)
        line("message", name, QString::number(count.Sent), QString::number(count.Received),
             count.Sent + count.Received);
    line("calls", QStringLiteral("calls"), {}, {}, Calls);
    line("calls", QStringLiteral("answered"), {}, {}, Answered);
    line("calls", QStringLiteral("failed"), {}, {}, Failed);
    line("calls", QStringLiteral("unanswered"), {}, {}, Unanswered);
    for (const auto& [cause, count] : Causes)
        line("cause", cause, {}, {}, count);
    // Durations is only sized by ComputeStatistics, so a default-built TTraceStatistics writes no
    // duration lines.
    for (size_t i = 0; i < Durations.size(); ++i)
        line("duration", DurationClassName(i), {}, {}, Durations[i]);
    line("layer2", QStringLiteral("retransmissions"), {}, {}, Retransmissions);
    line("layer2", QStringLiteral("REJ"), {}, {}, Rejects);
    line("layer2", QStringLiteral("FRMR"), {}, {}, FrameRejects);
    line("layer2", QStringLiteral("link resets"), {}, {}, LinkResets);
    return csv;
}

TTraceStatistics ComputeStatistics(const TLogRows& rows, const std::vector<qsizetype>& which)
{
    TTraceStatistics stats;
    // One class more than the limits, for calls longer than the last limit.
    stats.Durations.assign(TTraceStatistics::DurationLimits().size() + 1, 0);
    TAnalyzer analyzer;
    // Each verdict lands in exactly one of the three outcome counters, so they always add up to
    // Calls.
    analyzer.SetCallSink([&stats](const TCallVerdict& call) {
        ++stats.Calls;
        if (call.answered)
            ++stats.Answered;
        else if (call.cleared && call.hasCause)
            ++stats.Failed;
        else
            ++stats.Unanswered;
    });
    analyzer.SetFindingSink([&stats](const TFinding& finding) {
        switch (finding.check) {
        case TCheck::Retransmission:
            ++stats.Retransmissions;
            break;
        case TCheck::Reject:
            ++stats.Rejects;
            break;
        case TCheck::FrameReject:
            ++stats.FrameRejects;
            break;
        // Both kinds of finding count as a link reset; checks not listed here are not counted.
        case TCheck::LinkResetWithCalls:
        case TCheck::DisconnectedModeInMultipleFrame:
            ++stats.LinkResets;
            break;
        default:
            break;
        }
    });
    // Calls by the window's own index, over the same rows, for causes and
    // durations as the Calls panel shows them.
    TLogRows chosen;
    static TFrameFields fields; // large; the statistics run on the main thread
    for (const qsizetype row : which) {
        // Row numbers outside the stored rows are skipped and not counted in Rows.
        if (row < 0 || row >= rows.Count())
            continue;
        ++stats.Rows;
        // The copy keeps only the chosen rows, in the order given, for the call index built after
        // the loop.
        chosen.AppendTexts(rows.Texts(row), 4);
        const QByteArray octets = ParseDataColumn(rows.Field(row, kDataColumn));
        const QByteArrayView direction = rows.Field(row, kDirectionColumn);
        const QByteArrayView time = rows.Field(row, kTimeColumn);
        const auto* frame = reinterpret_cast<const uint8_t*>(octets.constData());
        CollectFields(frame, uint32_t(octets.size()), fields);
        const TField* type = FindField(fields, FieldKey("q931.message_type"));
        // The top bit of the message type is cleared before the name lookup; frames with no
        // message type field count under "layer 2 only".
        const QString name = type != nullptr ? MessageTypeName(uint8_t(type->number & 0x7F))
                                             : QStringLiteral("layer 2 only");
        auto& count = stats.Messages[name];
        // A direction other than T or R still creates the message entry but counts in neither
        // column.
        if (direction == "T")
            ++count.Sent;
        else if (direction == "R")
            ++count.Received;
        TAnalysisRow row_;
        // The analyzer sees the 1-based stored row number, not the position in `which`; `octets`
        // and `time` must stay alive until Feed returns.
        row_.number = uint64_t(row) + 1;
        row_.time = std::string_view(time.data(), size_t(time.size()));
        row_.direction = direction.size() == 1 ? direction[0] : '\0';
        row_.octets = frame;
        row_.length = uint32_t(octets.size());
        analyzer.Feed(row_, fields);
    }
    // The sinks hold `stats` by reference, so Finish must run here, before `stats` is returned.
    analyzer.Finish();
    TCallIndex calls;
    calls.Update(chosen);
    const auto& limits = TTraceStatistics::DurationLimits();
    for (const TCall& call : calls.Calls()) {
        if (!call.Cause.isEmpty())
            ++stats.Causes[call.Cause];
        // A negative duration marks a call with no known length and is left out of every class.
        const int ms = call.DurationMs();
        if (ms < 0)
            continue;
        size_t index = 0;
        // For 45000 ms the scan stops at index 1 (10–60 s); exactly 60000 ms goes to index 2;
        // 2000000 ms passes every limit and lands at index 4.
        while (index < limits.size() && ms >= limits[index] * 1000)
            ++index;
        ++stats.Durations[index];
    }
    return stats;
}
