/*
 * Sorts a list of stored row numbers in place by one column. SortRowsByField and SortRowsByText
 * first read each row's key once into (key, row) pairs, then hand them to SortByKeys, which
 * stable-sorts the pairs and writes the rows back into order. SortRowsBy instead calls the given
 * comparison on row numbers at every comparison.
 */
#include "RowOrder.h"

#include "LogRows.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

// Descending swaps the arguments of less rather than reversing the sorted result, so equal keys
// keep their stored order either way. keyed holds one pair per entry of order, and order is
// overwritten slot by slot.
template <typename TKey, typename TLess>
void SortByKeys(std::vector<std::pair<TKey, int>>& keyed, bool descending, TLess less, std::vector<int>& order)
{
    if (descending)
        std::stable_sort(keyed.begin(), keyed.end(),
                         [&](const auto& a, const auto& b) { return less(b.first, a.first); });
    else
        std::stable_sort(keyed.begin(), keyed.end(),
                         [&](const auto& a, const auto& b) { return less(a.first, b.first); });
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = keyed[i].second;
}

struct TTextKey {
    QString Text;
    double Number = 0;
    bool IsNumber = false;
};

// Example: "9" and "10" both parse, so 9 < 10 decides; "9" sorts before "abc"; "abc" and "abd"
// compare as text.
bool TextLess(const TTextKey& a, const TTextKey& b)
{
    if (a.IsNumber && b.IsNumber)
        return a.Number < b.Number;
    if (a.IsNumber != b.IsNumber)
        return a.IsNumber; // numbers before words
    return a.Text < b.Text;
}

} // namespace

void SortRowsByField(const TLogRows& rows, int field, bool descending, std::vector<int>& order)
{
    std::vector<std::pair<std::string_view, int>> keyed;
    keyed.reserve(order.size());
    for (int row : order) {
        const QByteArrayView text = rows.Field(row, field);
        // The string_view points into the rows' own bytes, so they must stay put until the sort
        // ends.
        keyed.emplace_back(std::string_view(text.data(), size_t(text.size())), row);
    }
    SortByKeys(keyed, descending, std::less<std::string_view>(), order);
}

void SortRowsByText(const std::function<QString(qsizetype row)>& text, bool descending, std::vector<int>& order)
{
    std::vector<std::pair<TTextKey, int>> keyed;
    keyed.reserve(order.size());
    for (int row : order) {
        TTextKey key;
        key.Text = text(row);
        key.Number = key.Text.toDouble(&key.IsNumber);
        keyed.emplace_back(std::move(key), row);
    }
    SortByKeys(keyed, descending, TextLess, order);
}

void SortRowsBy(const std::function<bool(qsizetype a, qsizetype b)>& less, bool descending, std::vector<int>& order)
{
    if (descending)
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return less(b, a); });
    else
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return less(a, b); });
}
