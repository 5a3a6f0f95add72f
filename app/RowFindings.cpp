/*
 * Keeps the analyzer's findings and, for each stored row, a chain linking the findings about that
 * row. Update feeds each new row to the analyzer. The sink set in Restart appends each finding and
 * links it into its row's chain through m_head and m_previous. Worst and AddFieldsOf walk a row's
 * chain from its latest finding back to its oldest.
 */
#include "RowFindings.h"

#include "Analyzer.h"
#include "FindingFields.h"
#include "LogRows.h"
#include "TraceLine.h"

#include <limits>

namespace {

constexpr int kTimeColumn = 0;
constexpr int kDirectionColumn = 1;
constexpr int kDataColumn = 3;

} // namespace

TRowFindings::TRowFindings()
{
    Restart();
}

TRowFindings::~TRowFindings() = default;

void TRowFindings::Restart()
{
    m_findings = {};
    m_head = {};
    m_previous = {};
    ++m_generation;
    m_analyzer = std::make_unique<TAnalyzer>();
    m_analyzer->SetFindingSink([this](const TFinding& finding) {
        // A finding names a row checked already; one about no row (or more
        // than the index holds) is listed but marks none.
        const uint64_t row = finding.row;
        // finding.row is 1-based, and indices are stored plus one in uint32_t, so a finding is no
        // longer indexed once the store holds that many. Example: findings 0 and 4 about row 3
        // leave m_head[2] at 5 and m_previous[4] at 1.
        const bool indexed = row >= 1 && row <= m_head.size() && m_findings.size() < std::numeric_limits<uint32_t>::max();
        m_findings.push_back(finding);
        m_previous.push_back(indexed ? m_head[size_t(row - 1)] : 0);
        if (indexed)
            m_head[size_t(row - 1)] = uint32_t(m_findings.size());
    });
}

void TRowFindings::Clear()
{
    Restart();
}

void TRowFindings::Update(const TLogRows& rows)
{
    // Fewer rows than were checked means the list was cleared, so everything is analysed again
    // from row 0.
    if (rows.Count() < Count())
        Restart();
    while (Count() < rows.Count()) {
        const qsizetype index = Count();
        const QByteArray octets = ParseDataColumn(rows.Field(index, kDataColumn));
        const QByteArrayView time = rows.Field(index, kTimeColumn);
        const QByteArrayView direction = rows.Field(index, kDirectionColumn);
        TAnalysisRow row;
        row.number = uint64_t(index) + 1;
        row.time = std::string_view(time.data(), size_t(time.size()));
        row.direction = direction.size() == 1 ? direction[0] : '\0';
        row.octets = reinterpret_cast<const uint8_t*>(octets.constData());
        row.length = uint32_t(octets.size());
        m_head.push_back(0); // before the feed: the row's own findings index it
        m_analyzer->Feed(row);
    }
}

std::optional<TSeverity> TRowFindings::Worst(qsizetype row) const
{
    if (row < 0 || row >= Count())
        return std::nullopt;
    std::optional<TSeverity> worst;
    // The walk stops at 0, the end of the chain; a row with no findings returns an empty optional.
    for (uint32_t at = m_head[size_t(row)]; at != 0; at = m_previous[at - 1])
        if (!worst || m_findings[at - 1].Severity() > *worst)
            worst = m_findings[at - 1].Severity();
    return worst;
}

void TRowFindings::AddFieldsOf(qsizetype row, TFrameFields& fields) const
{
    if (row < 0 || row >= Count())
        return;
    // Oldest first, as the analysis gave them.
    uint32_t chain[64];
    size_t count = 0;
    // At most the 64 latest findings of a row are gathered; older ones further down the chain are
    // not added.
    for (uint32_t at = m_head[size_t(row)]; at != 0 && count < std::size(chain); at = m_previous[at - 1])
        chain[count++] = at - 1;
    while (count > 0) {
        AddFindingFields(fields, std::span(&m_findings[chain[--count]], 1));
    }
}
