/*
 * Runtime lookups over the compile-time field table: the whole registry as a span, a linear search
 * from key to id (the index is the id, kNoField when absent), and a key's value names, empty when
 * the key has none.
 */
#include "FieldTable.h"

#include <algorithm>

std::span<const TFieldDef> FieldRegistry()
{
    return fieldtable::kFields;
}

TFieldId FieldIdOf(std::string_view key)
{
    const auto* begin = std::begin(fieldtable::kFields);
    const auto* end = std::end(fieldtable::kFields);
    const auto* it = std::find_if(begin, end, [&](const TFieldDef& f) { return f.key == key; });
    return it == end ? kNoField : TFieldId(it - begin);
}

std::span<const std::string_view> FieldValueNames(std::string_view key)
{
    for (const fieldtable::TValueNames& entry : fieldtable::kValueNames)
        if (entry.key == key)
            return entry.names;
    return {};
}
