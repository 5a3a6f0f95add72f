/*
 * Lists a recording's capture files and deletes them by age or by total size. CaptureFiles takes
 * only day folders whose names have the digit pattern of a date, then each one's .pcapng files,
 * all in name order. ApplyRetention walks that list from the front, so when the size limit is
 * exceeded it deletes from the first files until the total fits.
 */
#include "Retention.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

QStringList CaptureFiles(const QString& folder)
{
    static const QRegularExpression dayName(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    QStringList files;
    const QDir root(folder);
    for (const QString& day : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!dayName.match(day).hasMatch())
            continue;
        for (const QString& file : QDir(root.filePath(day)).entryList({QStringLiteral("*.pcapng")}, QDir::Files, QDir::Name))
            files << day + u'/' + file;
    }
    return files;
}

QStringList ApplyRetention(const QString& folder, const TRetentionLimits& limits, uint64_t nowUs,
                           const QString& currentFile)
{
    if (limits.KeepUs == 0 && limits.KeepBytes == 0)
        return {};
    const QDir root(folder);
    struct TEntry {
        QString Name;
        uint64_t Size;
        uint64_t ModifiedUs;
    };
    std::vector<TEntry> entries;
    uint64_t total = 0;
    for (const QString& name : CaptureFiles(folder)) {
        const QFileInfo info(root.filePath(name));
        // Modification times before the epoch count as 0, and milliseconds become microseconds so
        // they can be compared with nowUs.
        const uint64_t modified = uint64_t(std::max<qint64>(0, info.lastModified().toMSecsSinceEpoch())) * 1000;
        entries.push_back({name, uint64_t(info.size()), modified});
        total += uint64_t(info.size());
    }
    QStringList removed;
    for (const TEntry& entry : entries) {
        if (entry.Name == currentFile)
            continue;
        const bool tooOld = limits.KeepUs != 0 && entry.ModifiedUs + limits.KeepUs < nowUs;
        const bool overSize = limits.KeepBytes != 0 && total > limits.KeepBytes;
        if (!tooOld && !overSize)
            continue;
        // A file that cannot be removed stays counted in the total, and the walk goes on with the
        // next one.
        if (!QFile::remove(root.filePath(entry.Name)))
            continue;
        total -= entry.Size;
        removed << entry.Name;
        const QString day = entry.Name.section(u'/', 0, 0);
        root.rmdir(day); // only when empty
    }
    return removed;
}
