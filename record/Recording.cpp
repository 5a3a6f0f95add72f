/*
 * Opens a recording folder for reading through its index and then serves pages of calls and the
 * capture of one call. When the index file is missing or will not open, the index is rebuilt from
 * the capture files and opened again. Calls and Capture both read the index that Open opened, so
 * Open must succeed first. Capture also uses the folder that Open stored.
 */
#include "Recording.h"

#include "Reindex.h"
#include "Retention.h"

#include <QDir>
#include <QFileInfo>

bool TRecording::Open(const QString& folder)
{
    m_folder = folder;
    m_error.clear();
    m_rebuilt = false;
    const bool indexed = QFileInfo::exists(QDir(folder).filePath(QLatin1String(TRecordIndex::kFileName)));
    if (indexed && m_index.Open(folder, true))
        return true;
    // The reason the existing index would not open is kept before the rebuild, so the error can
    // name it if the folder turns out to hold no captures.
    const QString damage = indexed ? m_index.ErrorString() : QString();
    // The captures are the record: an index lost or damaged is built from them.
    if (CaptureFiles(folder).isEmpty()) {
        m_error = indexed ? QStringLiteral("cannot read the index of \"%1\": %2").arg(folder, damage)
                          : QStringLiteral("no recording in \"%1\"").arg(folder);
        return false;
    }
    const TReindexResult rebuilt = RebuildIndex(folder);
    if (!rebuilt.Ok) {
        m_error = QStringLiteral("cannot rebuild the index of \"%1\": %2").arg(folder, rebuilt.Error);
        return false;
    }
    if (!m_index.Open(folder, true)) {
        m_error = QStringLiteral("cannot read the index of \"%1\": %2").arg(folder, m_index.ErrorString());
        return false;
    }
    m_rebuilt = true;
    return true;
}

std::vector<TRecordedCall> TRecording::Calls(size_t offset, size_t count)
{
    TCallQuery query;
    query.Offset = offset;
    query.Limit = count;
    query.WithFrames = false;
    return m_index.Calls(query);
}

TCallCapture TRecording::Capture(int64_t id)
{
    const auto call = m_index.Call(id);
    if (!call) {
        TCallCapture missing;
        missing.Error = QStringLiteral("no call %1 in \"%2\"").arg(id).arg(m_folder);
        return missing;
    }
    return CaptureCall(m_folder, *call);
}
