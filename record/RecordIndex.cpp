/*
 * Keeps the recording's SQLite index: finished files, calls with the packets that belong to them,
 * a trigram full-text table over their numbers, and gaps. Open creates or opens the database in
 * the folder. A writable open switches to WAL, migrates to kSchemaVersion and prepares the
 * persistent statements that AddBatch reuses inside one transaction; a read-only open accepts only
 * the exact schema version. Queries prepare their statement per call and hold it in a TStatement,
 * so it is finalized on every return. Failures leave their text in m_error through Fail or Exec
 * and are reported as false.
 */
#include "RecordIndex.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <sqlite3.h>

namespace {

// Migrations: step i takes the schema from version i to i + 1. A later
// version appends a step; a database is never rebuilt.
constexpr const char* kMigrations[] = {
    R"(CREATE TABLE files(path TEXT PRIMARY KEY, start_us INTEGER, end_us INTEGER, packets INTEGER,
                         bytes INTEGER, removed INTEGER NOT NULL DEFAULT 0);
       CREATE TABLE calls(id INTEGER PRIMARY KEY, line TEXT NOT NULL, call_ref INTEGER, direction TEXT,
                          start_us INTEGER, answer_us INTEGER, end_us INTEGER, calling TEXT, called TEXT,
                          connected TEXT, bearer TEXT, cause INTEGER, cause_location INTEGER, cleared_by TEXT,
                          failed INTEGER NOT NULL, verdict TEXT, findings INTEGER, frames_left_out INTEGER);
       CREATE INDEX calls_by_start ON calls(start_us);
       CREATE TABLE call_frames(call_id INTEGER NOT NULL, file TEXT NOT NULL, packets TEXT NOT NULL);
       CREATE INDEX call_frames_by_call ON call_frames(call_id);
       CREATE VIRTUAL TABLE call_numbers USING fts5(numbers, tokenize='trigram');
       CREATE TABLE gaps(id INTEGER PRIMARY KEY, line TEXT NOT NULL, from_us INTEGER, to_us INTEGER,
                         lost INTEGER, reason TEXT);)",
};
// Adding a migration without raising kSchemaVersion, or the other way round, fails to compile.
static_assert(std::size(kMigrations) == TRecordIndex::kSchemaVersion);

// The column order here is the one ReadCall reads by index, 0 to 16; the failed column is not read
// back.
constexpr char kCallColumns[] =
    "id, line, call_ref, direction, start_us, answer_us, end_us, calling, called, connected, bearer, cause, "
    "cause_location, cleared_by, verdict, findings, frames_left_out";

void BindText(sqlite3_stmt* statement, int index, const QString& text)
{
    // A null QString is stored as SQL NULL, while an empty but non-null one is stored as empty
    // text.
    if (text.isNull()) {
        sqlite3_bind_null(statement, index);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text, because utf8 goes away when this function
    // returns.
    sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void BindTime(sqlite3_stmt* statement, int index, uint64_t timeUs)
{
    // A time of 0 means unknown and becomes NULL; reading NULL back with sqlite3_column_int64
    // gives 0 again.
    if (timeUs == 0)
        sqlite3_bind_null(statement, index);
    else
        sqlite3_bind_int64(statement, index, sqlite3_int64(timeUs));
}

template <typename T>
void BindOptional(sqlite3_stmt* statement, int index, const std::optional<T>& value)
{
    if (value)
        sqlite3_bind_int64(statement, index, sqlite3_int64(*value));
    else
        sqlite3_bind_null(statement, index);
}

QString ColumnText(sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    // A NULL column gives a null QString, and the length comes from the column, not from a
    // terminator.
    return text == nullptr ? QString() : QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

std::optional<uint32_t> ColumnOptional(sqlite3_stmt* statement, int column)
{
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return std::nullopt;
    return uint32_t(sqlite3_column_int64(statement, column));
}

TRecordedCall ReadCall(sqlite3_stmt* s)
{
    TRecordedCall call;
    call.Id = sqlite3_column_int64(s, 0);
    call.Line = ColumnText(s, 1);
    // A NULL call_ref reads back as 0.
    call.CallReference = uint32_t(sqlite3_column_int64(s, 2));
    call.Direction = ColumnText(s, 3);
    call.StartUs = uint64_t(sqlite3_column_int64(s, 4));
    call.AnswerUs = uint64_t(sqlite3_column_int64(s, 5));
    call.EndUs = uint64_t(sqlite3_column_int64(s, 6));
    call.Calling = ColumnText(s, 7);
    call.Called = ColumnText(s, 8);
    call.Connected = ColumnText(s, 9);
    call.Bearer = ColumnText(s, 10);
    call.Cause = ColumnOptional(s, 11);
    call.CauseLocation = ColumnOptional(s, 12);
    call.ClearedBy = ColumnText(s, 13);
    call.Verdict = ColumnText(s, 14);
    call.Findings = ColumnOptional(s, 15);
    call.FramesLeftOut = uint64_t(sqlite3_column_int64(s, 16));
    return call;
}

// A LIKE pattern that takes the text literally.
QString LikePattern(const QString& text)
{
    QString escaped = text;
    // Backslashes are doubled first, so the escapes added for % and _ are not doubled themselves:
    // "12_3" becomes "%12\_3%", matched with ESCAPE '\'.
    escaped.replace(u'\\', QLatin1String("\\\\")).replace(u'%', QLatin1String("\\%")).replace(u'_', QLatin1String("\\_"));
    return u'%' + escaped + u'%';
}

// sqlite3_finalize accepts a null statement, so a failed Prepare still destroys cleanly.
struct TStatement {
    sqlite3_stmt* s = nullptr;
    ~TStatement() { sqlite3_finalize(s); }
};

} // namespace

TRecordIndex::~TRecordIndex()
{
    Close();
}

void TRecordIndex::Close()
{
    // Every prepared statement is finalized before the close, since SQLite does not close a
    // connection that still has unfinalized statements. Setting them to null makes a second Close
    // harmless.
    for (sqlite3_stmt** statement : {&m_insertCall, &m_insertFrames, &m_insertNumbers, &m_insertGap, &m_updateVerdict}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    if (m_db != nullptr)
        sqlite3_close(m_db);
    m_db = nullptr;
}

bool TRecordIndex::Fail(const char* what)
{
    // Fail always returns false, so callers can write "step succeeded || Fail(...)".
    m_error = QStringLiteral("%1: %2").arg(QLatin1String(what),
                                           m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("no index"));
    return false;
}

bool TRecordIndex::Exec(const char* sql)
{
    char* message = nullptr;
    // sqlite3_exec runs every statement in a semicolon-separated text, which lets Migrate send a
    // whole step at once; its message is freed with sqlite3_free.
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    m_error = QString::fromUtf8(message != nullptr ? message : "failed");
    sqlite3_free(message);
    return false;
}

sqlite3_stmt* TRecordIndex::Prepare(const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        Fail("cannot prepare a statement");
        return nullptr;
    }
    return statement;
}

int TRecordIndex::SchemaVersion()
{
    TStatement statement{Prepare("PRAGMA user_version")};
    // -1 means the version could not be read, which Migrate treats as failure.
    return statement.s && sqlite3_step(statement.s) == SQLITE_ROW ? sqlite3_column_int(statement.s, 0) : -1;
}

bool TRecordIndex::Migrate()
{
    const int version = SchemaVersion();
    if (version < 0)
        return false;
    if (version > kSchemaVersion) {
        m_error = QStringLiteral("the index has schema version %1, newer than this program's %2")
                      .arg(version)
                      .arg(kSchemaVersion);
        return false;
    }
    for (int step = version; step < kSchemaVersion; ++step) {
        // Each step runs in its own transaction together with the user_version bump, so a failed
        // step leaves the previous version intact. A new database, at version 0, runs step 0 and
        // ends at version 1.
        const QByteArray sql = QByteArray("BEGIN IMMEDIATE;") + kMigrations[step]
            + QByteArray("; PRAGMA user_version = ") + QByteArray::number(step + 1) + ";COMMIT;";
        if (!Exec(sql.constData())) {
            Exec("ROLLBACK");
            return false;
        }
    }
    return true;
}

bool TRecordIndex::Open(const QString& folder, bool readOnly)
{
    Close();
    m_error.clear();
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QLatin1String(kFileName)));
    const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // NOMUTEX puts the connection in SQLite's multi-thread mode: it must not be used from two
    // threads at the same time.
    if (sqlite3_open_v2(path.constData(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        Fail("cannot open the index");
        Close();
        return false;
    }
    // Waits up to 5 s for a lock held by another connection before a statement reports busy.
    sqlite3_busy_timeout(m_db, 5000);
    if (readOnly) {
        // A read-only connection cannot migrate, so any other version is refused, including -1
        // when it cannot be read.
        if (SchemaVersion() != kSchemaVersion) {
            m_error = QStringLiteral("the index has schema version %1, not %2").arg(SchemaVersion()).arg(kSchemaVersion);
            Close();
            return false;
        }
        return true;
    }
    // WAL: readers (calls, the window) never wait for the recorder, and a
    // batch is one append to the log; NORMAL sync keeps every committed
    // batch across a crash of the process.
    if (!Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") || !Migrate()) {
        Close();
        return false;
    }
    m_insertCall = Prepare("INSERT INTO calls(id, line, call_ref, direction, start_us, answer_us, end_us, calling, "
                           "called, connected, bearer, cause, cause_location, cleared_by, failed, verdict, findings, "
                           "frames_left_out) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    m_insertFrames = Prepare("INSERT INTO call_frames(call_id, file, packets) VALUES(?,?,?)");
    m_insertNumbers = Prepare("INSERT INTO call_numbers(rowid, numbers) VALUES(?,?)");
    m_insertGap = Prepare("INSERT INTO gaps(line, from_us, to_us, lost, reason) VALUES(?,?,?,?,?)");
    m_updateVerdict = Prepare("UPDATE calls SET findings = ?, verdict = ? WHERE id = ?");
    if (!m_insertCall || !m_insertFrames || !m_insertNumbers || !m_insertGap || !m_updateVerdict) {
        Close();
        return false;
    }
    return true;
}

int64_t TRecordIndex::NextCallId()
{
    // The next free id is one past the largest, or 1 in an empty table. The caller sets call ids
    // itself before AddBatch.
    TStatement statement{Prepare("SELECT COALESCE(MAX(id), 0) + 1 FROM calls")};
    return statement.s && sqlite3_step(statement.s) == SQLITE_ROW ? sqlite3_column_int64(statement.s, 0) : 1;
}

bool TRecordIndex::AddBatch(const std::vector<TRecordedCall>& calls, const std::vector<TGapRecord>& gaps,
                            const std::vector<TVerdictUpdate>& updates)
{
    if (m_db == nullptr)
        return Fail("cannot write the index");
    // IMMEDIATE takes the write lock at the start, so the batch cannot fail partway for lack of
    // one.
    if (!Exec("BEGIN IMMEDIATE"))
        return false;
    bool ok = true;
    for (const TRecordedCall& call : calls) {
        sqlite3_stmt* s = m_insertCall;
        // The shared statement is reset before it is bound again; all 18 parameters are set for
        // every call, so nothing is left over from the previous one.
        sqlite3_reset(s);
        sqlite3_bind_int64(s, 1, call.Id);
        BindText(s, 2, call.Line);
        sqlite3_bind_int64(s, 3, call.CallReference);
        BindText(s, 4, call.Direction);
        BindTime(s, 5, call.StartUs);
        BindTime(s, 6, call.AnswerUs);
        BindTime(s, 7, call.EndUs);
        BindText(s, 8, call.Calling);
        BindText(s, 9, call.Called);
        BindText(s, 10, call.Connected);
        BindText(s, 11, call.Bearer);
        BindOptional(s, 12, call.Cause);
        BindOptional(s, 13, call.CauseLocation);
        BindText(s, 14, call.ClearedBy);
        sqlite3_bind_int(s, 15, call.Failed() ? 1 : 0);
        BindText(s, 16, call.Verdict);
        BindOptional(s, 17, call.Findings);
        sqlite3_bind_int64(s, 18, sqlite3_int64(call.FramesLeftOut));
        // After the first failed step, the && skips the remaining steps, and the whole batch is
        // rolled back below.
        ok = ok && sqlite3_step(s) == SQLITE_DONE;
        for (const TCallFrames& part : call.Frames) {
            QStringList packets;
            packets.reserve(qsizetype(part.Packets.size()));
            // The packet numbers are stored as comma-separated text, so {3, 7, 9} becomes "3,7,9";
            // ReadFrames splits them back.
            for (const uint64_t packet : part.Packets)
                packets << QString::number(packet);
            sqlite3_reset(m_insertFrames);
            sqlite3_bind_int64(m_insertFrames, 1, call.Id);
            BindText(m_insertFrames, 2, part.File);
            BindText(m_insertFrames, 3, packets.join(u','));
            ok = ok && sqlite3_step(m_insertFrames) == SQLITE_DONE;
        }
        sqlite3_reset(m_insertNumbers);
        // The full-text row shares the call's id as rowid, which lets Calls filter with "id IN
        // (SELECT rowid ...)".
        sqlite3_bind_int64(m_insertNumbers, 1, call.Id);
        BindText(m_insertNumbers, 2, call.Calling + u' ' + call.Called + u' ' + call.Connected);
        ok = ok && sqlite3_step(m_insertNumbers) == SQLITE_DONE;
    }
    for (const TGapRecord& gap : gaps) {
        sqlite3_stmt* s = m_insertGap;
        sqlite3_reset(s);
        BindText(s, 1, gap.Line);
        BindTime(s, 2, gap.FromUs);
        BindTime(s, 3, gap.ToUs);
        sqlite3_bind_int64(s, 4, sqlite3_int64(gap.Lost));
        BindText(s, 5, gap.Reason);
        ok = ok && sqlite3_step(s) == SQLITE_DONE;
    }
    for (const TVerdictUpdate& update : updates) {
        sqlite3_stmt* s = m_updateVerdict;
        sqlite3_reset(s);
        sqlite3_bind_int64(s, 1, update.Findings);
        BindText(s, 2, update.Verdict);
        sqlite3_bind_int64(s, 3, update.Id);
        ok = ok && sqlite3_step(s) == SQLITE_DONE;
    }
    if (!ok) {
        Fail("cannot write the index");
        Exec("ROLLBACK");
        return false;
    }
    // A failed COMMIT is rolled back and reported as false.
    return Exec("COMMIT") || (Exec("ROLLBACK"), false);
}

bool TRecordIndex::FileStarted(const QString& file, uint64_t startUs)
{
    // REPLACE removes an existing row with the same path, so end, packets and bytes go back to
    // NULL and removed to 0.
    TStatement s{Prepare("INSERT OR REPLACE INTO files(path, start_us) VALUES(?,?)")};
    if (!s.s)
        return false;
    BindText(s.s, 1, file);
    BindTime(s.s, 2, startUs);
    return sqlite3_step(s.s) == SQLITE_DONE || Fail("cannot write the index");
}

bool TRecordIndex::FileFinished(const QString& file, uint64_t endUs, uint64_t packets, uint64_t bytes)
{
    // An unknown path changes no row but still finishes with SQLITE_DONE, so it returns true.
    TStatement s{Prepare("UPDATE files SET end_us = ?, packets = ?, bytes = ? WHERE path = ?")};
    if (!s.s)
        return false;
    BindTime(s.s, 1, endUs);
    sqlite3_bind_int64(s.s, 2, sqlite3_int64(packets));
    sqlite3_bind_int64(s.s, 3, sqlite3_int64(bytes));
    BindText(s.s, 4, file);
    return sqlite3_step(s.s) == SQLITE_DONE || Fail("cannot write the index");
}

bool TRecordIndex::FilesRemoved(const QStringList& files)
{
    TStatement s{Prepare("UPDATE files SET removed = 1 WHERE path = ?")};
    if (!s.s)
        return false;
    bool ok = true;
    for (const QString& file : files) {
        sqlite3_reset(s.s);
        BindText(s.s, 1, file);
        // The step comes before ok, so every file is marked even after an earlier failure.
        ok = sqlite3_step(s.s) == SQLITE_DONE && ok;
    }
    return ok || Fail("cannot write the index");
}

void TRecordIndex::ReadFrames(TRecordedCall& call)
{
    TStatement s{Prepare("SELECT file, packets FROM call_frames WHERE call_id = ? ORDER BY rowid")};
    if (!s.s)
        return;
    sqlite3_bind_int64(s.s, 1, call.Id);
    while (sqlite3_step(s.s) == SQLITE_ROW) {
        TCallFrames part;
        part.File = ColumnText(s.s, 0);
        // SkipEmptyParts turns empty or NULL packet text into no packets instead of a packet 0.
        for (const QString& packet : ColumnText(s.s, 1).split(u',', Qt::SkipEmptyParts))
            part.Packets.push_back(packet.toULongLong());
        call.Frames.push_back(std::move(part));
    }
}

std::vector<TRecordedCall> TRecordIndex::Calls(const TCallQuery& query)
{
    // "WHERE 1" lets every filter be added with AND.
    QByteArray sql = QByteArray("SELECT ") + kCallColumns + " FROM calls WHERE 1";
    if (query.FromUs != 0)
        sql += " AND start_us >= :from";
    if (query.ToUs != 0)
        sql += " AND start_us < :to";
    // Three characters or more are found through the trigram index, which
    // serves LIKE only without an ESCAPE clause: text with a wildcard
    // character in it is found by scanning, as are shorter numbers.
    const bool literal = !query.Number.contains(u'%') && !query.Number.contains(u'_');
    if (query.Number.size() >= 3 && literal)
        sql += " AND id IN (SELECT rowid FROM call_numbers WHERE numbers LIKE :number)";
    else if (!query.Number.isEmpty())
        sql += " AND (calling LIKE :number ESCAPE '\\' OR called LIKE :number ESCAPE '\\'"
               " OR connected LIKE :number ESCAPE '\\')";
    if (query.Cause)
        sql += " AND cause = :cause";
    if (query.FailedOnly)
        sql += " AND failed = 1";
    if (!query.Line.isEmpty())
        sql += " AND line = :line";
    sql += " ORDER BY start_us, id";
    // SQLite accepts OFFSET only after LIMIT, and LIMIT -1 means no limit: Limit 0 with Offset 50
    // gives "LIMIT -1 OFFSET 50".
    if (query.Limit != 0 || query.Offset != 0)
        sql += " LIMIT " + (query.Limit != 0 ? QByteArray::number(qulonglong(query.Limit)) : QByteArray("-1"));
    if (query.Offset != 0)
        sql += " OFFSET " + QByteArray::number(qulonglong(query.Offset));
    std::vector<TRecordedCall> calls;
    TStatement s{Prepare(sql.constData())};
    if (!s.s)
        return calls;
    // Parameters are looked up by name, since their positions depend on which filters were added.
    const auto bind = [&s](const char* name) { return sqlite3_bind_parameter_index(s.s, name); };
    if (query.FromUs != 0)
        sqlite3_bind_int64(s.s, bind(":from"), sqlite3_int64(query.FromUs));
    if (query.ToUs != 0)
        sqlite3_bind_int64(s.s, bind(":to"), sqlite3_int64(query.ToUs));
    if (!query.Number.isEmpty())
        BindText(s.s, bind(":number"), literal ? u'%' + query.Number + u'%' : LikePattern(query.Number));
    if (query.Cause)
        sqlite3_bind_int64(s.s, bind(":cause"), *query.Cause);
    if (!query.Line.isEmpty())
        BindText(s.s, bind(":line"), query.Line);
    while (sqlite3_step(s.s) == SQLITE_ROW)
        calls.push_back(ReadCall(s.s));
    // Each call costs one more query to read its frames.
    if (query.WithFrames)
        for (TRecordedCall& call : calls)
            ReadFrames(call);
    return calls;
}

std::optional<TRecordedCall> TRecordIndex::Call(int64_t id)
{
    TStatement s{Prepare((QByteArray("SELECT ") + kCallColumns + " FROM calls WHERE id = ?").constData())};
    if (!s.s)
        return std::nullopt;
    sqlite3_bind_int64(s.s, 1, id);
    if (sqlite3_step(s.s) != SQLITE_ROW)
        return std::nullopt;
    TRecordedCall call = ReadCall(s.s);
    ReadFrames(call);
    return call;
}

std::vector<TGapRecord> TRecordIndex::Gaps()
{
    // Id 0 and limit 0 give every gap, in id order.
    return GapsAfter(0, 0);
}

std::vector<TGapRecord> TRecordIndex::GapsAfter(int64_t id, size_t limit)
{
    std::vector<TGapRecord> gaps;
    TStatement s{Prepare("SELECT line, from_us, to_us, lost, reason, id FROM gaps WHERE id > ? ORDER BY id LIMIT ?")};
    if (!s.s)
        return gaps;
    sqlite3_bind_int64(s.s, 1, id);
    // A limit of 0 becomes LIMIT -1, which means no limit.
    sqlite3_bind_int64(s.s, 2, limit == 0 ? -1 : sqlite3_int64(limit));
    while (sqlite3_step(s.s) == SQLITE_ROW)
        gaps.push_back({ColumnText(s.s, 0), uint64_t(sqlite3_column_int64(s.s, 1)),
                        uint64_t(sqlite3_column_int64(s.s, 2)), uint64_t(sqlite3_column_int64(s.s, 3)),
                        ColumnText(s.s, 4), sqlite3_column_int64(s.s, 5)});
    return gaps;
}

std::vector<TRecordedCall> TRecordIndex::CallsAfter(int64_t id, size_t limit)
{
    std::vector<TRecordedCall> calls;
    // Returns calls in id order after a given id, so a reader can page through new rows by passing
    // the last id it saw; frames are always read.
    TStatement s{Prepare((QByteArray("SELECT ") + kCallColumns + " FROM calls WHERE id > ? ORDER BY id LIMIT ?").constData())};
    if (!s.s)
        return calls;
    sqlite3_bind_int64(s.s, 1, id);
    sqlite3_bind_int64(s.s, 2, limit == 0 ? -1 : sqlite3_int64(limit));
    while (sqlite3_step(s.s) == SQLITE_ROW)
        calls.push_back(ReadCall(s.s));
    for (TRecordedCall& call : calls)
        ReadFrames(call);
    return calls;
}
