#pragma once
// What the filter bar asks of a row, and the search through the rows shown.
// Both read the stored rows' UTF-8 texts and the call index directly, so a
// million rows take no text conversion.

#include "TextMatch.h"

#include <QChar>
#include <QString>
#include <functional>
#include <memory>

class TCallIndex;
class TDisplayFilter;
class TLogRows;
class TRowFindings;
class TRowFrames;
struct TCall;

struct TTraceFilter {
    TTextMatch Text;      // in Message or Data
    QChar Direction;      // 'T' or 'R'; null for both
    bool Layer3Only = false; // rows with a Q.931 message
    int Call = -1;        // index in the call index; -1 for every row
    // A display filter over each row's fields (trace.number, trace.direction,
    // trace.time, the frame's and its findings' expert.*); null for none.
    std::shared_ptr<const TDisplayFilter> Expression;

    bool IsEmpty() const
    {
        return Text.IsEmpty() && Direction.isNull() && !Layer3Only && Call < 0 && !Expression;
    }
};

// The test a row must pass, over rows that the call index sorts and the frame
// cache and the findings read as needed (without them, an expression keeps
// its own); empty for an empty filter. All must outlive the result.
std::function<bool(qsizetype row)> RowFilter(const TTraceFilter& filter, const TLogRows& rows, TCallIndex& calls,
                                             TRowFrames* frames = nullptr, TRowFindings* findings = nullptr);

// The expression that selects the rows of a call: its call reference as the
// fields carry it, from the side that chose it (the flag clear when that side
// sends), within its rows' numbers (open-ended while the call lasts). Empty
// when the call's first row has no call reference.
QString CallFilterExpression(const TCall& call, const TLogRows& rows, TRowFrames& frames);

// True when a row's Message or Data, or a node of its decode (layer-2 details
// included), holds the text; a text row's lines count as its decode.
bool RowMatches(const TLogRows& rows, qsizetype row, const TTextMatch& text);

// The next shown row after `from` (before it when backwards), wrapping round,
// that RowMatches; -1 when none does. `shown` is the number of rows shown and
// `storedRow` gives the stored row of a shown one. from = -1 starts at the top
// (or, backwards, at the bottom).
qsizetype FindShownRow(const TLogRows& rows, qsizetype shown, const std::function<qsizetype(qsizetype)>& storedRow,
                       qsizetype from, bool backwards, const TTextMatch& text);
