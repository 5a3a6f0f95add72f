#pragma once
// A display-filter expression over the stored rows: each row's own fields
// (trace.number, trace.direction, trace.time) and, when the expression reads
// them and the row's own fields do not decide, its frame's fields, decoded
// from the octets the frame cache keeps, and its findings' (expert.*). No
// row's text is built.
//
// Rows asked in ascending order (a filter run, rows arriving) are worked out
// a block ahead, the block split over the machine's cores, each with its own
// copy of the expression; a row asked out of order starts afresh, so rows
// cleared and filled again are never answered from before.

#include <QtGlobal>
#include <memory>
#include <vector>

class TDisplayFilter;
class TLogRows;
class TRowFindings;
class TRowFrames;

class TRowExpression {
public:
    // Rows, frames and findings must outlive it; without frames or findings
    // it keeps its own.
    TRowExpression(std::shared_ptr<const TDisplayFilter> filter, const TLogRows& rows, TRowFrames* frames,
                   TRowFindings* findings = nullptr);
    ~TRowExpression();
    TRowExpression(const TRowExpression&) = delete;
    TRowExpression& operator=(const TRowExpression&) = delete;

    bool Matches(qsizetype row);

private:
    struct TWorker;
    void Work(qsizetype first, qsizetype end);

    const TLogRows& m_rows;
    TRowFrames* m_frames;
    std::unique_ptr<TRowFrames> m_ownFrames;
    TRowFindings* m_findings;
    std::unique_ptr<TRowFindings> m_ownFindings;
    std::shared_ptr<const TDisplayFilter> m_filter;
    std::vector<std::unique_ptr<TWorker>> m_workers;
    std::vector<uint8_t> m_block; // answers of the rows from m_blockStart on
    qsizetype m_blockStart = 0;
    qsizetype m_lastAsked = -1;
    bool m_needsFrame = false;
    bool m_needsFindings = false;
};
