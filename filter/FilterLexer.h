#pragma once
// Splits a filter expression into tokens. A word is anything the analyser
// leaves unquoted: field names, numbers, byte strings, keywords; the parser
// decides what a word is by where it stands.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class TTokenKind : unsigned char {
    End,
    Word,     // q931.cause_value, 16, 0x10, 08:01:05, and, contains, ...
    String,   // "..." or r"...", with its escapes resolved in `value`
    Operator, // == != === !== ~= < > <= >= && || ! ~
    Open,     // (
    Close,    // )
    SetOpen,  // {
    SetClose, // }
    Comma,
    DotDot, // .. between the ends of a range in a set
};

struct TToken {
    TTokenKind kind = TTokenKind::End;
    std::string_view text; // as written (a string with its quotes)
    std::string value;     // a string's octets
    size_t column = 0;     // of its first character, from 1
};

struct TLexResult {
    std::vector<TToken> tokens; // ends with an End token; on an error, those before it
    std::string error;          // empty when the text was tokenised
    size_t errorColumn = 0;
};

TLexResult LexFilter(std::string_view text);

// The column (from 1, in characters) of a byte offset into UTF-8 text.
size_t ColumnOf(std::string_view text, size_t offset);
