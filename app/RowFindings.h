#pragma once
// The expert analysis of the window's rows, kept per row: fed the rows added
// since it was last asked, it holds every finding and, for each stored row,
// the findings about it (a timer's finding is about the row that started the
// timer, so it can come rows later). The Findings panel lists them, the
// trace list marks their rows and display filters read them as fields.
// Read from several threads once updated; updated on one.

#include "Findings.h"

#include "Fields.h"

#include <QtGlobal>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class TAnalyzer;
class TLogRows;

class TRowFindings {
public:
    TRowFindings();
    ~TRowFindings();
    TRowFindings(const TRowFindings&) = delete;
    TRowFindings& operator=(const TRowFindings&) = delete;

    // Forgets every finding: the rows went.
    void Clear();
    // Checks the rows added since the last call; fewer rows than were
    // checked (cleared behind its back) start it afresh.
    void Update(const TLogRows& rows);
    qsizetype Count() const { return qsizetype(m_head.size()); } // rows checked
    // Goes up whenever the findings start afresh, so that a reader of All()
    // knows to start over.
    uint64_t Generation() const { return m_generation; }

    // Every finding, in the order the analysis gave them.
    const std::vector<TFinding>& All() const { return m_findings; }
    // The worst severity among the findings about a stored row (from 0);
    // none when it has none or was not checked yet.
    std::optional<TSeverity> Worst(qsizetype row) const;
    // Appends the fields of the findings about a stored row (expert,
    // expert.severity, …); they point into this store.
    void AddFieldsOf(qsizetype row, TFrameFields& fields) const;

private:
    void Restart();

    std::unique_ptr<TAnalyzer> m_analyzer;
    std::vector<TFinding> m_findings;
    // Per row, one past the index of its latest finding (0: none); per
    // finding, the same for the row's finding before it.
    std::vector<uint32_t> m_head;
    std::vector<uint32_t> m_previous;
    uint64_t m_generation = 0;
};
