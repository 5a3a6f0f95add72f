/*
 * Wraps a PCRE2 pattern compiled for 8-bit code units with UTF and UCP refused, so the pattern
 * works on single octets. Compile builds the code, tries JIT, and makes the match data and a match
 * context with the match and depth limits once. Search reuses these on every call, and the
 * destructor frees all three.
 */
#include "FilterRegex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace {
// Enough for any sane pattern on a frame's few hundred octets; a pathological
// one gives up instead of hanging the window.
constexpr uint32_t kMatchLimit = 100000;
constexpr uint32_t kDepthLimit = 1000;
} // namespace

struct TFilterRegex::TParts {
    pcre2_code* code = nullptr;
    pcre2_match_data* matchData = nullptr;
    pcre2_match_context* context = nullptr;
    bool jit = false;
};

std::unique_ptr<TFilterRegex> TFilterRegex::Compile(std::string_view pattern, std::string& error)
{
    int code = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                         PCRE2_NEVER_UTF | PCRE2_NEVER_UCP, &code, &offset, nullptr);
    if (!compiled) {
        PCRE2_UCHAR message[256];
        // The message is written into the buffer and cut to fit 256 code units.
        pcre2_get_error_message(code, message, sizeof message);
        error = std::string(reinterpret_cast<const char*>(message)) + " (at offset " + std::to_string(offset)
                + " of the pattern)";
        return nullptr;
    }
    std::unique_ptr<TFilterRegex> regex(new TFilterRegex);
    regex->m_parts = std::make_unique<TParts>();
    TParts& parts = *regex->m_parts;
    parts.code = compiled;
    // A failed JIT compile is not an error; Search then uses the interpreter.
    parts.jit = pcre2_jit_compile(compiled, PCRE2_JIT_COMPLETE) == 0;
    parts.matchData = pcre2_match_data_create_from_pattern(compiled, nullptr);
    parts.context = pcre2_match_context_create(nullptr);
    // Destroying `regex` on this return frees the compiled code and whichever of the two was made.
    if (!parts.matchData || !parts.context) {
        error = "out of memory for the regular expression";
        return nullptr;
    }
    pcre2_set_match_limit(parts.context, kMatchLimit);
    pcre2_set_depth_limit(parts.context, kDepthLimit);
    return regex;
}

TFilterRegex::~TFilterRegex()
{
    if (!m_parts)
        return;
    pcre2_match_context_free(m_parts->context);
    pcre2_match_data_free(m_parts->matchData);
    pcre2_code_free(m_parts->code);
}

bool TFilterRegex::Search(const uint8_t* data, size_t size) const
{
    static const uint8_t kEmpty = 0;
    // A null data pointer is swapped for a valid address, so PCRE2 never receives null as the
    // subject.
    const PCRE2_SPTR subject = data ? data : &kEmpty;
    const int rc = m_parts->jit ? pcre2_jit_match(m_parts->code, subject, size, 0, 0, m_parts->matchData, m_parts->context)
                                : pcre2_match(m_parts->code, subject, size, 0, 0, m_parts->matchData, m_parts->context);
    // Negative codes cover both no match and hitting the match or depth limit, so a runaway
    // pattern reads as not matching.
    return rc >= 0;
}
