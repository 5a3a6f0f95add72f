/*
 * Writes a live trace to a timestamped session file in a state folder, and lists or deletes such
 * files by the start time read from their names. TSessionLog creates its folder and file lazily on
 * the first Append, then hands every row to a TLogWriter. A failure to create either is
 * remembered, and every later Append returns false at once. Sessions and RemoveOld are static and
 * look only at names with the session- prefix and .log suffix.
 */
#include "SessionFiles.h"

#include "LogFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString kPrefix = QStringLiteral("session-");
const QString kSuffix = QStringLiteral(".log");
const QString kStamp = QStringLiteral("yyyyMMdd-hhmmss");

// "session-20261213-145801.log" (or "...-145801-2.log"): its start, or an
// invalid time for a file that is no session.
QDateTime StartOf(const QString& name)
{
    if (!name.startsWith(kPrefix) || !name.endsWith(kSuffix))
        return {};
    // Only the fixed-length stamp after the prefix is read, so a -2 counter before the suffix
    // leaves the start time unchanged.
    const QString stamp = name.mid(kPrefix.size(), kStamp.size());
    return QDateTime::fromString(stamp, kStamp);
}

qint64 CountRows(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    qint64 rows = 0;
    char block[65536];
    qint64 read = 0;
    // Rows are counted as newline bytes, 64 KiB at a time; a file that cannot be opened counts as
    // 0 rows.
    while ((read = file.read(block, sizeof block)) > 0)
        rows += std::count(block, block + read, '\n');
    return rows;
}

} // namespace

QString DefaultStateFolder()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored, as the XDG base directory rules require.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/Vessik");
}

TSessionLog::TSessionLog(QString folder)
    : m_folder(std::move(folder))
{
}

TSessionLog::~TSessionLog()
{
    Close();
}

bool TSessionLog::Append(std::span<const QStringView> texts, const QDateTime& now)
{
    if (m_failed)
        return false;
    if (!m_writer) {
        // Made with the first row, so that a window that traces nothing
        // leaves no empty sessions behind.
        if (!QDir().mkpath(m_folder)) {
            m_failed = true;
            return false;
        }
        const QString stamp = now.toString(kStamp);
        QString name = QDir(m_folder).filePath(kPrefix + stamp + kSuffix);
        // Sessions started in the same second get -2, -3 and so on, until the name is free.
        for (int n = 2; QFileInfo::exists(name); ++n)
            name = QDir(m_folder).filePath(kPrefix + stamp + u'-' + QString::number(n) + kSuffix);
        m_writer = std::make_unique<TLogWriter>();
        if (!m_writer->Open(name)) {
            m_writer.reset();
            m_failed = true;
            return false;
        }
        m_fileName = name;
    }
    return m_writer->AppendRow(texts);
}

void TSessionLog::Close()
{
    if (m_writer)
        m_writer->Close();
}

std::vector<TSessionInfo> TSessionLog::Sessions(const QString& folder, const QDateTime& now)
{
    std::vector<TSessionInfo> sessions;
    const QDateTime oldest = now.addDays(-kKeepDays);
    const QStringList names =
        QDir(folder).entryList({kPrefix + u'*' + kSuffix}, QDir::Files, QDir::Name | QDir::Reversed);
    for (const QString& name : names) {
        const QDateTime started = StartOf(name);
        // Names with no readable stamp, and starts earlier than kKeepDays days before now, are
        // left out.
        if (!started.isValid() || started < oldest)
            continue;
        const QString file = QDir(folder).filePath(name);
        sessions.push_back({file, started, CountRows(file)});
    }
    // stable_sort keeps the reversed name order among sessions that started in the same second.
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const TSessionInfo& a, const TSessionInfo& b) { return a.Started > b.Started; });
    return sessions;
}

int TSessionLog::RemoveOld(const QString& folder, const QDateTime& now)
{
    int removed = 0;
    const QDateTime oldest = now.addDays(-kKeepDays);
    for (const QString& name : QDir(folder).entryList({kPrefix + u'*' + kSuffix}, QDir::Files)) {
        const QDateTime started = StartOf(name);
        // Only files with a readable stamp older than the window are removed, and the count
        // includes only removals that succeeded.
        if (started.isValid() && started < oldest && QFile::remove(QDir(folder).filePath(name)))
            ++removed;
    }
    return removed;
}
