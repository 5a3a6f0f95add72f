// What the window's copy commands put on the clipboard: rows as log lines,
// a decode node (with its children, indented), the whole decode.

#include "MainWindow.h"

#include "FrameText.h"
#include "ListGrid.h"
#include "LogFile.h"
#include "MemoryTree.h"
#include "OneLine.h"
#include "TraceLine.h"

#include <QApplication>
#include <QClipboard>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The data column of the trace list, whose text DecodeText parses back into frame octets.
constexpr int kDataColumn = 3;
constexpr char16_t kNewLine = u'\n';

// Puts a newline after every line, the last one included, so an empty list gives an empty string
// and the copy commands then leave the clipboard as it was.
QString Lines(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + kNewLine;
    return text;
}

// Depth-first, each node before its children, indented two spaces per level: a root with one child
// and one grandchild gives lines indented by 0, 2 and 4 spaces. Each node's first-column text is
// passed through OneLine.
void AddNodeLines(const QTreeWidgetItem* item, int depth, QStringList& lines)
{
    lines << QString(depth * 2, QLatin1Char(' ')) + OneLine(item->text(0));
    for (int i = 0; i < item->childCount(); ++i)
        AddNodeLines(item->child(i), depth + 1, lines);
}

} // namespace

QString TfrmMain::SelectedRowsText() const
{
    const qsizetype row = HexData->SelectedRow();
    if (row < 0)
        return {};
    return QString::fromUtf8(LogLine(HexData->Rows().Texts(row), kLogDelimiter));
}

QString TfrmMain::ShownRowsText() const
{
    QByteArray text;
    for (qsizetype shown = 0; shown < HexData->ShownRowCount(); ++shown)
        text += LogLine(HexData->Rows().Texts(HexData->StoredRowOf(shown)), kLogDelimiter);
    return QString::fromUtf8(text);
}

QString TfrmMain::DecodeText() const
{
    const qsizetype row = HexData->SelectedRow();
    if (row < 0)
        return {};
    const QString dataText = HexData->Text(row, kDataColumn);
    // A row that is not a frame is copied as its text lines. A frame is parsed from the data
    // column and decoded afresh into a local scratch tree, with the L2 display button's state
    // passed on.
    if (!IsFrameRow(HexData->Text(row, 0), HexData->Text(row, 1), dataText))
        return Lines(TextRowLines(HexData->Rows().Texts(row)));
    const QByteArray octets = ParseDataColumn(dataText);
    TMemoryTree tree;
    return Lines(FrameTextLines(reinterpret_cast<const uint8_t*>(octets.constData()), uint32_t(octets.size()),
                                btL2Display->isChecked(), tree));
}

QString TfrmMain::NodeText(const QTreeWidgetItem* item, bool withChildren)
{
    if (item == nullptr)
        return {};
    if (!withChildren)
        return OneLine(item->text(0));
    QStringList lines;
    AddNodeLines(item, 0, lines);
    return Lines(lines);
}

void TfrmMain::CopyRows()
{
    const QString text = SelectedRowsText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TfrmMain::CopyShownRows()
{
    // Unlike the other copy commands, this one sets the clipboard even when no row is shown, which
    // leaves it empty.
    QApplication::clipboard()->setText(ShownRowsText());
}

void TfrmMain::CopyNode(bool withChildren)
{
    const QString text = NodeText(DecodeTree->currentItem(), withChildren);
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TfrmMain::CopyDecode()
{
    const QString text = DecodeText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}
