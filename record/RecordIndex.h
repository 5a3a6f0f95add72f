#pragma once
// The index of a recording: an SQLite database beside the captures, in WAL
// mode, with its schema version stored (user_version) and migrated forward
// on open. Calls go in by batch, one transaction each, so the index is
// consistent whenever the process ends. The captures stay the record: the
// index can be rebuilt from them, never the other way round.

#include "CallRecord.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// What `calls` asks for; every part is optional.
struct TCallQuery {
    uint64_t FromUs = 0; // calls that started at or after
    uint64_t ToUs = 0;   // calls that started before; 0: no bound
    QString Number;      // part of the calling, called or connected number
    std::optional<uint32_t> Cause;
    bool FailedOnly = false;
    QString Line;
    size_t Limit = 0; // 0: all
    size_t Offset = 0; // calls of the answer skipped, for reading page by page
    bool WithFrames = true; // false: where the frames are is left out (a list needs no more)
};

struct TGapRecord {
    QString Line;
    uint64_t FromUs = 0;
    uint64_t ToUs = 0;
    uint64_t Lost = 0;
    QString Reason;
    int64_t Id = 0; // in the index; 0 before it is written
};

// A call's findings and verdict after a finding that came once it was written.
struct TVerdictUpdate {
    int64_t Id = 0;
    uint32_t Findings = 0;
    QString Verdict;
};

class TRecordIndex {
public:
    static constexpr int kSchemaVersion = 1;
    static constexpr const char* kFileName = "index.sqlite";

    TRecordIndex() = default;
    ~TRecordIndex();
    TRecordIndex(const TRecordIndex&) = delete;
    TRecordIndex& operator=(const TRecordIndex&) = delete;

    // Creates or migrates the index of the folder; readOnly for queries.
    bool Open(const QString& folder, bool readOnly = false);
    void Close();
    QString ErrorString() const { return m_error; }
    int SchemaVersion();

    // The id the next call gets.
    int64_t NextCallId();
    // One transaction: the calls (with their ids set), the gaps and the
    // verdicts of calls written before.
    bool AddBatch(const std::vector<TRecordedCall>& calls, const std::vector<TGapRecord>& gaps,
                  const std::vector<TVerdictUpdate>& updates = {});
    bool FileStarted(const QString& file, uint64_t startUs);
    bool FileFinished(const QString& file, uint64_t endUs, uint64_t packets, uint64_t bytes);
    bool FilesRemoved(const QStringList& files);

    std::vector<TRecordedCall> Calls(const TCallQuery& query);
    std::optional<TRecordedCall> Call(int64_t id);
    std::vector<TGapRecord> Gaps();
    // What was written after the given ids, in the order written (for
    // forwarding): at most `limit` of each.
    std::vector<TRecordedCall> CallsAfter(int64_t id, size_t limit);
    std::vector<TGapRecord> GapsAfter(int64_t id, size_t limit);

private:
    bool Exec(const char* sql);
    bool Migrate();
    bool Fail(const char* what);
    void ReadFrames(TRecordedCall& call);
    sqlite3_stmt* Prepare(const char* sql);

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insertCall = nullptr;
    sqlite3_stmt* m_insertFrames = nullptr;
    sqlite3_stmt* m_insertNumbers = nullptr;
    sqlite3_stmt* m_insertGap = nullptr;
    sqlite3_stmt* m_updateVerdict = nullptr;
    QString m_error;
};
