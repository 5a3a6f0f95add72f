/*
 * Splits filter text into tokens: quoted strings with their escapes decoded into `value`, words,
 * "..", brackets, commas and operators. Each token records its starting column and its text as a
 * view into the input, so the input must outlive the result. A successful lex ends with a token,
 * its kind left at its default, at the end column. On an error lexing stops, keeping the tokens so
 * far with the message and column set.
 */
#include "FilterLexer.h"

#include <array>

namespace {

// '.', ':' and '-' are word characters, so field keys, numbers and byte strings such as 01:02 or
// 01-02 come out as one word.
bool IsWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.'
           || c == ':' || c == '-';
}

int OctalDigit(char c)
{
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct TSimpleEscape {
    char written;
    char octet;
};
// Escapes that stand for one fixed octet; the hex and octal forms are handled before this table is
// searched.
constexpr TSimpleEscape kEscapes[] = {{'\\', '\\'}, {'"', '"'},  {'\'', '\''}, {'a', '\a'}, {'b', '\b'},
                                      {'f', '\f'},  {'n', '\n'}, {'r', '\r'},  {'t', '\t'}, {'v', '\v'}};

// Longest first, so "===" is not read as "==" and "=".
constexpr std::array<std::string_view, 13> kOperators = {"===", "!==", "==", "!=", "~=", "<=", ">=",
                                                         "&&",  "||",  "<",  ">",  "!",  "~"};

} // namespace

// Counts lead bytes only, skipping UTF-8 continuation bytes (10xxxxxx): in "é=", with é taking two
// bytes, offset 2 is column 2.
size_t ColumnOf(std::string_view text, size_t offset)
{
    size_t column = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++column;
    return column;
}

TLexResult LexFilter(std::string_view text)
{
    TLexResult result;
    // Returns a copy of the result with the error set, keeping the tokens already lexed.
    auto fail = [&](size_t offset, std::string message) {
        result.errorColumn = ColumnOf(text, offset);
        result.error = std::move(message) + " at column " + std::to_string(result.errorColumn);
        return result;
    };
    size_t i = 0;
    while (true) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
            ++i;
        TToken token;
        token.column = ColumnOf(text, i);
        if (i == text.size()) {
            result.tokens.push_back(token);
            return result;
        }
        const size_t start = i;
        const char c = text[i];
        // r" starts a raw string; an r not followed by a quote is read as a word.
        const bool raw = c == 'r' && i + 1 < text.size() && text[i + 1] == '"';
        if (c == '"' || raw) {
            i += raw ? 2 : 1;
            token.kind = TTokenKind::String;
            while (true) {
                if (i >= text.size())
                    return fail(start, "expected '\"' to end the string");
                const char s = text[i++];
                if (s == '"')
                    break;
                if (s != '\\') {
                    token.value += s;
                    continue;
                }
                if (i >= text.size())
                    return fail(start, "expected '\"' to end the string");
                const char e = text[i];
                if (raw) { // kept as written; \" does not end a raw string
                    token.value += '\\';
                    token.value += e;
                    ++i;
                    continue;
                }
                // \x takes one or two hex digits: \x4 is 0x04 and \x41 is 'A'. Without a hex digit
                // after it, x falls to the table below and is reported as unknown.
                if (e == 'x' && i + 1 < text.size() && HexDigit(text[i + 1]) >= 0) {
                    int v = HexDigit(text[i + 1]);
                    i += 2;
                    if (i < text.size() && HexDigit(text[i]) >= 0)
                        v = v * 16 + HexDigit(text[i++]);
                    token.value += char(v);
                    continue;
                }
                // Up to three octal digits: \101 is 'A'. Only three digits can pass 0xFF (\777 is
                // 511), so i - 4 then points at the backslash.
                if (OctalDigit(e) >= 0) {
                    int v = 0;
                    for (int n = 0; n < 3 && i < text.size() && OctalDigit(text[i]) >= 0; ++n)
                        v = v * 8 + OctalDigit(text[i++]);
                    if (v > 0xFF)
                        return fail(i - 4, "octal escape out of range in the string");
                    token.value += char(v);
                    continue;
                }
                bool known = false;
                for (const TSimpleEscape& escape : kEscapes)
                    if (escape.written == e) {
                        token.value += escape.octet;
                        known = true;
                    }
                if (!known)
                    return fail(i - 1, std::string("unknown escape '\\") + e + "' in the string");
                ++i;
            }
        } else if (c == '.' && i + 1 < text.size() && text[i + 1] == '.') {
            token.kind = TTokenKind::DotDot;
            i += 2;
        } else if (IsWordChar(c)) {
            token.kind = TTokenKind::Word;
            // A range's ".." ends a word: "15..16" is 15, .., 16.
            while (i < text.size() && IsWordChar(text[i]) && !(text[i] == '.' && i + 1 < text.size() && text[i + 1] == '.'))
                ++i;
        } else {
            constexpr std::pair<char, TTokenKind> kPunctuation[] = {{'(', TTokenKind::Open},
                                                                    {')', TTokenKind::Close},
                                                                    {'{', TTokenKind::SetOpen},
                                                                    {'}', TTokenKind::SetClose},
                                                                    {',', TTokenKind::Comma}};
            for (const auto& [p, kind] : kPunctuation)
                if (c == p) {
                    token.kind = kind;
                    ++i;
                }
            // Operators are tried only when no punctuation matched.
            if (i == start)
                for (const std::string_view op : kOperators)
                    if (text.substr(i).starts_with(op)) {
                        token.kind = TTokenKind::Operator;
                        i += op.size();
                        break;
                    }
            if (i == start) {
                // The whole character, so a message never splits UTF-8.
                size_t end = i + 1;
                while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
                    ++end;
                return fail(start, "unexpected character '" + std::string(text.substr(start, end - start)) + "'");
            }
        }
        // For a string, the token's text spans the raw input, quotes and escapes included, while
        // `value` holds the decoded octets.
        token.text = text.substr(start, i - start);
        result.tokens.push_back(std::move(token));
    }
}
