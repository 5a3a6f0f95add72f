/*
 * Appends one expert finding to a frame's field set as five fields: a marker, the severity as a
 * number, and the group, key and text as octets pointing into the caller's strings.
 */
#include "ExpertFields.h"

#include "FieldTable.h"

#include <algorithm>

namespace {

void AddText(TFrameFields& fields, TFieldId id, std::string_view text)
{
    TField field;
    field.id = id;
    field.data = reinterpret_cast<const uint8_t*>(text.data());
    // Texts longer than 65535 octets are cut to fit the 16-bit size.
    field.size = uint16_t(std::min<size_t>(text.size(), 0xFFFF));
    fields.Add(field);
}

} // namespace

void AddExpertFields(TFrameFields& fields, uint8_t severity, std::string_view group, std::string_view key,
                     std::string_view text)
{
    TField field;
    field.id = FieldKey("expert");
    fields.Add(field);
    field.id = FieldKey("expert.severity");
    field.number = severity;
    fields.Add(field);
    AddText(fields, FieldKey("expert.group"), group);
    AddText(fields, FieldKey("expert.key"), key);
    AddText(fields, FieldKey("expert.text"), text);
}
