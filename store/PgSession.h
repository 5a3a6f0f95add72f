#pragma once
// One connection to the store through libpq: every statement goes with its
// values as parameters (text form), never spliced into the SQL; a result
// owns its PGresult.

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

struct pg_conn;
struct pg_result;

// A parameter: text, or SQL NULL.
using TPgValue = std::optional<QByteArray>;

class TPgResult {
public:
    explicit TPgResult(pg_result* result = nullptr);
    bool Ok() const { return m_ok; }
    int Rows() const;
    bool IsNull(int row, int column) const;
    QString Text(int row, int column) const;
    qint64 Number(int row, int column) const;
    // The five-character SQLSTATE of a failure ("42501": no privilege).
    QByteArray State() const;

private:
    std::shared_ptr<pg_result> m_result;
    bool m_ok = false;
};

class TPgSession {
public:
    TPgSession() = default;
    ~TPgSession();
    TPgSession(const TPgSession&) = delete;
    TPgSession& operator=(const TPgSession&) = delete;

    // A URL (postgresql://user@host:port/db) or a key=value string; libpq's
    // environment, service and password files apply as they always do.
    bool Connect(const QString& url, int timeoutSeconds = 10);
    void Close();
    bool Connected() const;
    QString ErrorString() const { return m_error; }

    TPgResult Exec(const char* sql, const std::vector<TPgValue>& values = {});
    TPgResult Exec(const QByteArray& sql, const std::vector<TPgValue>& values = {})
    {
        return Exec(sql.constData(), values);
    }
    // Statements without parameters, several at once; false with ErrorString().
    bool Run(const char* sql);
    // COPY ... FROM STDIN with the rows in COPY's text form (see CopyField).
    bool CopyIn(const char* sql, const QByteArray& rows);

private:
    pg_conn* m_conn = nullptr;
    QString m_error;
};

// The URL as given carries a password (which belongs in the password file).
bool UrlHasPassword(const QString& url);
// Whether the text parses as a connection string at all, with libpq's message.
bool UrlValid(const QString& url, QString* error);

// One field of a row for CopyIn: tab before every field but the first, NULL
// as \N, and backslash, tab, line feed and carriage return escaped.
void CopyField(QByteArray& row, const TPgValue& value, bool first = false);

TPgValue PgText(const QString& text);       // NULL for an empty one, as calls.jsonl has it
TPgValue PgNumber(qint64 number);
TPgValue PgTime(uint64_t timeUs);           // timestamptz; NULL for 0
uint64_t PgTimeUs(const QString& text);     // from "epoch microseconds" text
