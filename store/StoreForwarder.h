#pragma once
// Forwards a recording to the store. The recording folder is the spool: its
// index holds every call and gap, and store.position the last of each that
// the store has confirmed. A batch is committed in the store before the
// position moves, and every row is keyed, so a store that is down, a
// connection cut in the middle of a commit or a recorder killed between the
// two loses nothing and stores nothing twice. The backlog is what the folder
// holds.

#include "PgSession.h"
#include "RecordIndex.h"
#include "StoreWriter.h"

#include <QString>

#include <cstdint>
#include <functional>

struct TForwardSettings {
    QString Folder; // the recording
    QString Url;    // the store
    QString Site;
};

struct TForwardPosition {
    int64_t Calls = 0; // the last id forwarded
    int64_t Gaps = 0;
};

class TStoreForwarder {
public:
    static constexpr const char* kPositionFile = "store.position";
    static constexpr size_t kBatch = 2000;

    explicit TStoreForwarder(const TForwardSettings& settings);

    // Forwards all the spool holds beyond the position; false when the store
    // or the index cannot be reached (ErrorString()), to be tried again.
    bool Forward();
    void Disconnect();
    QString ErrorString() const { return m_error; }
    TForwardPosition Position() const { return m_position; }
    uint64_t Forwarded() const { return m_forwarded; }

    // Called on the forwarding thread.
    std::function<void(const QString& text)> OnMessage;

    // The position is about one site in one store: in another, it starts afresh.
    static bool ReadPosition(const QString& folder, const QString& site, const QString& store,
                             TForwardPosition& position);

private:
    bool Connect();
    bool SavePosition();
    bool Fail(const QString& text);

    TForwardSettings m_settings;
    TPgSession m_session;
    TStoreWriter m_writer;
    TRecordIndex m_index;
    TForwardPosition m_position;
    QString m_storeId;
    bool m_failing = false;
    uint64_t m_forwarded = 0;
    QString m_error;
};
