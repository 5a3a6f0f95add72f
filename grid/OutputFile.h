#pragma once
// A file that a command or the window writes as a whole. A regular file (or
// a new one) is written under a temporary name that takes the old file's
// place only once every write, the flush and the sync have succeeded, so a
// failed write (a full disk) leaves the old file as it was. A FIFO or a
// character device is written straight into: it is never replaced by a
// regular file. "-" is standard output.

#include <QFileDevice>
#include <QString>

#include <memory>

class TOutputFile {
public:
    // False, with ErrorString, when the file cannot be written; a directory,
    // block device or socket is refused.
    bool Open(const QString& fileName);
    QFileDevice* Device() const { return m_device.get(); }
    // Flushes and checks every write before the file takes its place; false,
    // with ErrorString, when anything failed (the old file is kept).
    bool Commit();
    // Drops what was written (a temporary file is removed).
    void Cancel();
    QString ErrorString() const { return m_error; }

private:
    bool Fail(const QString& text);

    std::unique_ptr<QFileDevice> m_device;
    QString m_error;
};
