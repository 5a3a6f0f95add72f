#pragma once
// Sorting the rows of the trace list by a column, stably, so that rows that
// compare equal keep their stored order (and a descending sort is not the
// ascending one turned round). Keys are read once per row, not once per
// comparison: a million rows sort in well under a second.

#include <QString>
#include <functional>
#include <vector>

class TLogRows;

// By a stored column's text (UTF-8 octets compare as the characters do).
void SortRowsByField(const TLogRows& rows, int field, bool descending, std::vector<int>& order);

// By a text made for each row; texts that both read as numbers compare as
// numbers, so 9 comes before 10.
void SortRowsByText(const std::function<QString(qsizetype row)>& text, bool descending, std::vector<int>& order);

// By a comparison of stored rows.
void SortRowsBy(const std::function<bool(qsizetype a, qsizetype b)>& less, bool descending, std::vector<int>& order);
