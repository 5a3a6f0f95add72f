// The window's handlers: the tool-bar buttons, the rows the trace adds, the
// selected row's decode and the tray icon.

#include "MainWindow.h"

#include "CallsPanel.h"
#include "FindingsPanel.h"
#include "FilterBar.h"
#include "FrameDecoder.h"
#include "ListGrid.h"
#include "TFCapi20.h"
#include "SessionFiles.h"
#include "TraceLine.h"
#include "TreeShape.h"
#include "TreeWidgetDecodeTree.h"
#include "HexPane.h"

#include <QHeaderView>
#include <QLabel>
#include <QAbstractItemModel>
#include <QLineEdit>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

namespace {

constexpr int kMessageColumn = 2;
constexpr int kDataColumn = 3;
constexpr int kCellPadding = 24; // the cell's margins and focus frame
constexpr int kDataWidth = 256; // as designed; more when the list has room

} // namespace

void TfrmMain::btClearClick()
{
    HexData->ClearRows();
    m_decodeTree->Clear();
    edtData->clear();
    HexPane->SetOctets({});
    m_calls.Clear();
    m_findings.Clear();
    FindingsPanel->Restart();
    m_frames.Clear();
    m_emphasisedCall = -1;
    m_decodedRow = -1;
    m_marks.clear();
    m_columnFieldsRow = -1;
    m_referenceRow = -1;
    if (m_timeFormat == TTimeFormat::SinceReference)
        m_timeFormat = TTimeFormat::AsLogged;
    // A call filter names a call of the rows that went.
    if (m_panelCall >= 0 || FilterBar->OneCall()) {
        m_panelCall = -1;
        m_oneCall = -1;
        FilterBar->DropOneCall();
        ApplyFilter();
    }
    if (CallsPanel->isVisible())
        CallsPanel->Refresh();
    SetFileCaption({});
    UpdateStatus();
    UpdateEmptyHint();
}

void TfrmMain::btStopClick()
{
    // The button has toggled already: down means stopped.
    if (btStop->isChecked())
        Capi20->StopTrace();
    else
        Capi20->StartTrace();
    UpdateTraceState();
}

void TfrmMain::UpdateTraceState()
{
    // Without a device the buttons would do nothing: they say so by being off.
    const bool device = Capi20->DeviceOpened();
    btStop->setEnabled(device);
    btL2Display->setEnabled(device);
    btStop->setToolTip(btStop->isChecked() ? QStringLiteral("trace off: press to trace again")
                                           : QStringLiteral("Stop tracing"));
    UpdateStatus();
}

void TfrmMain::UpdateEmptyHint()
{
    lblEmptyHint->setVisible(HexData->RowCount() == 0);
}

void TfrmMain::btL2DisplayClick()
{
    Capi20->SetL2Display(btL2Display->isChecked());
    FitMessageColumn();
}

void TfrmMain::StretchDataColumn()
{
    QHeaderView* header = HexData->header();
    int others = 0;
    for (int column = 0; column < header->count(); ++column)
        if (column != kDataColumn && !header->isSectionHidden(column))
            others += header->sectionSize(column);
    const int room = HexData->viewport()->width() - others;
    if (room > kDataWidth)
        header->resizeSection(kDataColumn, room);
    else if (header->sectionSize(kDataColumn) > kDataWidth)
        header->resizeSection(kDataColumn, kDataWidth);
}

void TfrmMain::FitMessageColumn()
{
    // Layer-2 details make the summaries longer: the column grows to the
    // rows in view, never shrinks under the user.
    if (!btL2Display->isChecked())
        return;
    int wanted = 0;
    const QAbstractItemModel* model = HexData->model();
    const int bottom = HexData->viewport()->height();
    for (QModelIndex index = HexData->indexAt(QPoint(0, 0)).siblingAtColumn(kMessageColumn);
         index.isValid() && HexData->visualRect(index).top() < bottom;
         index = model->index(index.row() + 1, kMessageColumn))
        wanted = std::max(wanted, HexData->fontMetrics().horizontalAdvance(index.data().toString()) + kCellPadding);
    if (wanted > HexData->columnWidth(kMessageColumn)) {
        HexData->setColumnWidth(kMessageColumn, wanted);
        StretchDataColumn();
    }
}

void TfrmMain::Capi20L3Trace(uint32_t /*PLCI_NCCI*/, const QString& Info)
{
    const auto columns = SplitTraceLine(Info);
    if (!columns)
        return;
    HexData->AppendRow(std::span<const QStringView>(*columns));
    // The session keeps the row whatever becomes of the list.
    if (m_session)
        m_session->Append(std::span<const QStringView>(*columns));
    m_calls.Update(HexData->Rows());
}

void TfrmMain::HexDataClick()
{
    DecodeRow(HexData->SelectedRow());
}

void TfrmMain::HexDataSelectItem(qsizetype row, bool selected)
{
    if (!selected) {
        m_holdRows = false;
        return;
    }
    m_holdRows = HexData->ShownRowOf(row) < HexData->ShownRowCount() - 1;
    if (m_panelCall < 0) {
        m_emphasisedCall = m_calls.CallOf(row);
        HexData->viewport()->update();
        ShowCallOfRow(row);
    }
    DecodeRow(row);
}

void TfrmMain::DecodeRow(qsizetype row)
{
    if (row < 0 || row >= HexData->RowCount())
        return;
    m_decodedRow = row;
    const QString dataText = HexData->Text(row, kDataColumn);
    if (!IsFrameRow(HexData->Text(row, 0), HexData->Text(row, 1), dataText)) {
        // A driver that traces text: its lines, not a frame made of them.
        edtData->setText(dataText);
        edtData->setCursorPosition(0);
        DecodeTree->setUpdatesEnabled(false);
        m_decodeTree->Clear();
        for (const QString& line : TextRowLines(HexData->Rows().Texts(row)))
            m_decodeTree->AddChild(kTopLevel, line);
        DecodeTree->setUpdatesEnabled(true);
        HexPane->SetOctets({});
        return;
    }
    const QString hex = dataText.toUpper();
    edtData->setText(hex);
    edtData->setCursorPosition(0);
    const QByteArray octets = ParseDataColumn(hex);
    const TTreeShape shape = ShapeOf(*DecodeTree);
    DecodeTree->setUpdatesEnabled(false);
    DecodeFrame(m_decodeTree.get(), reinterpret_cast<const uint8_t*>(octets.constData()), uint32_t(octets.size()));
    RestoreShape(*DecodeTree, shape); // the nodes the user opened stay open
    DecodeTree->setUpdatesEnabled(true);
    HexPane->SetOctets(octets);
}

void TfrmMain::ShowNodeOctets()
{
    const auto range = TTreeWidgetDecodeTree::RangeOf(DecodeTree->currentItem());
    HexPane->Highlight(range.Offset, range.Length);
}

void TfrmMain::SelectNodeAtOctet(int offset)
{
    QTreeWidgetItem* item = TTreeWidgetDecodeTree::ItemAtOctet(*DecodeTree, offset);
    if (item == nullptr)
        return;
    for (QTreeWidgetItem* parent = item->parent(); parent != nullptr; parent = parent->parent())
        parent->setExpanded(true);
    DecodeTree->setCurrentItem(item);
    DecodeTree->scrollToItem(item);
}

void TfrmMain::HexDataChange()
{
    SetTrayImage(1);
    ActionTimer->start(); // restarts a running timer
    ScheduleStatus();
    UpdateEmptyHint();
}

void TfrmMain::ActionTimerTimer()
{
    SetTrayImage(0);
    ActionTimer->stop();
}

void TfrmMain::SetTrayImage(int image)
{
    if (m_trayImage == image && image == 1)
        return; // already blinking; setting the icon again costs a repaint per row
    m_trayImage = image;
    if (m_trayIcon != nullptr)
        m_trayIcon->setIcon(m_trayImages.value(image));
}

void TfrmMain::TrayIconDblClick()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TfrmMain::Exit1Click()
{
    close();
}
