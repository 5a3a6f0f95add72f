/*
 * Writes a batch of calls and gaps into the store for one site. Write first makes sure each call's
 * month partition exists, outside the transaction. Then, in one transaction, it inserts any lines
 * not yet known, the calls through COPY into a temporary table followed by an INSERT that skips
 * existing keys, and the gaps as a multi-row INSERT. Two caches, the months made and the lines
 * inserted, avoid repeating work across batches on one connection. Forget clears both, a failed
 * transaction restores the lines cache, and Write retries once with an empty months cache.
 */
#include "StoreWriter.h"

#include "StoreSchema.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <ctime>

namespace {

// "($1,$2,...),($n,...)" for rows of columns.
QByteArray Placeholders(size_t rows, int columns)
{
    // Two rows of two columns give "($1,$2),($3,$4)". Numbering runs on across rows, so it matches
    // a flat values vector filled row by row.
    QByteArray text;
    text.reserve(qsizetype(rows) * columns * 8);
    int n = 0;
    for (size_t row = 0; row < rows; ++row) {
        text += row == 0 ? "(" : ",(";
        for (int column = 0; column < columns; ++column) {
            if (column != 0)
                text += ',';
            text += '$';
            text += QByteArray::number(++n);
        }
        text += ')';
    }
    return text;
}

TPgValue Optional(const std::optional<uint32_t>& value)
{
    // An empty optional becomes a NULL parameter.
    return value ? PgNumber(qint64(*value)) : std::nullopt;
}

// The "frames" of calls.jsonl, without the rest of the record: one of the
// batch's hot spots.
QByteArray FramesJson(const TRecordedCall& call)
{
    return QJsonDocument(FramesToJson(call)).toJson(QJsonDocument::Compact);
}

int64_t MonthOf(uint64_t timeUs)
{
    // The month key is year*12 + month in UTC, matching the UTC months of the partition function,
    // and consecutive months differ by 1 even across a year end.
    const time_t seconds = time_t(timeUs / 1000000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    return int64_t(utc.tm_year + 1900) * 12 + utc.tm_mon;
}

} // namespace

uint64_t CallTimeUs(const TRecordedCall& call)
{
    // Returns the first non-zero of start, answer and end. This is both the stored start_time and
    // the time whose month partition must exist.
    for (const uint64_t time : {call.StartUs, call.AnswerUs, call.EndUs})
        if (time != 0)
            return time;
    return 1; // never seen a moment of it: filed at the start of 1970
}

bool TStoreWriter::Fail(const QString& what)
{
    // The session's message is read first, then the transaction is rolled back so the connection
    // can be used again.
    m_error = what + QStringLiteral(": ") + m_session.ErrorString();
    m_session.Run("ROLLBACK");
    return false;
}

void TStoreWriter::Forget()
{
    // Called on reconnecting, since another store behind the same URL may have neither these
    // partitions nor these lines.
    m_months.clear();
    m_lines.clear();
}

bool TStoreWriter::Register()
{
    // ON CONFLICT makes a repeated registration harmless.
    if (!m_session.Exec("INSERT INTO sites(name) VALUES($1) ON CONFLICT DO NOTHING", {PgText(m_site)}).Ok())
        return Fail(QStringLiteral("cannot name the site in the store"));
    return true;
}

bool TStoreWriter::EnsureMonths(const std::vector<TRecordedCall>& calls)
{
    for (const TRecordedCall& call : calls) {
        const uint64_t time = CallTimeUs(call);
        // Each month is requested at most once while it stays in the cache.
        if (m_months.count(MonthOf(time)) != 0)
            continue;
        QString error;
        if (!store::AddMonth(m_session, time, error)) {
            m_error = QStringLiteral("cannot make the month's partition: ") + error;
            return false;
        }
        m_months.insert(MonthOf(time));
    }
    return true;
}

bool TStoreWriter::InsertLines(const std::vector<TRecordedCall>& calls, const std::vector<TGapRecord>& gaps)
{
    // A std::set gathers the distinct unknown lines from both lists, so each line is inserted once
    // even when many calls share it.
    std::set<QString> fresh;
    for (const TRecordedCall& call : calls)
        if (m_lines.count(call.Line) == 0)
            fresh.insert(call.Line);
    for (const TGapRecord& gap : gaps)
        if (m_lines.count(gap.Line) == 0)
            fresh.insert(gap.Line);
    if (fresh.empty())
        return true;
    std::vector<TPgValue> values;
    for (const QString& line : fresh) {
        values.push_back(PgText(m_site));
        values.push_back(PgText(line));
    }
    const QByteArray sql = "INSERT INTO lines(site, name) VALUES " + Placeholders(fresh.size(), 2)
        + " ON CONFLICT DO NOTHING";
    if (!m_session.Exec(sql, values).Ok())
        return false;
    m_lines.insert(fresh.begin(), fresh.end()); // only once the batch is in: see Write
    return true;
}

bool TStoreWriter::InsertCalls(const std::vector<TRecordedCall>& calls)
{
    if (calls.empty())
        return true;
    // COPY into a private table, then one INSERT that skips what is there:
    // COPY alone cannot skip a row stored before.
    QByteArray rows;
    rows.reserve(qsizetype(calls.size()) * 256);
    // Each call becomes one COPY text line whose fields follow the column order of incoming_calls.
    // That temporary table lives for the session and is emptied at each commit, and a rollback
    // discards its rows, so batches on one connection reuse it. The final INSERT's SELECT * relies
    // on its columns being in the same order as the calls column list.
    for (const TRecordedCall& call : calls) {
        CopyField(rows, PgText(m_site), true);
        CopyField(rows, PgNumber(call.Id));
        CopyField(rows, call.Line.toUtf8()); // never NULL
        CopyField(rows, PgNumber(call.CallReference));
        CopyField(rows, PgText(call.Direction));
        // CallTimeUs keeps start_time non-null and inside the month EnsureMonths made for this
        // call.
        CopyField(rows, PgTime(CallTimeUs(call)));
        CopyField(rows, PgTime(call.AnswerUs));
        CopyField(rows, PgTime(call.EndUs));
        CopyField(rows, PgText(call.Calling));
        CopyField(rows, PgText(call.Called));
        CopyField(rows, PgText(call.Connected));
        CopyField(rows, PgText(call.Bearer));
        CopyField(rows, Optional(call.Cause));
        CopyField(rows, Optional(call.CauseLocation));
        CopyField(rows, PgText(call.ClearedBy));
        CopyField(rows, QByteArray(call.Failed() ? "t" : "f"));
        CopyField(rows, PgText(call.Verdict));
        CopyField(rows, Optional(call.Findings));
        CopyField(rows, PgNumber(qint64(call.FramesLeftOut)));
        CopyField(rows, FramesJson(call));
        rows += '\n';
    }
    // Spelt out: LIKE calls would need SELECT on calls, which recorders lack.
    return m_session.Run("CREATE TEMP TABLE IF NOT EXISTS incoming_calls(site text, id bigint, line text, "
                         "call_ref integer, direction text, start_time timestamptz, answer_time timestamptz, "
                         "end_time timestamptz, calling text, called text, connected text, bearer text, "
                         "cause smallint, cause_location smallint, cleared_by text, failed boolean, verdict text, "
                         "findings integer, frames_left_out bigint, frames jsonb) ON COMMIT DELETE ROWS")
        && m_session.CopyIn("COPY incoming_calls FROM STDIN", rows)
        && m_session.Run("INSERT INTO calls(site, id, line, call_ref, direction, start_time, answer_time, end_time, "
                         "calling, called, connected, bearer, cause, cause_location, cleared_by, failed, verdict, "
                         "findings, frames_left_out, frames) SELECT * FROM incoming_calls ON CONFLICT DO NOTHING");
}

bool TStoreWriter::InsertGaps(const std::vector<TGapRecord>& gaps)
{
    if (gaps.empty())
        return true;
    std::vector<TPgValue> values;
    for (const TGapRecord& gap : gaps) {
        values.push_back(PgText(m_site));
        values.push_back(PgNumber(gap.Id));
        values.push_back(gap.Line.toUtf8());
        values.push_back(PgTime(gap.FromUs));
        values.push_back(PgTime(gap.ToUs));
        values.push_back(PgNumber(qint64(gap.Lost)));
        values.push_back(PgText(gap.Reason));
    }
    // Seven parameters per gap, in the order pushed above; a batch of 2000 gaps binds 14000
    // parameters.
    const QByteArray sql = "INSERT INTO gaps(site, id, line, from_time, to_time, lost, reason) VALUES "
        + Placeholders(gaps.size(), 7) + " ON CONFLICT DO NOTHING";
    return m_session.Exec(sql, values).Ok();
}

bool TStoreWriter::Write(const std::vector<TRecordedCall>& calls, const std::vector<TGapRecord>& gaps)
{
    // With nothing to write, this succeeds without touching the store.
    if (calls.empty() && gaps.empty())
        return true;
    if (WriteOnce(calls, gaps))
        return true;
    // A month made earlier may have been pruned meanwhile: make it again.
    if (m_months.empty() || !m_session.Connected())
        return false;
    m_months.clear();
    return WriteOnce(calls, gaps);
}

bool TStoreWriter::WriteOnce(const std::vector<TRecordedCall>& calls, const std::vector<TGapRecord>& gaps)
{
    // Partitions are made before BEGIN, outside the batch's transaction.
    if (!EnsureMonths(calls))
        return false;
    // The lines cache is copied because InsertLines adds to it before the transaction is known to
    // commit.
    const std::set<QString> linesBefore = m_lines;
    if (!m_session.Run("BEGIN"))
        return Fail(QStringLiteral("cannot write to the store"));
    // The order is lines, calls, gaps, then COMMIT; a failure at any point discards them all
    // together.
    if (!InsertLines(calls, gaps) || !InsertCalls(calls) || !InsertGaps(gaps) || !m_session.Run("COMMIT")) {
        m_lines = linesBefore; // the lines went with the rolled-back transaction
        return Fail(QStringLiteral("cannot write to the store"));
    }
    return true;
}
