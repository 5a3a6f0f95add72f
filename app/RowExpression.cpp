/*
 * Answers whether a stored row matches a display-filter expression, and caches the answers for a
 * block of rows ahead. Matches first checks that the row is in range and inside the cached block.
 * Otherwise Work refreshes the frame cache and the findings store on the calling thread, then
 * splits the block across TWorker objects, each with its own compiled expression and field buffer.
 * A worker fills in the row's own fields first. It decodes the frame or adds findings only when
 * the expression needs them and the row's own fields did not settle the answer.
 */
#include "RowExpression.h"

#include "DisplayFilter.h"
#include "FrameFields.h"
#include "LogRows.h"
#include "RowFindings.h"
#include "RowFrames.h"

#include <algorithm>
#include <string_view>
#include <thread>

namespace {

constexpr int kTimeColumn = 0;
constexpr int kDirectionColumn = 1;
// Rows worked out ahead at a time; fewer than kParallelRows stay on this thread.
constexpr qsizetype kBlockRows = 1 << 16;
constexpr qsizetype kParallelRows = 4096;
constexpr unsigned kMostWorkers = 8;

// True when the expression's field list holds the id of key, so a worker reads only the columns
// the expression uses.
bool Reads(const TDisplayFilter& filter, std::string_view key)
{
    const auto& fields = filter.Fields();
    return std::find(fields.begin(), fields.end(), FieldIdOf(key)) != fields.end();
}

// The row's own fields and its findings' are not the frame's.
bool IsRowField(std::string_view key)
{
    return key.starts_with("trace.") || key == "expert" || key.starts_with("expert.");
}

} // namespace

// One thread's share: its own expression (a regular expression keeps scratch
// space) and its own fields.
struct TRowExpression::TWorker {
    std::shared_ptr<const TDisplayFilter> filter;
    bool needsFrame = false;
    bool needsFindings = false;
    bool needsDirection = false;
    bool needsTime = false;
    TFieldSelection selection; // what the expression reads: only that is collected
    TFrameFields fields;

    // The selection is built from the expression's fields, so CollectFields gathers only those.
    // Any field outside trace. and expert turns needsFrame on; expert or any expert. field turns
    // needsFindings on; trace. fields need neither.
    explicit TWorker(std::shared_ptr<const TDisplayFilter> expression)
        : filter(std::move(expression)), selection(filter->Fields())
    {
        for (const TFieldId id : filter->Fields()) {
            const std::string_view key = FieldDef(id).key;
            needsFrame = needsFrame || !IsRowField(key);
            needsFindings = needsFindings || (IsRowField(key) && !key.starts_with("trace."));
        }
        needsDirection = Reads(*filter, "trace.direction");
        needsTime = Reads(*filter, "trace.time");
    }

    bool Matches(const TLogRows& rows, const TRowFrames& frames, const TRowFindings* findings, qsizetype row)
    {
        // The same buffer is reused row after row, and only by this worker.
        fields.Clear(nullptr, 0);
        AddRowFieldsOf(rows, row);
        // An expression that reads only trace. fields is decided here, with no frame decoded and
        // no findings read.
        if (!needsFrame && !needsFindings)
            return filter->Matches(fields);
        // MatchesKnowing answers only when the trace. fields alone settle the expression; an empty
        // result means the frame or the findings are needed.
        if (const auto decided = filter->MatchesKnowing(fields, "trace."))
            return *decided;
        // Text rows and rows not yet in the frame cache have no octets, so their frame fields stay
        // absent.
        if (needsFrame && frames.IsFrame(row)) {
            const auto octets = frames.Octets(row);
            CollectFields(octets.data(), uint32_t(octets.size()), fields, selection);
            AddRowFieldsOf(rows, row);
        }
        if (needsFindings && findings)
            findings->AddFieldsOf(row, fields);
        return filter->Matches(fields);
    }

    void AddRowFieldsOf(const TLogRows& rows, qsizetype row)
    {
        // Columns are read only when the expression uses them, and a direction that is not exactly
        // one character becomes '\0'. The number is 1-based, so stored row 0 is trace.number 1.
        const QByteArrayView direction = needsDirection ? rows.Field(row, kDirectionColumn) : QByteArrayView();
        const QByteArrayView time = needsTime ? rows.Field(row, kTimeColumn) : QByteArrayView();
        AddRowFields(fields, uint64_t(row) + 1, direction.size() == 1 ? direction[0] : '\0',
                     std::string_view(time.data(), size_t(time.size())));
    }
};

TRowExpression::TRowExpression(std::shared_ptr<const TDisplayFilter> filter, const TLogRows& rows,
                               TRowFrames* frames, TRowFindings* findings)
    : m_rows(rows), m_frames(frames), m_findings(findings), m_filter(std::move(filter))
{
    // Without a frame cache from the caller, one is owned here; it starts empty and Work fills it.
    if (!m_frames) {
        m_ownFrames = std::make_unique<TRowFrames>();
        m_frames = m_ownFrames.get();
    }
    // The first worker shares the caller's compiled expression; Work gives each later worker a
    // fresh compilation.
    m_workers.push_back(std::make_unique<TWorker>(m_filter));
    m_needsFrame = m_workers.front()->needsFrame;
    m_needsFindings = m_workers.front()->needsFindings;
    // A findings store is made only when the expression reads expert fields, so m_findings may
    // stay null; Work checks m_needsFindings before it uses m_findings.
    if (!m_findings && m_needsFindings) {
        m_ownFindings = std::make_unique<TRowFindings>();
        m_findings = m_ownFindings.get();
    }
}

TRowExpression::~TRowExpression() = default;

bool TRowExpression::Matches(qsizetype row)
{
    if (row < 0 || row >= m_rows.Count())
        return false;
    // Asking the same row twice also counts: asking row 7 after row 7 drops the block and works
    // again from row 7.
    if (row <= m_lastAsked)
        m_block.clear(); // asked again from further up: the rows may be new ones
    m_lastAsked = row;
    // The block runs from the asked row up to kBlockRows rows ahead, cut at the row count: with
    // 100000 rows, asking row 50000 works rows 50000 to 99999.
    if (row < m_blockStart || row >= m_blockStart + qsizetype(m_block.size()))
        Work(row, std::min(m_rows.Count(), row + kBlockRows));
    return m_block[size_t(row - m_blockStart)] != 0;
}

void TRowExpression::Work(qsizetype first, qsizetype end)
{
    // The cache is updated only when the block reaches past the rows already cached. The workers
    // read the cache with no lock, so it must be complete before any thread starts.
    if (m_needsFrame && end > m_frames->Count())
        m_frames->Update(m_rows); // here, before any thread reads the cache
    // Every row so far, not only the block's: a timer's finding about a row
    // comes with a later one.
    if (m_needsFindings && m_findings->Count() != m_rows.Count())
        m_findings->Update(m_rows);
    m_blockStart = first;
    // The block is zeroed, then each row's 0 or 1 is written at its offset from first. One byte
    // per row means threads writing neighbouring rows never share a bit, as a vector of bool would
    // make them.
    m_block.assign(size_t(end - first), 0);
    const qsizetype count = end - first;
    // hardware_concurrency may report 0; the clamp turns that into 1 and caps the count at 8.
    // Blocks under 4096 rows use a single part.
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, kMostWorkers);
    const unsigned parts = count < kParallelRows ? 1u : cores;
    // Workers are kept between calls and only ever added. Each is compiled afresh from the source,
    // so no two threads share one expression.
    while (m_workers.size() < parts)
        m_workers.push_back(std::make_unique<TWorker>(
            std::make_shared<const TDisplayFilter>(TDisplayFilter::Compile(m_filter->Source()))));
    const auto run = [this, first, count, parts](unsigned part) {
        TWorker& worker = *m_workers[part];
        // Each part gets a contiguous share: with 10000 rows and 4 parts, part 1 takes offsets
        // 2500 to 4999, and the last part ends exactly at count.
        const qsizetype from = count * part / parts;
        const qsizetype to = count * (part + 1) / parts;
        for (qsizetype i = from; i < to; ++i)
            m_block[size_t(i)] = worker.Matches(m_rows, *m_frames, m_findings, first + i);
    };
    std::vector<std::thread> threads;
    for (unsigned part = 1; part < parts; ++part)
        threads.emplace_back(run, part);
    // Part 0 runs on the calling thread alongside the others. The joins wait for every part before
    // Matches reads the block.
    run(0);
    for (std::thread& thread : threads)
        thread.join();
}
