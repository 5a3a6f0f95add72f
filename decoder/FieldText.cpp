#include "FieldText.h"

#include "CauseDecoder.h"
#include "FieldTable.h"
#include "Prefixes.h"
#include "TextCodec.h"

QString FieldText(const TField& field)
{
    if (field.id == kNoField || FieldDef(field.id).type != TFieldType::String || !field.data)
        return {};
    return DecodeText(field.data, field.size);
}

QString PartyNumberText(const TFrameFields& fields, const TField& digits)
{
    // The element's number type comes before its digits, after any earlier
    // element's: the nearest one before them is its own.
    uint64_t type = 0;
    for (const TField* f = fields.values.data(); f < &digits && f < fields.values.data() + fields.count; ++f)
        if (f->id == FieldKey("q931.number_type"))
            type = f->number;
    const QString text = FieldText(digits);
    const QString prefix = type == 1 ? InternationalPrefix() : type == 2 ? NationalPrefix() : QString();
    return prefix.isEmpty() ? text : prefix + text;
}

QString CauseValueText(const TFrameFields& fields, const TField& cause)
{
    // The text goes by the whole octet, extension bit included.
    if (cause.id != FieldKey("q931.cause_value") || !fields.frame || cause.offset >= fields.frameLength)
        return {};
    return CauseText(fields.frame[cause.offset]);
}
