/*
 * Wraps libpq for the store. TPgSession owns one connection, opened by Connect with a timeout and
 * a UTC session time zone, and runs statements through Exec with text parameters, Run for SQL
 * without parameters and CopyIn for COPY FROM STDIN. On failure each call keeps libpq's message
 * for ErrorString. TPgResult shares ownership of a PGresult and reads cells as text or numbers,
 * treating a missing result or a row past the end as NULL. Free helpers escape COPY fields,
 * inspect connection strings and turn text, numbers and microsecond times into parameter values.
 */
#include "PgSession.h"

#include <libpq-fe.h>

#include <cstdio>
#include <ctime>

TPgResult::TPgResult(pg_result* result)
    : m_result(result, PQclear)
{
    // A null result, as a default-constructed one has, counts as failed.
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    m_ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

int TPgResult::Rows() const
{
    return m_result ? PQntuples(m_result.get()) : 0;
}

bool TPgResult::IsNull(int row, int column) const
{
    // A missing result or a row past the end reads as NULL, so Text gives an empty string and
    // Number 0.
    return !m_result || row >= Rows() || PQgetisnull(m_result.get(), row, column);
}

QString TPgResult::Text(int row, int column) const
{
    if (IsNull(row, column))
        return QString();
    return QString::fromUtf8(PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column));
}

qint64 TPgResult::Number(int row, int column) const
{
    // Text that does not parse as an integer also gives 0.
    return IsNull(row, column) ? 0 : QByteArray(PQgetvalue(m_result.get(), row, column)).toLongLong();
}

QByteArray TPgResult::State() const
{
    // Empty when there is no result or the failure carried no SQLSTATE.
    const char* state = m_result ? PQresultErrorField(m_result.get(), PG_DIAG_SQLSTATE) : nullptr;
    return state ? QByteArray(state) : QByteArray();
}

TPgSession::~TPgSession()
{
    Close();
}

bool TPgSession::Connect(const QString& url, int timeoutSeconds)
{
    // Any previous connection is closed first, so calling Connect again reconnects.
    Close();
    // The URL comes last so that what it says wins over the defaults here.
    const QByteArray timeout = QByteArray::number(timeoutSeconds);
    const QByteArray dbname = url.toUtf8();
    const char* const keys[] = {"connect_timeout", "application_name", "client_encoding", "dbname", nullptr};
    const char* const values[] = {timeout.constData(), "vessik", "UTF8", dbname.constData(), nullptr};
    // An expand_dbname of 1 makes libpq expand the dbname value as a URL or key=value string,
    // whose settings override the earlier keys.
    m_conn = PQconnectdbParams(keys, values, 1);
    if (m_conn == nullptr || PQstatus(m_conn) != CONNECTION_OK) {
        // PQconnectdbParams returns null only when it cannot allocate the connection object.
        m_error = m_conn ? QString::fromUtf8(PQerrorMessage(m_conn)).trimmed() : QStringLiteral("out of memory");
        Close();
        return false;
    }
    // Notices ("already exists, skipping") are no news to a program.
    PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
    // Times go in and come out as UTC text; the client shows local time.
    if (!Run("SET TIME ZONE 'UTC'")) {
        // Run has already stored the error message.
        Close();
        return false;
    }
    return true;
}

void TPgSession::Close()
{
    if (m_conn != nullptr)
        PQfinish(m_conn);
    m_conn = nullptr;
}

bool TPgSession::Connected() const
{
    // Also false once libpq has seen the connection break.
    return m_conn != nullptr && PQstatus(m_conn) == CONNECTION_OK;
}

TPgResult TPgSession::Exec(const char* sql, const std::vector<TPgValue>& values)
{
    if (m_conn == nullptr) {
        m_error = QStringLiteral("not connected");
        return TPgResult();
    }
    std::vector<const char*> pointers;
    pointers.reserve(values.size());
    for (const TPgValue& value : values)
        pointers.push_back(value ? value->constData() : nullptr);
    // Null types, lengths and formats with result format 0: every parameter is text with
    // server-inferred types, and results come back as text.
    TPgResult result(PQexecParams(m_conn, sql, int(values.size()), nullptr, pointers.data(), nullptr, nullptr, 0));
    if (!result.Ok())
        m_error = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
    return result;
}

bool TPgSession::Run(const char* sql)
{
    if (m_conn == nullptr) {
        m_error = QStringLiteral("not connected");
        return false;
    }
    const TPgResult result(PQexec(m_conn, sql));
    if (!result.Ok())
        m_error = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
    return result.Ok();
}

bool TPgSession::CopyIn(const char* sql, const QByteArray& rows)
{
    if (m_conn == nullptr) {
        m_error = QStringLiteral("not connected");
        return false;
    }
    PGresult* start = PQexec(m_conn, sql);
    // PQexec starts the COPY; any status other than COPY_IN, such as a syntax error or a statement
    // that is not a COPY, fails before any row is sent.
    const bool copying = PQresultStatus(start) == PGRES_COPY_IN;
    PQclear(start);
    if (!copying) {
        m_error = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        return false;
    }
    const bool sent = PQputCopyData(m_conn, rows.constData(), int(rows.size())) == 1;
    // A failed send still ends the copy, with an error message that makes the server abort it.
    bool ok = PQputCopyEnd(m_conn, sent ? nullptr : "the rows could not be sent") == 1 && sent;
    // Results are drained until null so the connection is ready for the next command; any result
    // that is not OK fails the whole copy.
    while (PGresult* result = PQgetResult(m_conn)) {
        ok = ok && PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
    }
    if (!ok)
        m_error = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
    return ok;
}

void CopyField(QByteArray& row, const TPgValue& value, bool first)
{
    if (!first)
        row += '\t';
    if (!value) {
        row += "\\N";
        return;
    }
    // Example: the value a, tab, b is written as a\tb with a literal backslash, so the tab cannot
    // split the field.
    for (const char c : *value) {
        switch (c) {
        case '\\': row += "\\\\"; break;
        case '\t': row += "\\t"; break;
        case '\n': row += "\\n"; break;
        case '\r': row += "\\r"; break;
        default: row += c;
        }
    }
}

bool UrlHasPassword(const QString& url)
{
    // No error message is requested; text that does not parse counts as having no password.
    PQconninfoOption* options = PQconninfoParse(url.toUtf8().constData(), nullptr);
    if (options == nullptr)
        return false;
    bool found = false;
    // libpq ends the option array with an entry whose keyword is null.
    for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option)
        if (QByteArray(option->keyword) == "password" && option->val != nullptr && option->val[0] != '\0')
            found = true;
    PQconninfoFree(options);
    return found;
}

bool UrlValid(const QString& url, QString* error)
{
    char* message = nullptr;
    PQconninfoOption* options = PQconninfoParse(url.toUtf8().constData(), &message);
    if (options == nullptr) {
        if (error != nullptr)
            *error = message ? QString::fromUtf8(message).trimmed() : QStringLiteral("not a connection string");
        // Freed after it has been copied into error.
        PQfreemem(message);
        return false;
    }
    PQconninfoFree(options);
    return true;
}

TPgValue PgText(const QString& text)
{
    // Empty and null QStrings both become SQL NULL.
    if (text.isEmpty())
        return std::nullopt;
    return text.toUtf8();
}

TPgValue PgNumber(qint64 number)
{
    return QByteArray::number(number);
}

TPgValue PgTime(uint64_t timeUs)
{
    if (timeUs == 0)
        return std::nullopt;
    // Example: 1500000 µs gives 1 second and the fraction 500000, written after the seconds as
    // .500000; the +00 suffix marks UTC.
    const time_t seconds = time_t(timeUs / 1000000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[48];
    const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%06u+00", utc.tm_year + 1900,
                                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                                unsigned(timeUs % 1000000));
    return QByteArray(text, n);
}

uint64_t PgTimeUs(const QString& text)
{
    // Expects a plain integer count of microseconds; empty or unparsable text gives 0, the value
    // PgTime maps to NULL.
    return text.isEmpty() ? 0 : text.toULongLong();
}
