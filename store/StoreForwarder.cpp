/*
 * Moves calls and gaps from a recording folder's index into the store in batches, and keeps a
 * position file beside the recording. Forward opens the index and connects on demand through
 * Connect. Connect migrates the schema when it can, registers the site and reloads the position
 * for the store it finds. Forward then loops: it reads up to kBatch calls and gaps past the
 * position, writes them through the writer, then moves and saves the position. Fail records every
 * error but reports only the first of a run of failures through OnMessage, and a successful
 * Forward reports the recovery and clears that state.
 */
#include "StoreForwarder.h"

#include "StoreSchema.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

// m_session is declared before m_writer, so it is constructed first and the writer is handed an
// object that already exists.
TStoreForwarder::TStoreForwarder(const TForwardSettings& settings)
    : m_settings(settings), m_writer(m_session, settings.Site)
{
}

bool TStoreForwarder::ReadPosition(const QString& folder, const QString& site, const QString& store,
                                   TForwardPosition& position)
{
    // The position is reset first, so every return below leaves zero counters unless this file's
    // site and store match.
    position = TForwardPosition();
    QFile file(QDir(folder).filePath(QLatin1String(kPositionFile)));
    // No file yet means nothing was forwarded, so the position starts from zero and this is not an
    // error.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    // Unparseable or non-object JSON gives an empty object, and that is reported as a failure
    // rather than quietly restarting from zero.
    if (object.isEmpty())
        return false;
    // Another site's or store's position says nothing about what this one has.
    if (object.value(QLatin1String("site")).toString() != site
        || object.value(QLatin1String("store")).toString() != store)
        return true;
    position.Calls = object.value(QLatin1String("calls")).toInteger();
    position.Gaps = object.value(QLatin1String("gaps")).toInteger();
    return true;
}

bool TStoreForwarder::SavePosition()
{
    // QSaveFile writes to a temporary file and replaces the old one only on commit, so an
    // interrupted write leaves the previous position in place.
    QSaveFile file(QDir(m_settings.Folder).filePath(QLatin1String(kPositionFile)));
    const QJsonObject object{{QStringLiteral("store"), m_storeId},
                             {QStringLiteral("site"), m_settings.Site},
                             {QStringLiteral("calls"), qint64(m_position.Calls)},
                             {QStringLiteral("gaps"), qint64(m_position.Gaps)}};
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(object).toJson(QJsonDocument::Compact)) < 0
        || !file.commit())
        return Fail(QStringLiteral("cannot write \"%1\": %2").arg(file.fileName(), file.errorString()));
    return true;
}

bool TStoreForwarder::Fail(const QString& text)
{
    m_error = text;
    // Only the first failure of a run is announced; later ones just update m_error until Forward
    // succeeds and clears m_failing.
    if (!m_failing && OnMessage)
        OnMessage(text + QStringLiteral("; the records wait in the recording folder"));
    m_failing = true;
    return false;
}

void TStoreForwarder::Disconnect()
{
    m_session.Close();
}

bool TStoreForwarder::Connect()
{
    if (!m_session.Connect(m_settings.Url))
        return Fail(QStringLiteral("cannot reach the store: ") + m_session.ErrorString());
    // The cached partitions and lines belong to the previous connection's store and may not exist
    // in this one.
    m_writer.Forget();
    // The first recorder to come with a newer program migrates the store,
    // when its role may; otherwise it writes what the schema it finds holds.
    QString error;
    const int version = store::SchemaVersion(m_session);
    // This is fatal when the version cannot be read, when the store is newer than this program, or
    // when migration fails on a database with no schema at all. A failed migration of an existing
    // older schema is passed over, and the recorder writes to that schema.
    if (version < 0 || version > store::kSchemaVersion
        || (version < store::kSchemaVersion && !store::Migrate(m_session, error) && version == 0)) {
        if (error.isEmpty())
            error = version < 0 ? m_session.ErrorString()
                                : QStringLiteral("the store has schema version %1, newer than this program's %2")
                                      .arg(version)
                                      .arg(store::kSchemaVersion);
        m_session.Close();
        return Fail(QStringLiteral("cannot use the store: ") + error);
    }
    // Names the site in the sites table before any of its rows go in.
    if (!m_writer.Register()) {
        m_session.Close();
        return Fail(m_writer.ErrorString());
    }
    // The store may be another one than last time (a new database behind the
    // same URL): the position is read afresh for it.
    m_storeId = store::StoreId(m_session);
    // An unreadable position file stops the connection rather than resending the whole spool from
    // zero.
    if (!ReadPosition(m_settings.Folder, m_settings.Site, m_storeId, m_position)) {
        m_session.Close();
        return Fail(QStringLiteral("cannot read \"%1\"").arg(QLatin1String(kPositionFile)));
    }
    return true;
}

bool TStoreForwarder::Forward()
{
    // The index is opened afresh on each Forward, so records added since the last run are seen.
    if (!m_index.Open(m_settings.Folder, true))
        return Fail(QStringLiteral("cannot read the index: ") + m_index.ErrorString());
    if (!m_session.Connected() && !Connect())
        return false;
    for (;;) {
        // Calls and gaps advance independently. A pass may hold up to kBatch of each, and the loop
        // ends only when both lists come back empty.
        const std::vector<TRecordedCall> calls = m_index.CallsAfter(m_position.Calls, kBatch);
        const std::vector<TGapRecord> gaps = m_index.GapsAfter(m_position.Gaps, kBatch);
        if (!m_index.ErrorString().isEmpty()) {
            const QString error = m_index.ErrorString();
            m_index.Close();
            return Fail(QStringLiteral("cannot read the index: ") + error);
        }
        if (calls.empty() && gaps.empty())
            break;
        if (!m_writer.Write(calls, gaps)) {
            const QString error = m_writer.ErrorString();
            m_session.Close(); // a fresh connection next time; the batch goes again
            return Fail(error);
        }
        // The position moves to the last id of each non-empty list only after Write has committed.
        // If SavePosition then fails, the next run sends the batch again and the store's keys skip
        // the rows it already holds.
        if (!calls.empty())
            m_position.Calls = calls.back().Id;
        if (!gaps.empty())
            m_position.Gaps = gaps.back().Id;
        // Counts calls only; gaps are not added to the total.
        m_forwarded += calls.size();
        if (!SavePosition())
            return false;
    }
    m_index.Close();
    if (m_failing && OnMessage)
        OnMessage(QStringLiteral("the store takes the records again"));
    m_failing = false;
    m_error.clear();
    return true;
}
