/*
 * Prints the decoder's field registry as tab-separated lines of key, type name and label, such as
 * "key<TAB>unsigned<TAB>label". FieldList builds the whole text, and RunFields writes it to
 * standard output in one fwrite. RunFields returns 1 when not every byte is written.
 */
#include "FieldsCommand.h"

#include "CommandOptions.h"
#include "Fields.h"

#include <cstdio>

namespace {

constexpr const char* kTypeNames[] = {"protocol", "unsigned", "signed", "boolean", "string", "bytes"};
// Ties the name table's length to TFieldType up to Bytes, since the type's value indexes the table
// directly in FieldList.
static_assert(std::size(kTypeNames) == size_t(TFieldType::Bytes) + 1);

constexpr TCommandSyntax kSyntax = {
    "fields",
    "Usage: vessik-cli fields\n"
    "\n"
    "Lists every field the decoder names, one per line: key, type (protocol,\n"
    "unsigned, signed, boolean, string, bytes) and label, separated by tabs.\n"
    "Display filters (-Y) and --json output use these keys.\n",
    0,
    {},
    "",
};

void Append(QByteArray& out, std::string_view text)
{
    out.append(text.data(), qsizetype(text.size()));
}

} // namespace

QByteArray FieldList()
{
    QByteArray out;
    for (const TFieldDef& def : FieldRegistry()) {
        Append(out, def.key);
        out.append('\t');
        out.append(kTypeNames[size_t(def.type)]);
        out.append('\t');
        Append(out, def.label);
        out.append('\n');
    }
    return out;
}

int RunFields(const QStringList& args)
{
    int status = 0;
    if (!ParseOptions(kSyntax, args, status))
        return status;
    const QByteArray list = FieldList();
    return std::fwrite(list.constData(), 1, size_t(list.size()), stdout) == size_t(list.size()) ? 0 : 1;
}
