#pragma once
// Writes a site's records to the store in batches: one transaction per batch,
// calls by COPY, the rest by multi-row inserts, and every row keyed by what
// it is at its site (the call's or gap's number in the recording), so a batch
// sent twice is stored once. Rows from many recorders meet no lock but their own keys.

#include "PgSession.h"
#include "RecordIndex.h"

#include <QString>

#include <set>
#include <vector>

class TStoreWriter {
public:
    TStoreWriter(TPgSession& session, const QString& site) : m_session(session), m_site(site) {}

    // Names the site in the store (once per connection).
    bool Register();
    bool Write(const std::vector<TRecordedCall>& calls, const std::vector<TGapRecord>& gaps);
    // After a new connection: the months and lines known may be gone.
    void Forget();
    QString ErrorString() const { return m_error; }

private:
    bool Fail(const QString& what);
    bool WriteOnce(const std::vector<TRecordedCall>& calls, const std::vector<TGapRecord>& gaps);
    bool EnsureMonths(const std::vector<TRecordedCall>& calls);
    bool InsertLines(const std::vector<TRecordedCall>& calls, const std::vector<TGapRecord>& gaps);
    bool InsertCalls(const std::vector<TRecordedCall>& calls);
    bool InsertGaps(const std::vector<TGapRecord>& gaps);

    TPgSession& m_session;
    QString m_site;
    std::set<int64_t> m_months; // (year * 12 + month) of partitions made
    std::set<QString> m_lines;
    QString m_error;
};

// Where a call is filed: its start, or the nearest moment known.
uint64_t CallTimeUs(const TRecordedCall& call);
