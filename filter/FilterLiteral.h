#pragma once
// A value written in a filter, converted to the type of the field it is
// compared with, as the analyser reads it: integers in decimal, hex (0x10) or
// octal (020); booleans as 0/1 or True/False; strings quoted, or a bare word
// taken as written; byte strings as 08:01:05, 08-01-05, 08.01.05 or 080105,
// or a quoted string's octets.

#include "FilterLexer.h"
#include "FilterProgram.h"

#include <string>

// Fills `literal`, appending octets to the program's pool; returns an error
// (without its column) or an empty string.
std::string ConvertLiteral(const TFieldDef& field, const TToken& token, TTest test, std::string_view testText,
                           TFilterProgram& program, TLiteral& literal);

// The words for a field's type in messages ("unsigned integer").
std::string_view TypeName(TFieldType type);
