#include "Recording.h"

#include <QDir>
#include <QFileInfo>

bool TRecording::Open(const QString& folder)
{
    m_folder = folder;
    m_error.clear();
    if (!QFileInfo::exists(QDir(folder).filePath(QLatin1String(TRecordIndex::kFileName)))) {
        m_error = QStringLiteral("no recording in \"%1\"").arg(folder);
        return false;
    }
    if (!m_index.Open(folder, true)) {
        m_error = QStringLiteral("cannot read the index of \"%1\": %2").arg(folder, m_index.ErrorString());
        return false;
    }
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
