/*
 * Builds one parameterised SELECT over the calls table from a TCallQuery and an optional site,
 * runs it and turns each row back into a TRecordedCall. Each filter is appended as an AND clause
 * to a base statement ending in WHERE true, and each is bound to the next $n. Times come back as
 * epoch microseconds computed in SQL, and the frames column arrives as JSON text that is parsed
 * into TCallFrames.
 */
#include "StoreQuery.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace store {
namespace {

// Times are converted to integer microseconds since the epoch in SQL, so rows map directly onto
// the *Us fields. The column order here fixes the indices read in Calls, and "WHERE true" lets
// every filter begin with " AND".
constexpr char kColumns[] =
    "SELECT site, id, line, call_ref, direction, (extract(epoch FROM start_time) * 1000000)::bigint, "
    "(extract(epoch FROM answer_time) * 1000000)::bigint, (extract(epoch FROM end_time) * 1000000)::bigint, "
    "calling, called, connected, bearer, cause, cause_location, cleared_by, verdict, findings, frames_left_out, "
    "frames::text FROM calls WHERE true";

// The same expression as the index on numbers, so that the index serves it.
constexpr char kNumbers[] = "(coalesce(calling, '') || ' ' || coalesce(called, '') || ' ' || coalesce(connected, ''))";

// A NULL column becomes an empty optional; any other value is narrowed to 32 bits.
std::optional<uint32_t> Optional(const TPgResult& result, int row, int column)
{
    if (result.IsNull(row, column))
        return std::nullopt;
    return uint32_t(result.Number(row, column));
}

// Each array element gives a file name and its packet numbers; text that is not a JSON array
// yields no frames.
std::vector<TCallFrames> Frames(const QString& json)
{
    std::vector<TCallFrames> frames;
    for (const QJsonValue& value : QJsonDocument::fromJson(json.toUtf8()).array()) {
        TCallFrames part;
        part.File = value[QLatin1String("file")].toString();
        for (const QJsonValue& packet : value[QLatin1String("packets")].toArray())
            part.Packets.push_back(uint64_t(packet.toInteger()));
        frames.push_back(std::move(part));
    }
    return frames;
}

// A LIKE pattern that takes the text literally (backslash is LIKE's escape).
QString LikePattern(const QString& text)
{
    // Backslashes are doubled first so that the backslashes added for % and _ are not doubled
    // again. For example, "a_1%" becomes "%a\_1\%%".
    QString escaped = text;
    escaped.replace(u'\\', QLatin1String("\\\\")).replace(u'%', QLatin1String("\\%")).replace(u'_', QLatin1String("\\_"));
    return u'%' + escaped + u'%';
}

} // namespace

bool Calls(TPgSession& session, const TCallQuery& query, const QString& site, std::vector<TStoredCall>& calls,
           QString& error)
{
    QByteArray sql = kColumns;
    std::vector<TPgValue> values;
    // The value is pushed before its placeholder is numbered, so the first filter gets $1. With
    // FromUs and Line set, start_time binds $1 and line binds $2.
    const auto where = [&](const char* condition, const TPgValue& value) {
        values.push_back(value);
        sql += QByteArray(condition).replace("$?", "$" + QByteArray::number(qsizetype(values.size())));
    };
    // A zero in FromUs, ToUs or Limit means that bound is not applied.
    if (query.FromUs != 0)
        where(" AND start_time >= $?", PgTime(query.FromUs));
    if (query.ToUs != 0)
        where(" AND start_time < $?", PgTime(query.ToUs));
    if (!query.Number.isEmpty())
        where((QByteArray(" AND ") + kNumbers + " LIKE $?").constData(), PgText(LikePattern(query.Number)));
    if (query.Cause)
        where(" AND cause = $?", PgNumber(*query.Cause));
    if (query.FailedOnly)
        sql += " AND failed";
    if (!query.Line.isEmpty())
        where(" AND line = $?", PgText(query.Line));
    if (!site.isEmpty())
        where(" AND site = $?", PgText(site));
    // Site and id break ties between calls that start at the same moment, so the order is stable.
    sql += " ORDER BY start_time, site, id";
    if (query.Limit != 0)
        sql += " LIMIT " + QByteArray::number(qulonglong(query.Limit));
    const TPgResult result = session.Exec(sql, values);
    if (!result.Ok()) {
        error = session.ErrorString();
        return false;
    }
    // The indices below follow the column order of kColumns.
    calls.reserve(size_t(result.Rows()));
    for (int row = 0; row < result.Rows(); ++row) {
        TStoredCall stored;
        stored.Site = result.Text(row, 0);
        TRecordedCall& call = stored.Call;
        call.Id = result.Number(row, 1);
        call.Line = result.Text(row, 2);
        call.CallReference = uint32_t(result.Number(row, 3));
        call.Direction = result.Text(row, 4);
        call.StartUs = uint64_t(result.Number(row, 5));
        call.AnswerUs = uint64_t(result.Number(row, 6));
        call.EndUs = uint64_t(result.Number(row, 7));
        call.Calling = result.Text(row, 8);
        call.Called = result.Text(row, 9);
        call.Connected = result.Text(row, 10);
        call.Bearer = result.Text(row, 11);
        call.Cause = Optional(result, row, 12);
        call.CauseLocation = Optional(result, row, 13);
        call.ClearedBy = result.Text(row, 14);
        call.Verdict = result.Text(row, 15);
        call.Findings = Optional(result, row, 16);
        call.FramesLeftOut = uint64_t(result.Number(row, 17));
        call.Frames = Frames(result.Text(row, 18));
        calls.push_back(std::move(stored));
    }
    return true;
}

} // namespace store
