#pragma once
// A regular expression of a filter (PCRE2, 8-bit, octets as they are), compiled
// once with its match data made up front, so a match does not allocate.
// Matching is bounded: a pattern that backtracks without end fails instead.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TFilterRegex {
public:
    // Compiles the pattern; on failure returns null and sets error to PCRE2's
    // reason with the offset of the fault within the pattern.
    static std::unique_ptr<TFilterRegex> Compile(std::string_view pattern, std::string& error);
    ~TFilterRegex();
    TFilterRegex(const TFilterRegex&) = delete;
    TFilterRegex& operator=(const TFilterRegex&) = delete;

    bool Search(const uint8_t* data, size_t size) const;

private:
    TFilterRegex() = default;
    struct TParts;
    std::unique_ptr<TParts> m_parts;
};
