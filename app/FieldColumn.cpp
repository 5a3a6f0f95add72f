/*
 * Builds a custom column's text for one field id by scanning every field of the frame and
 * formatting each match by its definition's type and base. The matches are joined with commas in
 * frame order; for example, a hex-based field seen twice with 16 and 31 gives "0x10,0x1f".
 */
#include "FieldColumn.h"

#include "FieldText.h"

#include <QByteArray>
#include <QStringList>

namespace {

QString ValueText(const TField& field)
{
    const TFieldDef& def = FieldDef(field.id);
    switch (def.type) {
    case TFieldType::Protocol:
        return QString(QChar(u'\u2713'));
    case TFieldType::String:
        return FieldText(field);
    case TFieldType::Bytes:
        return field.data ? QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(field.data), field.size)
                                                    .toHex(' ')
                                                    .toUpper())
                          : QString();
    case TFieldType::Boolean:
        return field.number != 0 ? QStringLiteral("1") : QStringLiteral("0");
    case TFieldType::Signed:
        return QString::number(qint64(field.number));
    case TFieldType::Unsigned:
        break;
    }
    if (def.base == TFieldBase::Hex || def.base == TFieldBase::HexDec)
        return QStringLiteral("0x%1").arg(field.number, 2, 16, QLatin1Char('0'));
    return QString::number(field.number);
}

} // namespace

QString FieldColumnText(const TFrameFields& fields, TFieldId id)
{
    // No chosen field gives empty text without scanning the frame.
    if (id == kNoField)
        return {};
    QStringList values;
    for (const TField& field : fields.All())
        if (field.id == id)
            values << ValueText(field);
    return values.join(u',');
}
