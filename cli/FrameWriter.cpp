/*
 * Writes one frame as output bytes in the form chosen at construction, starting each time from
 * FrameSummary. The tree and JSON forms also run DecodeFrame into the one TOutputTree, which
 * writes the tree. For JSON, AppendFields then groups the fields gathered in that tree by key. The
 * helpers in the anonymous namespace all append to the caller's TByteBuffer.
 */
#include "FrameWriter.h"

#include "FieldText.h"
#include "FrameDecoder.h"
#include "Utf8Text.h"

#include <cstdio>

namespace {

// The row's columns on one line, separated by TAB.
void AppendRow(TByteBuffer& out, std::span<const QByteArrayView> row)
{
    for (size_t i = 0; i < row.size(); ++i) {
        if (i > 0)
            out.Append('\t');
        AppendColumn(out, row[i]);
    }
}

// JSON names of the first columns of a trace row.
constexpr const char* kRowMembers[] = {"\"time\": ", ", \"direction\": ", ", \"message\": "};

void AppendNumber(TByteBuffer& out, uint64_t value)
{
    char digits[24];
    // snprintf returns the digit count; 24 bytes hold the 20 digits of the largest uint64_t plus
    // the terminator.
    const int n = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
    out.Append(digits, size_t(n));
}

// One value as JSON: numbers as numbers, booleans and protocols as true or
// false, strings as text, byte strings as "08:01:05".
void AppendFieldValue(TByteBuffer& out, const TField& field)
{
    static constexpr char kHex[] = "0123456789abcdef";
    switch (FieldDef(field.id).type) {
    // A protocol field is written as true whatever its number holds: being present is its value.
    case TFieldType::Protocol:
        out.AppendLiteral("true");
        break;
    case TFieldType::Boolean:
        if (field.number)
            out.AppendLiteral("true");
        else
            out.AppendLiteral("false");
        break;
    case TFieldType::Unsigned:
        AppendNumber(out, field.number);
        break;
    case TFieldType::Signed:
        // The value is stored unsigned. A negative one is written as a minus sign and its
        // magnitude, which is negated in unsigned arithmetic, so INT64_MIN still gives
        // 9223372036854775808.
        if (int64_t(field.number) < 0) {
            out.Append('-');
            AppendNumber(out, uint64_t(0) - field.number);
        } else {
            AppendNumber(out, field.number);
        }
        break;
    case TFieldType::String:
        AppendJsonString(out, FieldText(field));
        break;
    case TFieldType::Bytes:
        out.Append('"');
        // Each octet becomes two lower-case hex digits, high nibble first, joined by colons: 0xAB,
        // 0x0C gives "ab:0c", and size 0 gives "".
        for (uint16_t i = 0; i < field.size; ++i) {
            if (i > 0)
                out.Append(':');
            out.Append(kHex[field.data[i] >> 4]);
            out.Append(kHex[field.data[i] & 0x0F]);
        }
        out.Append('"');
        break;
    }
}

// "fields": each key once, in the order of its first value; a key with
// several values gives them as an array, in frame order.
void AppendFields(TByteBuffer& out, std::span<const TField> fields)
{
    out.AppendLiteral("{");
    bool first = true;
    for (size_t i = 0; i < fields.size(); ++i) {
        const TFieldId id = fields[i].id;
        bool seen = false;
        size_t count = 0;
        // This one pass both checks whether the id came before i and counts its occurrences,
        // stopping once it is seen. For ids A, B, A: at i=0, A counts 2 and becomes an array; at
        // i=2, A is seen and skipped.
        for (size_t j = 0; j < fields.size() && !seen; ++j) {
            seen = j < i && fields[j].id == id;
            count += fields[j].id == id;
        }
        if (seen)
            continue;
        if (!first)
            out.AppendLiteral(", ");
        first = false;
        const std::string_view key = FieldDef(id).key;
        out.Append('"');
        out.Append(key.data(), key.size());
        out.AppendLiteral("\": ");
        // Only a key with two or more values is bracketed; a single value stands alone.
        if (count > 1)
            out.Append('[');
        bool firstValue = true;
        for (size_t j = i; j < fields.size(); ++j) {
            if (fields[j].id != id)
                continue;
            if (!firstValue)
                out.AppendLiteral(", ");
            firstValue = false;
            AppendFieldValue(out, fields[j]);
        }
        if (count > 1)
            out.Append(']');
    }
    out.Append('}');
}

} // namespace

TFrameWriter::TFrameWriter(TDecodeForm form, bool layer2)
    : m_form(form), m_layer2(layer2),
      m_tree(form == TDecodeForm::Json ? TOutputTree::TForm::Json : TOutputTree::TForm::Lines)
{
}

void TFrameWriter::Frame(TByteBuffer& out, const uint8_t* frame, uint32_t length, std::span<const QByteArrayView> row,
                         uint64_t number)
{
    // m_layer2 goes to FrameSummary in every form, so it alone decides the summary's layer-2
    // detail.
    const QString summary = FrameSummary(frame, length, m_layer2);
    switch (m_form) {
    case TDecodeForm::Tree:
        out.Append('\n');
        if (!row.empty()) {
            AppendRow(out, row);
            out.Append('\n');
        }
        AppendOneLine(out, summary);
        out.Append('\n');
        // The tree writes into out between Begin and End while DecodeFrame walks the frame.
        m_tree.Begin(out);
        DecodeFrame(&m_tree, frame, length);
        m_tree.End();
        break;
    case TDecodeForm::Summary:
        if (!row.empty()) {
            AppendRow(out, row);
            out.Append('\t');
        }
        AppendOneLine(out, summary);
        out.Append('\n');
        break;
    case TDecodeForm::Json:
        out.Append('{');
        // Number 0 stands for none, so the member is left out rather than written as 0.
        if (number != 0) {
            out.AppendLiteral("\"number\": ");
            AppendNumber(out, number);
            out.AppendLiteral(", ");
        }
        if (!row.empty()) {
            // Only the first three columns become members. A row with fewer gives the missing ones
            // as empty strings, and a fourth column is not written in JSON.
            for (size_t i = 0; i < std::size(kRowMembers); ++i) {
                out.Append(kRowMembers[i], std::strlen(kRowMembers[i]));
                AppendJsonString(out, i < row.size() ? row[i] : QByteArrayView());
            }
            out.AppendLiteral(", ");
        }
        out.AppendLiteral("\"summary\": ");
        AppendJsonString(out, summary);
        out.AppendLiteral(", \"tree\": ");
        m_tree.Begin(out);
        DecodeFrame(&m_tree, frame, length);
        m_tree.End();
        out.AppendLiteral(", \"fields\": ");
        AppendFields(out, m_tree.Fields());
        out.AppendLiteral("}\n");
        break;
    }
}

void TFrameWriter::NotAFrame(TByteBuffer& out, QStringView text)
{
    // Only JSON reports the line, so that the output keeps one line per input; the other forms
    // skip it silently.
    if (m_form != TDecodeForm::Json)
        return;
    out.AppendLiteral("{\"error\": \"not a frame of hex digit pairs\", \"input\": ");
    AppendJsonString(out, text);
    out.AppendLiteral("}\n");
}

void TFrameWriter::TooLong(TByteBuffer& out, QStringView start)
{
    if (m_form != TDecodeForm::Json)
        return;
    // start is only the line's beginning; the appended "..." marks the quoted input as cut.
    out.AppendLiteral("{\"error\": \"a frame longer than 4096 octets\", \"input\": ");
    QString quoted = start.toString();
    quoted += QStringLiteral("...");
    AppendJsonString(out, quoted);
    out.AppendLiteral("}\n");
}
