/*
 * Converts between the text log and capture files without holding either whole in memory.
 * ExportLogFile feeds the log in row batches to a TRowExporter writing through a TCaptureWriter,
 * and closes the writer only if the log was read and every batch written. ImportCaptureFile turns
 * each row LoadCapture delivers into a semicolon-separated line, buffers the lines, and commits or
 * cancels the output file at the end.
 */
#include "CaptureLog.h"

#include "LogFile.h"
#include "LogFormat.h"
#include "LogRows.h"
#include "OutputFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <memory>

namespace {

constexpr qsizetype kBatchRows = 8192;
// Buffered log text is written once it reaches 1 << 20 = 1048576 bytes.
constexpr qsizetype kWriteBlock = qsizetype(1) << 20;

// The day a log's first row was traced on.
QDate LogDate(const QString& logFile)
{
    // Standard input has no modification time, so the invalid QDateTime makes it fall back to
    // today, as does a file whose time cannot be read.
    const QDateTime modified = logFile == QLatin1String("-") ? QDateTime() : QFileInfo(logFile).lastModified();
    return modified.isValid() ? modified.date() : QDate::currentDate();
}

std::unique_ptr<QFileDevice> OpenLogInput(const QString& logFile)
{
    auto file = std::make_unique<QFile>();
    if (logFile == QLatin1String("-"))
        return file->open(stdin, QIODevice::ReadOnly) ? std::move(file) : nullptr;
    // A pipe or device given by name could block or never end.
    if (!QFileInfo(logFile).isFile())
        return nullptr;
    file->setFileName(logFile);
    return file->open(QIODevice::ReadOnly) ? std::move(file) : nullptr;
}

} // namespace

TExportResult ExportLogFile(const QString& logFile, const QString& captureFile, TCaptureFormat format,
                            const TRowKeep& keep)
{
    TExportResult result;
    const auto in = OpenLogInput(logFile);
    if (!in)
        return result;
    TCaptureWriter writer;
    if (!writer.Open(captureFile, format)) {
        result.LogRead = true;
        result.Error = writer.ErrorString();
        return result;
    }
    TRowExporter exporter(LogDate(logFile), writer, keep);
    bool written = true;
    // The callback's false result is how a failed write of a batch stops the reading.
    result.LogRead = ReadLogBatches(
        *in, u';', kRowColumns, false, kBatchRows,
        [&](const TLogRows& rows) {
            written = exporter.Add(rows);
            return written;
        },
        &result.IgnoredAfterNul);
    result.Counts = exporter.Counts();
    // The writer is not closed here, so nothing half-written is kept. LogRead is set to true so
    // the caller reports a write error, not a read error.
    if (!written) {
        result.LogRead = true;
        result.Error = writer.ErrorString();
        return result;
    }
    if (!result.LogRead)
        return result; // the writer is dropped with its temporary file
    result.Written = writer.Close();
    result.Error = writer.ErrorString();
    return result;
}

TImportResult ImportCaptureFile(const QString& captureFile, const QString& logFile, bool layer2)
{
    TImportResult result;
    TOutputFile out;
    QByteArray block;
    // If the output cannot be opened, the capture is still loaded so result.Load carries its
    // notes, but no rows are collected.
    bool written = out.Open(logFile);
    if (written)
        block.append(kLogBom, kLogBomSize);
    std::array<QStringView, kRowColumns> views;
    result.Load = LoadCapture(captureFile, layer2, [&](const TCaptureRowTexts& texts, const QByteArray&) {
        if (!written)
            return true; // still read, for the notes on the capture
        for (int i = 0; i < kRowColumns; ++i)
            views[size_t(i)] = texts[size_t(i)];
        block += LogLine(std::span<const QStringView>(views), u';');
        if (block.size() >= kWriteBlock) {
            // After one short write, written stays false and later rows are dropped rather than
            // appended to a broken file.
            written = out.Device()->write(block) == block.size();
            block.resize(0);
        }
        return true;
    });
    // Nothing is written for a file that is no capture at all.
    if (!result.Load.Opened) {
        out.Cancel();
        return result;
    }
    // This writes whatever is left in the block, which is only the BOM when the capture had no
    // rows.
    if (written && out.Device()->write(block) != block.size())
        written = false;
    if (!written && out.Device() != nullptr)
        result.Error = out.Device()->errorString();
    if (written)
        written = out.Commit();
    else
        out.Cancel();
    result.Written = written;
    if (result.Error.isEmpty())
        result.Error = out.ErrorString();
    return result;
}
