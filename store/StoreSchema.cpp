/*
 * Creates and upgrades the store's PostgreSQL schema and manages its monthly partitions.
 * Migrations are an ordered list of SQL scripts. Migrate applies them one transaction at a time
 * under an advisory lock and re-reads the version inside each transaction, so that several
 * programs migrating at once apply each step only once. SchemaVersion and StoreId read the
 * vessik_schema table. AddMonth calls the security-definer function from step 1 to create a
 * month's partitions, and Prune drops partitions whose month ended before a cutoff and deletes old
 * gaps and findings.
 */
#include "StoreSchema.h"

#include <QDateTime>
#include <QRegularExpression>

#include <iterator>

namespace store {
namespace {

// Step i takes the schema from version i to i + 1. A later version appends a
// step; a store is never rebuilt.
constexpr const char* kMigrations[] = {
    // 1: sites, lines, calls by month, gaps.
    R"(CREATE EXTENSION IF NOT EXISTS pg_trgm;
       CREATE TABLE sites(name text PRIMARY KEY, first_seen timestamptz NOT NULL DEFAULT now());
       CREATE TABLE lines(site text NOT NULL, name text NOT NULL, first_seen timestamptz NOT NULL DEFAULT now(),
                          PRIMARY KEY (site, name));
       CREATE TABLE calls(site text NOT NULL, id bigint NOT NULL, line text NOT NULL, call_ref integer NOT NULL,
                          direction text, start_time timestamptz NOT NULL, answer_time timestamptz,
                          end_time timestamptz, calling text, called text, connected text, bearer text,
                          cause smallint, cause_location smallint, cleared_by text, failed boolean NOT NULL,
                          verdict text, findings integer, frames_left_out bigint NOT NULL DEFAULT 0, frames jsonb,
                          PRIMARY KEY (site, id, start_time))
                    PARTITION BY RANGE (start_time);
       CREATE INDEX calls_by_start ON calls (start_time);
       CREATE INDEX calls_by_cause ON calls (cause, start_time);
       CREATE INDEX calls_by_number ON calls USING gin
           ((coalesce(calling, '') || ' ' || coalesce(called, '') || ' ' || coalesce(connected, '')) gin_trgm_ops);
       CREATE TABLE gaps(site text NOT NULL, id bigint NOT NULL, line text NOT NULL, from_time timestamptz,
                         to_time timestamptz, lost bigint NOT NULL DEFAULT 0, reason text, PRIMARY KEY (site, id));
       CREATE INDEX gaps_by_time ON gaps (from_time);
       -- Recorders may only insert: the month's partition is made with the
       -- owner's rights. Racing recorders meet at the advisory lock.
       CREATE FUNCTION vessik_add_month(parent text, at timestamptz) RETURNS void
       LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT SET TimeZone = 'UTC' AS $$
       DECLARE
           first timestamptz := date_trunc('month', at);
           name text := parent || '_p' || to_char(first, 'YYYYMM');
       BEGIN
           IF parent NOT IN ('calls', 'frames') THEN
               RAISE EXCEPTION 'no month partitions for %', parent;
           END IF;
           IF to_regclass(parent) IS NULL THEN
               RETURN; -- frames before the schema has them
           END IF;
           PERFORM pg_advisory_xact_lock(hashtext(name));
           IF to_regclass(name) IS NULL THEN
               EXECUTE format('CREATE TABLE %I PARTITION OF %I FOR VALUES FROM (%L) TO (%L)', name, parent, first,
                              first + interval '1 month');
           END IF;
       END $$;
       REVOKE EXECUTE ON FUNCTION vessik_add_month(text, timestamptz) FROM PUBLIC;)",
    // 2: the store's identity (a recorder's position is about one store),
    // the findings of the analysis and, for recorders that send them, the frames.
    R"(ALTER TABLE vessik_schema ADD COLUMN store_id uuid NOT NULL DEFAULT gen_random_uuid();
       CREATE TABLE findings(site text NOT NULL, seq bigint NOT NULL, line text NOT NULL, call_id bigint,
                             call_ref integer, time timestamptz NOT NULL, severity text NOT NULL, key text NOT NULL,
                             text text, PRIMARY KEY (site, seq));
       CREATE INDEX findings_by_call ON findings (site, call_id);
       CREATE INDEX findings_by_time ON findings (time);
       CREATE TABLE frames(site text NOT NULL, line text NOT NULL, time timestamptz NOT NULL, sent boolean NOT NULL,
                           octets bytea NOT NULL, file text NOT NULL, packet bigint NOT NULL,
                           PRIMARY KEY (site, file, packet, time))
                    PARTITION BY RANGE (time);
       CREATE INDEX frames_by_line ON frames (site, line, time);)",
};
// Adding a migration without raising kSchemaVersion, or raising it without a migration, fails the
// build.
static_assert(std::size(kMigrations) == kSchemaVersion);

// Any number will do as long as it is this program's alone.
constexpr char kMigrationLock[] = "SELECT pg_advisory_xact_lock(7316052921)";

// These are the tables partitioned by month, and both AddMonth and Prune walk them. The SQL
// function returns quietly when frames does not exist yet, so a version-1 store still works.
constexpr const char* kPartitioned[] = {"calls", "frames"};

} // namespace

int SchemaVersion(TPgSession& session)
{
    // to_regclass yields NULL for a missing table, so "t" (PostgreSQL's text for true) means the
    // table exists.
    const TPgResult exists = session.Exec("SELECT to_regclass('vessik_schema') IS NOT NULL");
    if (!exists.Ok())
        return -1;
    if (exists.Text(0, 0) != QLatin1String("t"))
        return 0;
    // A table that exists but is empty counts as version 0.
    const TPgResult version = session.Exec("SELECT coalesce(max(version), 0) FROM vessik_schema");
    return version.Ok() ? int(version.Number(0, 0)) : -1;
}

bool Migrate(TPgSession& session, QString& error, int version)
{
    // Every failure after BEGIN rolls back, so no half-applied step is left in the open
    // transaction.
    const auto fail = [&](const QString& what) {
        error = what + QStringLiteral(": ") + session.ErrorString();
        session.Run("ROLLBACK");
        return false;
    };
    int current = SchemaVersion(session);
    if (current < 0)
        return fail(QStringLiteral("cannot read the schema version"));
    // A store newer than this program is refused. A requested version at or below the current one
    // makes the loop do nothing, and the function returns true.
    if (current > kSchemaVersion) {
        error = QStringLiteral("the store has schema version %1, newer than this program's %2")
                    .arg(current)
                    .arg(kSchemaVersion);
        return false;
    }
    while (current < version) {
        // The advisory lock is held until COMMIT or ROLLBACK, so concurrent migrators queue here.
        // The table and its single row 0 are created when missing, so the first step has a version
        // to update.
        if (!session.Run("BEGIN") || !session.Run(kMigrationLock)
            || !session.Run("CREATE TABLE IF NOT EXISTS vessik_schema(version integer NOT NULL)")
            || !session.Run("INSERT INTO vessik_schema(version) SELECT 0 WHERE NOT EXISTS (SELECT FROM vessik_schema)"))
            return fail(QStringLiteral("cannot create the schema"));
        // This read happens under the lock, so a migrator that waited sees the other's committed
        // step and simply commits.
        current = SchemaVersion(session); // another program may have done it meanwhile
        if (current < 0)
            return fail(QStringLiteral("cannot read the schema version"));
        if (current >= version)
            return session.Run("COMMIT") || fail(QStringLiteral("cannot create the schema"));
        // Step i of kMigrations takes version i to i+1. Going from version 1 toward 2, this runs
        // kMigrations[1] and then writes 2.
        const QByteArray next = QByteArray::number(current + 1);
        if (!session.Run(kMigrations[current])
            || !session.Exec("UPDATE vessik_schema SET version = $1", {next}).Ok()
            || !session.Run("COMMIT"))
            return fail(QStringLiteral("cannot migrate the schema to version %1").arg(current + 1));
        ++current;
    }
    return true;
}

QString StoreId(TPgSession& session)
{
    // store_id exists only from step 2, where the existing row was given a random UUID.
    if (SchemaVersion(session) < 2)
        return QString();
    const TPgResult id = session.Exec("SELECT store_id FROM vessik_schema");
    // A failed read also yields an empty id.
    return id.Ok() ? id.Text(0, 0) : QString();
}

bool AddMonth(TPgSession& session, uint64_t timeUs, QString& error)
{
    // The SQL function works out the UTC month from the time and creates a partition only when it
    // is missing, so repeated calls for the same month are harmless.
    for (const char* parent : kPartitioned) {
        if (!session.Exec("SELECT vessik_add_month($1, $2)", {QByteArray(parent), PgTime(timeUs)}).Ok()) {
            error = session.ErrorString();
            return false;
        }
    }
    return true;
}

bool Prune(TPgSession& session, uint64_t beforeUs, QStringList& dropped, QString& error)
{
    // Only partitions named parent_pYYYYMM are considered; anything else attached to the parents
    // is left alone.
    static const QRegularExpression kName(QStringLiteral("^(calls|frames)_p(\\d{4})(\\d{2})$"));
    const auto fail = [&](const QString& what) {
        error = what + QStringLiteral(": ") + session.ErrorString();
        return false;
    };
    for (const char* parent : kPartitioned) {
        const TPgResult parts = session.Exec(
            "SELECT c.relname FROM pg_inherits i JOIN pg_class c ON c.oid = i.inhrelid "
            "WHERE i.inhparent = to_regclass($1) ORDER BY c.relname",
            {QByteArray(parent)});
        if (!parts.Ok())
            return fail(QStringLiteral("cannot list the partitions"));
        for (int row = 0; row < parts.Rows(); ++row) {
            const QString name = parts.Text(row, 0);
            const QRegularExpressionMatch match = kName.match(name);
            if (!match.hasMatch())
                continue; // not one of ours: left alone
            const QDate first(match.captured(2).toInt(), match.captured(3).toInt(), 1);
            // This is the end of the partition's month: the first instant of the next month in
            // UTC, in microseconds. A partition is dropped only when that end is at or before
            // beforeUs, so the month that contains beforeUs is kept.
            const uint64_t endUs = uint64_t(QDateTime(first.addMonths(1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch()) * 1000;
            if (endUs > beforeUs)
                continue;
            // The name matched the pattern above: it is safe to write into the statement.
            if (!session.Run(QByteArray("DROP TABLE ").append(name.toLatin1()).constData()))
                return fail(QStringLiteral("cannot drop %1").arg(name));
            // Names dropped so far stay in `dropped` even when a later step fails.
            dropped << name;
        }
    }
    // Gaps with a NULL to_time never compare less than the cutoff, so they are kept.
    if (!session.Exec("DELETE FROM gaps WHERE to_time < $1", {PgTime(beforeUs)}).Ok())
        return fail(QStringLiteral("cannot prune the gaps"));
    // The findings table exists only from version 2.
    if (SchemaVersion(session) >= 2 && !session.Exec("DELETE FROM findings WHERE time < $1", {PgTime(beforeUs)}).Ok())
        return fail(QStringLiteral("cannot prune the findings"));
    return true;
}

} // namespace store
