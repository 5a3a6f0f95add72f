/*
 * Writes the check command's findings, call verdicts and summary into a byte buffer, either as
 * TAB-separated lines or as one JSON object per line. Every public function appends one whole
 * line, line break included. The JSON writers share AppendPlaceJson and AppendTimeJson, so a
 * finding and a call render their place and time alike, and both forms of a call take their text
 * from Verdict. Numbers go out as unsigned decimals through std::to_string, while time and free
 * text pass through AppendColumn or AppendJsonString.
 */
#include "CheckFormat.h"

#include "Utf8Text.h"

#include <string>

namespace {

void Append(TByteBuffer& out, std::string_view text)
{
    out.Append(text.data(), text.size());
}

void AppendNumber(TByteBuffer& out, uint64_t value)
{
    Append(out, std::to_string(value));
}

QByteArrayView View(std::string_view text)
{
    return QByteArrayView(text.data(), qsizetype(text.size()));
}

// No default branch: each listed kind returns after closing its own object, and a kind outside
// these three writes nothing.
void AppendPlaceJson(TByteBuffer& out, const TFindingPlace& place)
{
    switch (place.kind) {
    case TFindingPlace::TKind::None:
        out.AppendLiteral("null");
        return;
    case TFindingPlace::TKind::Link:
        out.AppendLiteral("{\"tei\": ");
        AppendNumber(out, place.tei);
        out.Append('}');
        return;
    case TFindingPlace::TKind::Call:
        out.AppendLiteral("{\"call_ref\": ");
        AppendNumber(out, place.callReference);
        out.AppendLiteral(", \"flag\": ");
        AppendNumber(out, place.flag);
        out.AppendLiteral(", \"tei\": ");
        AppendNumber(out, place.tei);
        out.Append('}');
        return;
    }
}

// An empty time means unknown and becomes JSON null, not an empty string.
void AppendTimeJson(TByteBuffer& out, std::string_view time)
{
    if (time.empty())
        out.AppendLiteral("null");
    else
        AppendJsonString(out, View(time));
}

// "failed" means cleared without an answer, so an answered call reads "answered" whether cleared
// or not. For example, a call neither answered nor cleared, with no cause and no finding, reads
// "not answered, not cleared".
std::string Verdict(const TCallVerdict& call)
{
    std::string verdict = call.answered ? "answered" : call.cleared ? "failed" : "not answered";
    if (!call.cleared)
        verdict += ", not cleared";
    if (call.hasCause)
        verdict += ", cause " + std::to_string(call.cause) + " (" + std::string(CauseClassText(call.causeClass)) + ")";
    // Findings below warning leave the verdict as it is; from warning up, the worst severity's
    // name and key are appended.
    if (call.hasFinding && call.worst >= TSeverity::Warning)
        verdict += ", " + std::string(SeverityName(call.worst)) + " " + call.worstKey;
    return verdict;
}

} // namespace

void AppendFindingLine(TByteBuffer& out, const TFinding& finding)
{
    AppendNumber(out, finding.row);
    out.Append('\t');
    // "-" stands in for a missing time, so every line keeps five TAB-separated columns.
    if (finding.time.empty())
        out.Append('-');
    else
        AppendColumn(out, View(finding.time));
    out.Append('\t');
    // Severity name and key are appended unescaped; only time and text go through AppendColumn.
    Append(out, SeverityName(finding.Severity()));
    out.Append('\t');
    Append(out, finding.Key());
    out.Append('\t');
    AppendColumn(out, View(finding.text));
    out.Append('\n');
}

void AppendFindingJson(TByteBuffer& out, const TFinding& finding)
{
    out.AppendLiteral("{\"number\": ");
    AppendNumber(out, finding.row);
    out.AppendLiteral(", \"time\": ");
    AppendTimeJson(out, finding.time);
    out.AppendLiteral(", \"severity\": \"");
    Append(out, SeverityName(finding.Severity()));
    out.AppendLiteral("\", \"group\": \"");
    Append(out, GroupName(finding.Group()));
    out.AppendLiteral("\", \"key\": \"");
    Append(out, finding.Key());
    out.AppendLiteral("\", \"text\": ");
    AppendJsonString(out, View(finding.text));
    out.AppendLiteral(", \"call\": ");
    AppendPlaceJson(out, finding.place);
    out.AppendLiteral("}\n");
}

void AppendCallLine(TByteBuffer& out, const TCallVerdict& call)
{
    // The call is listed under its firstRow, with the time in the second column as in a finding
    // line.
    AppendNumber(out, call.firstRow);
    out.Append('\t');
    if (call.time.empty())
        out.Append('-');
    else
        AppendColumn(out, View(call.time));
    out.Append('\t');
    Append(out, call.incoming ? "incoming" : "outgoing");
    out.AppendLiteral("\tcall ");
    AppendNumber(out, call.place.callReference);
    out.Append('/');
    AppendNumber(out, call.place.flag);
    out.AppendLiteral(" TEI ");
    AppendNumber(out, call.place.tei);
    out.Append('\t');
    Append(out, Verdict(call));
    out.Append('\n');
}

void AppendCallJson(TByteBuffer& out, const TCallVerdict& call)
{
    out.AppendLiteral("{\"number\": ");
    AppendNumber(out, call.firstRow);
    out.AppendLiteral(", \"time\": ");
    AppendTimeJson(out, call.time);
    out.AppendLiteral(", \"call\": ");
    AppendPlaceJson(out, call.place);
    // Booleans and directions are written as whole literal fragments, so they need no escaping.
    Append(out, call.incoming ? ", \"direction\": \"incoming\"" : ", \"direction\": \"outgoing\"");
    Append(out, call.answered ? ", \"answered\": true" : ", \"answered\": false");
    Append(out, call.cleared ? ", \"cleared\": true" : ", \"cleared\": false");
    out.AppendLiteral(", \"cause\": ");
    // Without hasCause the cause is null, so a cause of 0 stays distinct from no cause.
    if (call.hasCause)
        AppendNumber(out, call.cause);
    else
        out.AppendLiteral("null");
    out.AppendLiteral(", \"verdict\": ");
    // The verdict embeds the worst finding's key, so it is escaped like the other free text.
    AppendJsonString(out, QByteArrayView(Verdict(call)));
    out.AppendLiteral("}\n");
}

void AppendSummaryLines(TByteBuffer& out, const TAnalysisSummary& summary)
{
    out.AppendLiteral("rows: ");
    AppendNumber(out, summary.rows);
    out.AppendLiteral("\ncalls: ");
    AppendNumber(out, summary.calls);
    out.AppendLiteral(", answered: ");
    AppendNumber(out, summary.answered);
    out.AppendLiteral("\nfailed calls:");
    // any records whether a class was written: it decides the comma before the next one and, when
    // every class is 0, the single " 0" after the colon.
    bool any = false;
    for (int i = 0; i < kCauseClasses; ++i) {
        if (summary.failed[size_t(i)] == 0)
            continue;
        if (any)
            out.Append(',');
        out.Append(' ');
        Append(out, CauseClassName(TCauseClass(i)));
        out.Append(' ');
        AppendNumber(out, summary.failed[size_t(i)]);
        any = true;
    }
    if (!any)
        out.AppendLiteral(" 0");
    out.AppendLiteral("\nfindings:");
    // All four severity counts are written, zeros included, unlike the failed classes above. The
    // first follows the colon with a blank, and the others follow ", ".
    for (int i = 0; i < 4; ++i) {
        out.Append(i == 0 ? ' ' : ',');
        if (i > 0)
            out.Append(' ');
        Append(out, SeverityName(TSeverity(i)));
        out.Append(' ');
        AppendNumber(out, summary.findings[size_t(i)]);
    }
    out.Append('\n');
}

void AppendSummaryJson(TByteBuffer& out, const TAnalysisSummary& summary)
{
    out.AppendLiteral("{\"summary\": {\"rows\": ");
    AppendNumber(out, summary.rows);
    out.AppendLiteral(", \"calls\": ");
    AppendNumber(out, summary.calls);
    out.AppendLiteral(", \"answered\": ");
    AppendNumber(out, summary.answered);
    out.AppendLiteral(", \"failed\": {");
    // Every cause class appears, zeros included, so the JSON keys stay the same from run to run.
    for (int i = 0; i < kCauseClasses; ++i) {
        if (i > 0)
            out.AppendLiteral(", ");
        out.Append('"');
        Append(out, CauseClassName(TCauseClass(i)));
        out.AppendLiteral("\": ");
        AppendNumber(out, summary.failed[size_t(i)]);
    }
    out.AppendLiteral("}, \"findings\": {");
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            out.AppendLiteral(", ");
        out.Append('"');
        Append(out, SeverityName(TSeverity(i)));
        out.AppendLiteral("\": ");
        AppendNumber(out, summary.findings[size_t(i)]);
    }
    // Closes "findings", "summary" and the outer object, then ends the line.
    out.AppendLiteral("}}}\n");
}
