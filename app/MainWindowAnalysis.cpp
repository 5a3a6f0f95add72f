// The window's analysis tools: filter and find bars, the Calls panel, the
// colours of the rows, copying rows and decodes, and the status line.

#include "MainWindow.h"

#include "CallsPanel.h"
#include "FindingsPanel.h"
#include "FilterBar.h"
#include "FrameText.h"
#include "HexPane.h"
#include "LadderView.h"
#include "ListGrid.h"
#include "LogFile.h"
#include "MemoryTree.h"
#include "OneLine.h"
#include "RowColours.h"
#include "SearchBar.h"
#include "StatisticsWindow.h"
#include "TFCapi20.h"
#include "TextMatch.h"
#include "TraceFilter.h"
#include "TraceLine.h"
#include "TreeWidgetDecodeTree.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>

namespace {

constexpr int kStatusMs = 200; // the status follows a stream of rows this often
constexpr int kCallsWidth = 440;

// What a tool button's tip adds to its hint: the keys that reach it.
struct TKeyHint {
    const char* name;
    const char* keys;
};
constexpr TKeyHint kKeyHints[] = {
    {"btSave", " (Ctrl+S)\nLoad\u2026: Ctrl+O, a right click, or hold the button"},
};
constexpr const char* kAboutKeyHint = "About Vessik: F1";

QShortcut* Shortcut(const QKeySequence& keys, QWidget* parent, Qt::ShortcutContext context)
{
    auto* shortcut = new QShortcut(keys, parent);
    shortcut->setContext(context);
    return shortcut;
}

} // namespace

void TfrmMain::CreateAnalysis()
{
    // Rows in colour; the call in view on a tint.
    auto* delegate = new TTraceRowDelegate(HexData);
    delegate->Emphasised = [this](const QModelIndex& index) {
        return m_emphasisedCall >= 0 && m_calls.CallOf(HexData->StoredRowOf(index.row())) == m_emphasisedCall;
    };
    HexData->setItemDelegate(delegate);

    FilterBar->CallExpression = [this] {
        m_calls.Update(HexData->Rows());
        m_oneCall = m_calls.CallOf(HexData->SelectedRow());
        const QString expression = m_oneCall < 0 ? QString()
                                                 : CallFilterExpression(m_calls.Calls()[size_t(m_oneCall)],
                                                                        HexData->Rows(), m_frames);
        if (expression.isEmpty()) {
            m_oneCall = -1;
            statusBar()->showMessage(QStringLiteral("The selected row belongs to no call"), 4000);
        }
        return expression;
    };
    FilterBar->OnChange = [this] {
        if (!FilterBar->OneCall()) {
            m_oneCall = -1;
            DropPanelCall();
        }
        ApplyFilter();
    };
    FilterBar->OnClose = [this] { CloseFilterBar(); };
    SearchBar->OnFind = [this](bool backwards) { FindNext(backwards); };
    connect(DecodeTree, &QTreeWidget::currentItemChanged, this, [this] { ShowNodeOctets(); });
    HexPane->OnOctetClicked = [this](int offset) { SelectNodeAtOctet(offset); };
    SearchBar->OnClose = [this] {
        SearchBar->hide();
        HexData->setFocus();
    };

    CallsPanel = new TCallsPanel(m_calls, HexData->Rows(), this);
    addDockWidget(Qt::RightDockWidgetArea, CallsPanel);
    CallsPanel->hide();
    CallsPanel->OnSelectCall = [this](int call) { CallsPanelSelectCall(call); };
    CallsPanel->OnOpenRecordedCall = [this](int row) { OpenRecordedCall(row); };
    // An arrow of the ladder takes the list to its row.
    CallsPanel->Ladder->OnMessageClicked = [this](const TLadderMessage& message) {
        if (message.Row >= 0)
            GoToRow(message.Row + 1);
    };
    CallsPanel->AskFileName = [this](const QString& title, const QString& suffix) {
        QFileDialog dialog(this, title);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(QStringLiteral("%1 (*.%2)").arg(suffix.toUpper(), suffix));
        dialog.setDefaultSuffix(suffix);
        return RunFileDialog ? RunFileDialog(dialog) : QString();
    };
    // Wide enough for a call's line and its ladder when first shown; later
    // the user's width, remembered with the layout.
    connect(CallsPanel, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible && !m_callsSized) {
            m_callsSized = true;
            resizeDocks({CallsPanel}, {CallsPanelWidth()}, Qt::Horizontal);
        }
        if (visible)
            ShowCallOfRow(HexData->SelectedRow());
        // A closed panel no longer narrows the list (a minimised window has
        // not closed it).
        if (!visible && CallsPanel->isHidden() && m_panelCall >= 0)
            FilterBar->PickCall({});
    });
    actCalls = CallsPanel->toggleViewAction();
    actCalls->setObjectName(QStringLiteral("actCalls"));
    actCalls->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    actCalls->setToolTip(QStringLiteral("Calls (Ctrl+K)"));
    addAction(actCalls);

    // The expert analysis's findings; picking one goes to its row.
    FindingsPanel = new TFindingsPanel(HexData->Rows(), m_findings, this);
    addDockWidget(Qt::RightDockWidgetArea, FindingsPanel);
    FindingsPanel->hide();
    FindingsPanel->OnSelectRow = [this](qsizetype number) { GoToRow(number); };
    actFindings = FindingsPanel->toggleViewAction();
    actFindings->setObjectName(QStringLiteral("actFindings"));
    actFindings->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    actFindings->setToolTip(QStringLiteral("Findings (Ctrl+Shift+E)"));
    addAction(actFindings);

    auto* filter = Shortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this, Qt::WindowShortcut);
    connect(filter, &QShortcut::activated, this, [this] { ShowFilterBar(); });
    auto* statistics = Shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this, Qt::WindowShortcut);
    connect(statistics, &QShortcut::activated, this, [this] { ShowStatistics(); });
    auto* find = Shortcut(QKeySequence::Find, this, Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] { ShowSearchBar(); });
    auto* next = Shortcut(QKeySequence(Qt::Key_F3), this, Qt::WindowShortcut);
    connect(next, &QShortcut::activated, this, [this] { FindNext(false); });
    auto* previous = Shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this, Qt::WindowShortcut);
    connect(previous, &QShortcut::activated, this, [this] { FindNext(true); });
    // Ctrl+C on the list copies rows, on the tree the node: before the views'
    // own copy, which takes one cell's text.
    auto* copyRows = Shortcut(QKeySequence::Copy, HexData, Qt::WidgetShortcut);
    connect(copyRows, &QShortcut::activated, this, [this] { CopyRows(); });
    auto* copyNode = Shortcut(QKeySequence::Copy, DecodeTree, Qt::WidgetShortcut);
    connect(copyNode, &QShortcut::activated, this, [this] { CopyNode(false); });
    // Escape on the list, as in the filter bar, shows every row again.
    auto* escape = Shortcut(QKeySequence(Qt::Key_Escape), HexData, Qt::WidgetShortcut);
    connect(escape, &QShortcut::activated, this, [this] { CloseFilterBar(); });
    // End goes back to the newest row and lets the list follow again.
    auto* end = Shortcut(QKeySequence(Qt::Key_End), HexData, Qt::WidgetShortcut);
    connect(end, &QShortcut::activated, this, [this] {
        m_holdRows = false;
        HexData->FlushRows();
        HexData->SelectRow(HexData->StoredRowOf(HexData->ShownRowCount() - 1));
        HexData->scrollToBottom();
    });

    lblStatus = new QLabel(statusBar());
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    statusBar()->addWidget(lblStatus, 1);
    m_statusTimer = new QTimer(this);
    m_statusTimer->setSingleShot(true);
    m_statusTimer->setInterval(kStatusMs);
    connect(m_statusTimer, &QTimer::timeout, this, [this] { UpdateStatus(); });

    // Loading made visible: holding Save (or its small arrow) offers Load
    // and the recent files; the right click on Save still loads at once.
    SaveMenu = new QMenu(btSave);
    SaveMenu->setObjectName(QStringLiteral("SaveMenu"));
    SaveMenu->setToolTipsVisible(true);
    connect(SaveMenu, &QMenu::aboutToShow, this, [this] { FillSaveMenu(); });
    btSave->setMenu(SaveMenu);
    btSave->setPopupMode(QToolButton::DelayedPopup);
    FillSaveMenu();

    CreateContextMenus();
}

void TfrmMain::CreateContextMenus()
{
    HexData->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(HexData, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        QAction* copy = menu.addAction(QStringLiteral("Copy row\tCtrl+C"), this, [this] { CopyRows(); });
        copy->setEnabled(HexData->SelectedRow() >= 0);
        menu.addAction(QStringLiteral("Copy rows shown"), this, [this] { CopyShownRows(); });
        menu.addSeparator();
        QAction* call = menu.addAction(QStringLiteral("Only this call"), this, [this] {
            FilterBar->show();
            FilterBar->cbOneCall->setChecked(true);
        });
        call->setEnabled(m_calls.CallOf(HexData->SelectedRow()) >= 0);
        menu.addAction(QStringLiteral("Filter\u2026\tCtrl+L"), this, [this] { ShowFilterBar(); });
        menu.addAction(QStringLiteral("Find\u2026\tCtrl+F"), this, [this] { ShowSearchBar(); });
        menu.addAction(actCalls);
        menu.addAction(QStringLiteral("Statistics\u2026\tCtrl+Shift+S"), this, [this] { ShowStatistics(); });
        menu.addAction(actFindings);
        menu.addSeparator();
        AddRowCommands(menu);
        menu.exec(HexData->viewport()->mapToGlobal(at));
    });

    DecodeTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DecodeTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        const bool node = DecodeTree->currentItem() != nullptr;
        menu.addAction(QStringLiteral("Copy\tCtrl+C"), this, [this] { CopyNode(false); })->setEnabled(node);
        menu.addAction(QStringLiteral("Copy with children"), this, [this] { CopyNode(true); })->setEnabled(node);
        menu.addAction(QStringLiteral("Copy decode"), this, [this] { CopyDecode(); })
            ->setEnabled(HexData->SelectedRow() >= 0);
        menu.addSeparator();
        menu.addAction(QStringLiteral("Expand all"), DecodeTree, &QTreeView::expandAll);
        menu.addAction(QStringLiteral("Collapse all"), DecodeTree, &QTreeView::collapseAll);
        menu.exec(DecodeTree->viewport()->mapToGlobal(at));
    });
}

void TfrmMain::ShowFilterBar()
{
    FilterBar->FocusText();
}

void TfrmMain::CloseFilterBar()
{
    FilterBar->ClearChoices();
    FilterBar->hide();
    HexData->setFocus();
}

void TfrmMain::ApplyFilter()
{
    // The quick choices stand in the box as expressions; a bad expression
    // filters nothing and says why.
    TTraceFilter filter;
    if (FilterBar->IsExpression())
        filter.Expression = FilterBar->Expression();
    else
        filter.Text = TTextMatch(FilterBar->Text());
    // A call picked in the Calls panel is one of the box's terms.
    HexData->SetRowFilter(RowFilter(filter, HexData->Rows(), m_calls, &m_frames, &m_findings));
    if (!FilterBar->ExpressionError().isEmpty())
        ReportFailure(FilterBar->ExpressionError());
    if (m_decodedRow >= 0) {
        if (HexData->ShownRowOf(m_decodedRow) < 0)
            ShowRowNotShown();
        else if (HexData->SelectedRow() < 0)
            HexData->SelectRow(m_decodedRow); // back at the row the filter took away
    }
    UpdateStatus();
}

void TfrmMain::ShowRowNotShown()
{
    // The decode of a row no longer listed would read as the row on screen.
    m_decodeTree->Clear();
    m_decodeTree->AddChild(kTopLevel, QStringLiteral("row not shown"));
    edtData->clear();
    HexPane->SetOctets({});
}

void TfrmMain::ShowSearchBar()
{
    SearchBar->FocusText();
}

bool TfrmMain::FindNext(bool backwards)
{
    const TTextMatch text(SearchBar->Text());
    if (text.IsEmpty()) {
        ShowSearchBar();
        return false;
    }
    HexData->FlushRows();
    // A search through the decodes of a million rows takes a second or two:
    // say so while it runs.
    statusBar()->showMessage(QStringLiteral("Searching\u2026"));
    statusBar()->repaint();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const qsizetype from = HexData->ShownRowOf(HexData->SelectedRow());
    const qsizetype found = FindShownRow(
        HexData->Rows(), HexData->ShownRowCount(), [this](qsizetype shown) { return HexData->StoredRowOf(shown); },
        from, backwards, text);
    QApplication::restoreOverrideCursor();
    statusBar()->clearMessage();
    if (found < 0) {
        SearchBar->SetResult(QStringLiteral("not found"));
        return false;
    }
    SearchBar->SetResult({});
    const qsizetype row = HexData->StoredRowOf(found);
    if (row == HexData->SelectedRow())
        DecodeRow(row); // the only match: its decode again, for the highlight
    else
        HexData->SelectRow(row);
    HighlightInTree(text.Text());
    return true;
}

void TfrmMain::HighlightInTree(const QString& text)
{
    const TTextMatch match(text);
    const QBrush marked = TRowColours::For(DecodeTree->palette()).Emphasis;
    QTreeWidgetItem* first = nullptr;
    for (QTreeWidgetItemIterator it(DecodeTree); *it != nullptr; ++it) {
        if (!match.In((*it)->text(0)))
            continue;
        (*it)->setBackground(0, marked);
        if (first == nullptr)
            first = *it;
    }
    if (first == nullptr)
        return;
    for (QTreeWidgetItem* parent = first->parent(); parent != nullptr; parent = parent->parent())
        parent->setExpanded(true);
    DecodeTree->setCurrentItem(first);
    DecodeTree->scrollToItem(first);
}

void TfrmMain::ShowCalls(bool show)
{
    CallsPanel->setVisible(show);
}

void TfrmMain::CallsPanelSelectCall(int call)
{
    if (m_followingRow)
        return; // the panel shows the selected row's call; the list stays as it is
    if (call >= 0 && call == m_panelCall)
        return; // picked again: filtered already
    QString expression;
    if (call >= 0 && size_t(call) < m_calls.Calls().size())
        expression = CallFilterExpression(m_calls.Calls()[size_t(call)], HexData->Rows(), m_frames);
    if (call >= 0 && expression.isEmpty())
        statusBar()->showMessage(QStringLiteral("The call has no call reference to filter by"), 4000);
    m_panelCall = expression.isEmpty() ? -1 : call;
    m_oneCall = m_panelCall;
    m_emphasisedCall = call >= 0 ? call : m_calls.CallOf(HexData->SelectedRow());
    // What the pick filters stands in the filter bar, as "This call".
    if (!expression.isEmpty())
        FilterBar->show();
    FilterBar->PickCall(expression);
    HexData->viewport()->update();
}

void TfrmMain::DropPanelCall()
{
    if (m_panelCall < 0)
        return;
    m_panelCall = -1;
    m_emphasisedCall = m_calls.CallOf(HexData->SelectedRow());
    ShowCallOfRow(HexData->SelectedRow());
}

void TfrmMain::ShowCallOfRow(qsizetype row)
{
    if (m_panelCall >= 0 || !CallsPanel->isVisible())
        return; // a pick stays; a closed panel catches up when shown
    m_followingRow = true;
    CallsPanel->SelectCall(m_calls.CallOf(row));
    m_followingRow = false;
}

QString TfrmMain::StatusText() const
{
    const qsizetype total = HexData->RowCount();
    const bool filtered = HexData->Filtered();
    const bool device = Capi20->DeviceOpened();
    const bool stopped = btStop->isChecked();
    if (total == 0 && !filtered && device && !stopped)
        return {}; // a first start, as designed
    QStringList parts;
    if (filtered)
        parts << QStringLiteral("%1 / %2 rows").arg(HexData->ShownRowCount()).arg(total)
              << QStringLiteral("filtered");
    else if (total > 0 || device)
        parts << QStringLiteral("%1 rows").arg(total);
    parts << (!device ? QStringLiteral("no CAPI") : stopped ? QStringLiteral("trace off") : QStringLiteral("trace on"));
    if (!m_calls.Calls().empty())
        parts << QStringLiteral("%1 calls").arg(m_calls.Calls().size());
    if (!m_marks.empty())
        parts << QStringLiteral("%1 marked").arg(m_marks.size());
    return parts.join(QStringLiteral(" \u00B7 "));
}

void TfrmMain::ScheduleStatus()
{
    if (!m_statusTimer->isActive())
        m_statusTimer->start();
}

void TfrmMain::UpdateStatus()
{
    m_statusTimer->stop();
    HexData->FlushRows(); // the count shown is what the list shows
    lblStatus->setText(StatusText());
    FitMessageColumn();
}

void TfrmMain::ShowStatistics()
{
    if (m_statistics == nullptr) {
        m_statistics = new TStatisticsWindow(this);
        m_statistics->Compute = [this](bool shownOnly) {
            HexData->FlushRows();
            std::vector<qsizetype> rows;
            const qsizetype count = shownOnly ? HexData->ShownRowCount() : HexData->RowCount();
            rows.reserve(size_t(count));
            for (qsizetype i = 0; i < count; ++i)
                rows.push_back(shownOnly ? HexData->StoredRowOf(i) : i);
            std::sort(rows.begin(), rows.end()); // the trace's order, also when the list is sorted
            QApplication::setOverrideCursor(Qt::WaitCursor);
            TTraceStatistics stats = ComputeStatistics(HexData->Rows(), rows);
            QApplication::restoreOverrideCursor();
            return stats;
        };
        m_statistics->AskFileName = CallsPanel->AskFileName;
    }
    m_statistics->cbShownOnly->setChecked(HexData->Filtered());
    m_statistics->Refresh();
    m_statistics->show();
    m_statistics->raise();
}

int TfrmMain::CallsPanelWidth() const
{
    return std::max(kCallsWidth, CallsPanel->FullWidth());
}

void TfrmMain::ShowHint(QObject* watched, const QPoint& at)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr)
        return;
    // The hint is the system's text; the keys that reach the button follow it.
    QString tip = watched == static_cast<QObject*>(ToolBar1) ? QString::fromLatin1(kAboutKeyHint) : widget->toolTip();
    for (const TKeyHint& hint : kKeyHints)
        if (widget->objectName() == QLatin1String(hint.name))
            tip += QString::fromUtf8(hint.keys);
    QToolTip::showText(at, tip, widget);
}
