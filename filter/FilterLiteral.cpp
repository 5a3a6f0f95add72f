/*
 * Turns one value token of a filter into a TLiteral of its field's type, for the parser to store.
 * ConvertLiteral chooses the reading by the field's type. Numbers are first checked against the
 * field's value names, then read through ParseMagnitude or ParseSigned. Booleans come from a word
 * list or a number. Strings and byte strings are appended to the program's shared octet pool, and
 * the literal keeps their offset and length. Errors come back as text without a column, which the
 * caller adds; the helpers hold no state, so their calls may come in any order.
 */
#include "FilterLiteral.h"

#include <charconv>

namespace {

struct TTypeName {
    TFieldType type;
    std::string_view name;
};
// TypeName searches this table in order; a type it does not list reads as "value" in messages.
constexpr TTypeName kTypeNames[] = {
    {TFieldType::Protocol, "protocol"}, {TFieldType::Unsigned, "unsigned integer"},
    {TFieldType::Signed, "signed integer"}, {TFieldType::Boolean, "boolean"},
    {TFieldType::String, "string"}, {TFieldType::Bytes, "byte string"},
};

// Decimal, 0x hex or 0 octal, the whole word; false when it is none of them
// or does not fit in 64 bits.
bool ParseMagnitude(std::string_view word, uint64_t& value)
{
    // The prefix picks the base: '0x1f' is hex 1f = 31 and '017' is octal 17 = 15. A lone '0'
    // stays decimal because the octal branch needs more than one character, and '0x' alone falls
    // into the octal branch and fails on 'x'.
    int base = 10;
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        word.remove_prefix(2);
    } else if (word.size() > 1 && word[0] == '0') {
        base = 8;
        word.remove_prefix(1);
    }
    if (word.empty())
        return false;
    // Both checks matter: ec catches overflow past 2^64-1 and a word with no digits, and the end
    // check rejects trailing text such as '12abc'. Unsigned from_chars takes no sign, so '-5'
    // fails here.
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    return ec == std::errc() && end == word.data() + word.size();
}

bool ParseSigned(std::string_view word, uint64_t& value)
{
    const bool negative = word.starts_with('-');
    if (negative)
        word.remove_prefix(1);
    uint64_t magnitude = 0;
    if (!ParseMagnitude(word, magnitude))
        return false;
    // A negative magnitude may reach 2^63 so that INT64_MIN is accepted; a positive one stops at
    // 2^63-1.
    if (negative ? magnitude > uint64_t(INT64_MAX) + 1 : magnitude > uint64_t(INT64_MAX))
        return false;
    // Stored as two's complement: '-1' becomes 0xFFFFFFFFFFFFFFFF, which a signed reading turns
    // back into -1.
    value = negative ? uint64_t(0) - magnitude : magnitude;
    return true;
}

int Hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// 08:01:05 (or with '-' or '.'), each part one or two hex digits; or a run of
// hex digit pairs; or one or two digits alone.
bool ParseByteString(std::string_view word, std::string& octets)
{
    // The first of ':', '-' or '.' fixes the separator for the whole word, so '08:01-05' splits
    // only at ':' and its part '01-05' fails as too long.
    const size_t separator = word.find_first_of(":-.");
    if (separator == std::string_view::npos) {
        // A single hex digit is one octet ('a' gives 0a). Any longer word without separators needs
        // an even count of digits, so '0801' gives 08 01 and '080' is rejected.
        if (word.size() == 1 && Hex(word[0]) >= 0) {
            octets += char(Hex(word[0]));
            return true;
        }
        if (word.empty() || word.size() % 2 != 0)
            return false;
        for (size_t i = 0; i < word.size(); i += 2) {
            if (Hex(word[i]) < 0 || Hex(word[i + 1]) < 0)
                return false;
            octets += char(Hex(word[i]) * 16 + Hex(word[i + 1]));
        }
        return true;
    }
    const char sep = word[separator];
    while (true) {
        const size_t end = std::min(word.find(sep), word.size());
        const std::string_view part = word.substr(0, end);
        // An empty part, as in '08::01' or a trailing ':', fails, because the empty remainder is
        // read as one more part.
        if (part.empty() || part.size() > 2 || Hex(part[0]) < 0 || (part.size() == 2 && Hex(part[1]) < 0))
            return false;
        // A one-digit part is the octet itself: '8:1:5' gives 08 01 05.
        octets += char(part.size() == 1 ? Hex(part[0]) : Hex(part[0]) * 16 + Hex(part[1]));
        if (end == word.size())
            return true;
        word.remove_prefix(end + 1);
    }
}

bool IsOrdering(TTest test)
{
    return test == TTest::Lt || test == TTest::Gt || test == TTest::Le || test == TTest::Ge;
}

std::string Quoted(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

} // namespace

std::string_view TypeName(TFieldType type)
{
    for (const TTypeName& t : kTypeNames)
        if (t.type == type)
            return t.name;
    return "value";
}

std::string ConvertLiteral(const TFieldDef& field, const TToken& token, TTest test, std::string_view testText,
                           TFilterProgram& program, TLiteral& literal)
{
    // Reads as 'key' (type words) in messages.
    const std::string described = Quoted(field.key) + " (" + std::string(TypeName(field.type)) + ")";
    const bool isString = token.kind == TTokenKind::String;
    // The offset is taken before appending, so offset and size cover exactly the octets added.
    // Earlier literals keep valid offsets because the pool only grows here.
    auto octets = [&](std::string_view value) {
        literal.bytes = uint32_t(program.octets.size());
        literal.size = uint32_t(value.size());
        program.octets += value;
    };
    switch (field.type) {
    case TFieldType::Unsigned:
    case TFieldType::Signed: {
        // Named values are tried before numbers, against a quoted string's resolved value or a
        // bare word's text. The name's index becomes the number, so the third name gives 2.
        const std::span<const std::string_view> names = FieldValueNames(field.key);
        for (size_t i = 0; i < names.size(); ++i)
            if ((isString ? std::string_view(token.value) : token.text) == names[i]) {
                literal.number = i;
                return {};
            }
        if (isString)
            return "cannot compare " + described + " with the string " + std::string(token.text);
        // Unsigned takes no sign, while Signed accepts a leading '-' with the same bases, so
        // '-0x10' is -16 for a signed field.
        const bool ok = field.type == TFieldType::Unsigned ? ParseMagnitude(token.text, literal.number)
                                                           : ParseSigned(token.text, literal.number);
        if (!ok)
            return Quoted(token.text) + " is not a valid " + std::string(TypeName(field.type)) + " for "
                   + Quoted(field.key);
        return {};
    }
    case TFieldType::Boolean: {
        if (isString)
            return "cannot compare " + described + " with the string " + std::string(token.text);
        // Only these exact spellings count; 'tRue' goes on to the number reading and fails.
        constexpr std::pair<std::string_view, uint64_t> kWords[] = {
            {"True", 1}, {"TRUE", 1}, {"true", 1}, {"False", 0}, {"FALSE", 0}, {"false", 0}};
        for (const auto& [word, value] : kWords)
            if (token.text == word) {
                literal.number = value;
                return {};
            }
        uint64_t value = 0;
        if (!ParseMagnitude(token.text, value))
            return Quoted(token.text) + " is not a valid boolean for " + Quoted(field.key) + " (0, 1, True or False)";
        // Any other number is reduced to 0 or 1: '2' and '0x10' both give 1.
        literal.number = value != 0;
        return {};
    }
    case TFieldType::String: {
        if (isString) {
            octets(token.value);
            return {};
        }
        // A bare word is the string as written, as the analyser takes it;
        // but ordering a string against a number is a mistake, not a wish.
        uint64_t number = 0;
        // With '<' and the word 16 this is an error; with '==' the word 16 is kept as the two
        // octets '1' '6'.
        if (IsOrdering(test) && ParseSigned(token.text, number))
            return "cannot compare " + described + " with the number " + std::string(token.text) + " using "
                   + Quoted(testText);
        octets(token.text);
        return {};
    }
    case TFieldType::Bytes:
    case TFieldType::Protocol: {
        if (isString) {
            octets(token.value);
            return {};
        }
        std::string bytes;
        // A bare word must parse as a byte string here, so 'abc' fails on its odd length while
        // 'abcd' gives ab cd.
        if (!ParseByteString(token.text, bytes))
            return Quoted(token.text) + " is not a byte string (as 08:01:05) for " + Quoted(field.key);
        octets(bytes);
        return {};
    }
    }
    // Reached only for a field type that none of the cases above handles.
    return "cannot compare " + described;
}
