/*
 * Opens an output target chosen by what the path names: "-" wraps standard output, a FIFO or
 * character device is opened directly and unbuffered, a directory, block device or socket is
 * refused, and a regular or not-yet-existing file goes through a QSaveFile. Open first cancels
 * whatever was open; callers then write through Device() and end with Commit or Cancel. Fail keeps
 * only the first error text, so ErrorString reports the earliest failure.
 */
#include "OutputFile.h"

#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>

namespace {

enum class TTarget { Replace, Direct, Refuse };

// stat follows symbolic links, so a link to a FIFO is written straight into like the FIFO itself.
TTarget TargetKind(const QString& fileName)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(fileName).constData(), &info) != 0)
        return TTarget::Replace; // a new file (or an error the open will report)
    if (S_ISREG(info.st_mode))
        return TTarget::Replace;
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode))
        return TTarget::Direct;
    return TTarget::Refuse;
}

} // namespace

bool TOutputFile::Fail(const QString& text)
{
    // A later failure, such as the close after a failed flush, does not overwrite the cause
    // already recorded.
    if (m_error.isEmpty())
        m_error = text;
    return false;
}

bool TOutputFile::Open(const QString& fileName)
{
    // A device still open from an earlier Open is dropped, and a pending temporary file removed,
    // never committed.
    Cancel();
    m_error.clear();
    if (fileName == QLatin1String("-")) {
        auto out = std::make_unique<QFile>();
        if (!out->open(stdout, QIODevice::WriteOnly))
            return Fail(out->errorString());
        m_device = std::move(out);
        return true;
    }
    switch (TargetKind(fileName)) {
    case TTarget::Refuse:
        return Fail(QStringLiteral("not a regular file, FIFO or character device"));
    case TTarget::Direct: {
        auto out = std::make_unique<QFile>(fileName);
        if (!out->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return Fail(out->errorString());
        m_device = std::move(out);
        return true;
    }
    case TTarget::Replace:
        break;
    }
    auto out = std::make_unique<QSaveFile>(fileName);
    // A directory that takes no new files may still hold a writable file.
    out->setDirectWriteFallback(true);
    if (!out->open(QIODevice::WriteOnly))
        return Fail(out->errorString());
    m_device = std::move(out);
    return true;
}

bool TOutputFile::Commit()
{
    if (!m_device)
        return Fail(QStringLiteral("no file is open"));
    // The last buffered block is written here: its error (a full disk) must
    // not pass unseen, which a plain commit lets happen.
    bool ok = m_device->flush() && m_device->error() == QFileDevice::NoError;
    if (!ok)
        Fail(m_device->errorString());
    // The temporary file replaces the target only after the flush succeeded; on any failure
    // cancelWriting discards it and the old file stays.
    if (auto* save = qobject_cast<QSaveFile*>(m_device.get())) {
        if (ok && !save->commit())
            ok = Fail(save->errorString());
        if (!ok)
            save->cancelWriting();
    } else {
        // Standard output and direct devices have no commit; closing writes what is left, so its
        // error is checked afterwards.
        m_device->close();
        if (ok && m_device->error() != QFileDevice::NoError)
            ok = Fail(m_device->errorString());
    }
    // With the device gone, a second Commit fails with "no file is open".
    m_device.reset();
    return ok;
}

void TOutputFile::Cancel()
{
    if (auto* save = qobject_cast<QSaveFile*>(m_device.get()))
        save->cancelWriting();
    m_device.reset();
}
