#pragma once
// Display filters in the common packet analyser's syntax, over a frame's
// named fields:
//
//   q931                                    the frame has that layer
//   q931.cause_value                        the field is present
//   q931.cause_value == 16                  == != < > <= >= (eq ne lt gt le ge),
//                                           === (all equal), !== and ~= (any differs)
//   q931.called_party_number.digits contains "12"
//   q931.called_party_number.digits matches "^0?30"    (a PCRE2 regular expression)
//   q931.cause_value in {16, 17, 31..34}
//   q931.call_ref == 01:02                  byte strings (also 01-02, 01.02, 0102)
//   lapd.sapi == 0 && !(q931 || lapd.tei == 127)       && || ! and or not, ( )
//
// A field seen more than once in a frame: ==, <, >, <=, >=, contains, matches,
// in and !== hold when any of its values does; != and === when all do. A
// comparison with an absent field is false.
//
// The expression is compiled once; Matches() then runs per frame without
// touching the heap. A compiled filter keeps scratch space for its regular
// expressions, so one filter is used by one thread at a time.

#include "Fields.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TFilterProgram;

class TDisplayFilter {
public:
    TDisplayFilter();
    ~TDisplayFilter();
    TDisplayFilter(TDisplayFilter&&) noexcept;
    TDisplayFilter& operator=(TDisplayFilter&&) noexcept;

    // Compiles UTF-8 text. Empty text (or only blanks) is a valid filter
    // that passes every frame.
    static TDisplayFilter Compile(std::string_view text);

    bool IsValid() const { return m_error.empty(); }
    bool IsEmpty() const;
    // Why the text is not a filter, naming the column (counted from 1 in
    // characters) and what was expected there.
    const std::string& Error() const { return m_error; }
    size_t ErrorColumn() const { return m_errorColumn; }

    // Whether the frame passes. A filter that did not compile filters
    // nothing: every frame passes.
    bool Matches(const TFrameFields& fields) const;

    // The answer from part of a frame's fields: those whose keys begin with
    // `known` (the rest not collected yet); nothing when it depends on the
    // rest. Lets a caller skip decoding a frame whose row fields decide.
    std::optional<bool> MatchesKnowing(const TFrameFields& fields, std::string_view known) const;

    // The text it was compiled from: another thread compiles its own copy.
    const std::string& Source() const { return m_source; }

    // The fields the expression reads, each once.
    const std::vector<TFieldId>& Fields() const { return m_fields; }

private:
    std::unique_ptr<TFilterProgram> m_program;
    std::vector<TFieldId> m_fields;
    std::string m_source;
    std::string m_error;
    size_t m_errorColumn = 0;
};

// Whether text is meant as a filter expression rather than as words to search
// for: it names a known field or protocol, or a name under a known protocol
// ("q931.caus" is a mistyped field, shown as a bad expression, not searched
// for). Text that is not one stays a plain text search.
bool LooksLikeFilterExpression(std::string_view text);
