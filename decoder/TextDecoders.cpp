/*
 * Decodes the display, keypad, date/time and user-user elements into text. All but DecodeUserUser
 * start with a hex line. When given a tree, they add one node holding the text, with the whole
 * element attached as octets. The text itself is built only when it will be shown or returned.
 */
#include "TextDecoders.h"

#include "DecoderText.h"
#include "FieldAttach.h"
#include "HexLine.h"
#include "TextCodec.h"

QString DecodeDisplay(TDecodeTree* tree, TNodeId parent, const uint8_t* contents, uint32_t count)
{
    AddHexLine(tree, parent, contents, count);
    if (count == 0)
        return {};
    // Text is decoded only when ResultWanted says it is needed. The node is still added, perhaps
    // empty, so the field's octets stay attached.
    const QString text = ResultWanted(tree) ? DecodeText(contents, count) : QString();
    if (tree)
        AttachOctets(tree, tree->Add(parent, text), FieldKey("q931.display_information"), contents, count);
    return text;
}

QString DecodeKeypad(TDecodeTree* tree, TNodeId parent, const uint8_t* contents, uint32_t count)
{
    AddHexLine(tree, parent, contents, count);
    if (count == 0 || !tree)
        return {};
    // With fieldsOnly the node gets no text; the keypad digits are never returned.
    const TNodeId node = tree->Add(parent, tree->fieldsOnly ? QString() : DecodeText(contents, count));
    AttachOctets(tree, node, FieldKey("q931.keypad_facility"), contents, count);
    return {};
}

QString DecodeDateTime(TDecodeTree* tree, TNodeId parent, const uint8_t* contents, uint32_t count)
{
    AddHexLine(tree, parent, contents, count);
    // Needs year, month and day; with fewer octets only the hex line is added.
    if (count <= 2)
        return {};
    // Day, month and year, then as much of the time as is present.
    constexpr struct {
        uint32_t index;
        char16_t separator;
    } kFields[] = {{2, 0}, {1, u'.'}, {0, u'.'}, {3, u' '}, {4, u':'}, {5, u','}};
    QString text;
    if (ResultWanted(tree)) {
        // 17 characters is the full "DD.MM.YY HH:MM,SS".
        text.reserve(17);
        for (const auto& field : kFields) {
            // Stops at the first absent octet, so a missing minute also drops the second.
            if (field.index >= count)
                break;
            if (field.separator)
                text.append(QChar(field.separator));
            AppendDecimal(text, contents[field.index], 2);
        }
    }
    if (!tree)
        return text;
    const TNodeId node = tree->Add(parent, text);
    AttachOctets(tree, node, FieldKey("q931.date_time"), contents, count);
    static constexpr TFieldId kParts[] = {
        FieldKey("q931.date_time.year"), FieldKey("q931.date_time.month"),  FieldKey("q931.date_time.day"),
        FieldKey("q931.date_time.hour"), FieldKey("q931.date_time.minute"), FieldKey("q931.date_time.second"),
    };
    for (uint32_t i = 0; i < std::size(kParts) && i < count; ++i)
        AttachNumber(tree, node, kParts[i], contents[i], contents + i);
    return text;
}

// Only an element whose first octet is 0x04, with at least one more octet, yields text, decoded
// from the octets after it. The tree is not used.
QString DecodeUserUser(TDecodeTree*, TNodeId, const uint8_t* contents, uint32_t count)
{
    if (count > 1 && contents[0] == 0x04) // IA5 characters
        return DecodeText(contents + 1, count - 1);
    return {};
}
