/*
 * Suggests registry keys near a mistyped one. Keys that begin with the text score 0, and the rest
 * score their edit distance, kept only within the allowed count. A stable sort then keeps registry
 * order among equal scores, and the first `most` keys are returned.
 */
#include "FieldSuggest.h"

#include "Fields.h"

#include <algorithm>

namespace {

// Levenshtein distance kept in one row: row[j] is the distance from the first i characters of a to
// the first j of b. `diagonal` carries the previous row's row[j - 1]. "ab" against "ba" gives 2.
size_t EditDistance(std::string_view a, std::string_view b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

std::vector<std::string_view> ClosestFieldKeys(std::string_view text, size_t most)
{
    struct TScored {
        size_t score;
        std::string_view key;
    };
    // A third of the text's length in edits, at least two: "q931.cuase_value"
    // is a typo, "lapd.x" is no near miss of "q931.call_ref".
    const size_t allowed = std::max<size_t>(2, text.size() / 3);
    std::vector<TScored> scored;
    for (const TFieldDef& def : FieldRegistry()) {
        // A single character is not taken as a prefix, or "q" would rank every q931 key first.
        if (text.size() >= 2 && def.key.starts_with(text))
            scored.push_back({0, def.key});
        else if (const size_t d = EditDistance(text, def.key); d <= allowed)
            scored.push_back({d, def.key});
    }
    std::stable_sort(scored.begin(), scored.end(), [](const TScored& a, const TScored& b) { return a.score < b.score; });
    std::vector<std::string_view> keys;
    for (const TScored& s : scored) {
        // A `most` of 0 returns nothing.
        if (keys.size() == most)
            break;
        keys.push_back(s.key);
    }
    return keys;
}
