/*
 * Connects the window's file dialogs, file names and list grid to the capture reader and writer.
 * One table of filter text, suffix and format drives both the dialog's filters and the suffix
 * lookup, so an entry added there shows up in both. Saving opens a writer, exports the grid's rows
 * dated today and closes it. Loading gives the grid a callback that fills its rows, either from a
 * named file or from bytes in memory read through a stream opened over them.
 */
#include "CaptureFiles.h"

#include "CaptureRows.h"
#include "ListGrid.h"

#include <QDate>
#include <QFileDialog>

#include <array>
#include <cstdio>
#include <span>

namespace {

// Each entry ties the dialog's filter text to the suffix that filter sets and to the format that
// suffix selects.
struct TCaptureFilter {
    const char* Filter;
    const char* Suffix;
    TCaptureFormat Format;
};

constexpr TCaptureFilter kCaptureFilters[] = {
    {"pcap capture (*.pcap)", "pcap", TCaptureFormat::Pcap},
    {"pcapng capture (*.pcapng)", "pcapng", TCaptureFormat::Pcapng},
};

} // namespace

void AddCaptureFilters(QFileDialog& dialog)
{
    QStringList filters = dialog.nameFilters();
    // The dialog's own suffix is kept so that choosing any filter that is not a capture filter
    // brings it back.
    const QString logSuffix = dialog.defaultSuffix();
    const QString logFilter = filters.value(0);
    for (const TCaptureFilter& capture : kCaptureFilters)
        filters << QString::fromLatin1(capture.Filter);
    dialog.setNameFilters(filters);
    // The dialog is the connection's context object, so the lambda's reference to it is dropped
    // together with the dialog.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, logSuffix](const QString& chosen) {
        QString suffix = logSuffix;
        for (const TCaptureFilter& capture : kCaptureFilters)
            if (chosen == QLatin1String(capture.Filter))
                suffix = QString::fromLatin1(capture.Suffix);
        dialog.setDefaultSuffix(suffix);
    });
}

std::optional<TCaptureFormat> CaptureFormatOf(const QString& fileName)
{
    for (const TCaptureFilter& capture : kCaptureFilters)
        if (fileName.endsWith(u'.' + QString::fromLatin1(capture.Suffix), Qt::CaseInsensitive))
            return capture.Format;
    return std::nullopt;
}

bool SaveCapture(const TListGrid& grid, const QString& fileName, TCaptureFormat format)
{
    TCaptureWriter writer;
    TExportCounts counts;
    // The && chain stops at the first failure: a file that cannot be opened is never exported to,
    // and a failed export skips Close.
    return writer.Open(fileName, format) && ExportRows(grid.Rows(), QDate::currentDate(), writer, counts)
        && writer.Close();
}

bool LoadCapture(TListGrid& grid, const QString& fileName)
{
    return grid.LoadRows([&](TLogRows& rows) { return LoadCaptureRows(fileName, false, rows).Complete; });
}

bool LoadCaptureBytes(TListGrid& grid, const QByteArray& capture)
{
    return grid.LoadRows([&](TLogRows& rows) {
        // The reader takes a stream; this one reads the bytes where they are.
        FILE* stream = capture.isEmpty() ? nullptr
                                         : fmemopen(const_cast<char*>(capture.constData()), size_t(capture.size()), "rb");
        TCaptureReader reader;
        if (stream == nullptr || !reader.Open(stream))
            return false;
        TCaptureImport import(reader, false);
        bool held = true;
        const TCaptureReader::TStatus status = import.Run([&](const TCaptureRowTexts& texts, const QByteArray&) {
            const std::array<QStringView, kRowColumns> views = {texts[0], texts[1], texts[2], texts[3]};
            // A row the grid refuses stops the import; held records that for the result.
            held = rows.AppendTexts(std::span<const QStringView>(views), kRowColumns);
            return held;
        });
        // Success needs every row to have been taken and the reader to have reached the end; any
        // other status, such as damage, gives false.
        return held && status == TCaptureReader::TStatus::End;
    });
}
