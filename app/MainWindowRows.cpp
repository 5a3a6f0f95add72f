// The trace list's basics for reading a long trace: the Time column as
// logged or relative (to the first row, the previous row shown, or a
// reference row), going to a row by its number, and marked rows that can be
// stepped through and saved alone.

#include "MainWindow.h"

#include "ListGrid.h"
#include "LogFile.h"
#include "RowColours.h"

#include <QActionGroup>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>
#include <QStatusBar>

#include <algorithm>
#include <array>
#include <climits>

namespace {

// Column 0 holds the logged time that ShownTime reformats.
constexpr int kTimeColumn = 0;
constexpr int kShownMs = 4000;

// One entry of the Time submenu: a format and its caption. The array's order is the order of the
// submenu.
struct TTimeChoice {
    TTimeFormat Format;
    const char* Caption;
};

constexpr std::array kTimeChoices = {
    TTimeChoice{TTimeFormat::AsLogged, "Time as logged"},
    TTimeChoice{TTimeFormat::SinceFirst, "Seconds since the first row"},
    TTimeChoice{TTimeFormat::SincePrevious, "Seconds since the previous row shown"},
    TTimeChoice{TTimeFormat::SinceReference, "Seconds since the reference row"},
};

} // namespace

void TfrmMain::CreateRowCommands()
{
    // The hooks are set only when the list's delegate is a TTraceRowDelegate. With any other
    // delegate, rows are painted without marks, relative times or finding dots.
    if (auto* rows = dynamic_cast<TTraceRowDelegate*>(HexData->itemDelegate())) {
        rows->Marked = [this](const QModelIndex& index) {
            // m_marks holds stored row numbers, so each view index is mapped back through
            // StoredRowOf before the lookup. The empty check skips that mapping when nothing is
            // marked.
            return !m_marks.empty() && m_marks.count(HexData->StoredRowOf(index.row())) > 0;
        };
        rows->ShownTime = [this](const QModelIndex& index) { return ShownTime(index.row()); };
        rows->FindingMark = [this](const QModelIndex& index) -> std::optional<TSeverity> {
            if (index.column() != kFindingsColumn)
                return std::nullopt;
            return WorstFinding(HexData->StoredRowOf(index.row()));
        };
    }

    // Proposes the selected row's 1-based number, or 1 when nothing is selected (-1 + 1 = 0,
    // raised to 1). The upper bound is clamped to INT_MAX because the dialog takes an int. A
    // cancelled dialog gives nullopt.
    AskRowNumber = [this](qsizetype count) -> std::optional<qsizetype> {
        bool ok = false;
        const qsizetype selected = HexData->SelectedRow();
        const int number = QInputDialog::getInt(this, QStringLiteral("Go to row"), QStringLiteral("Row number:"),
                                                int(std::max<qsizetype>(selected + 1, 1)), 1,
                                                int(std::min<qsizetype>(count, INT_MAX)), 1, &ok);
        return ok ? std::optional<qsizetype>(number) : std::nullopt;
    };

    // Window-wide shortcuts, so they work wherever the focus is in the window. AddRowCommands
    // shows the same keys in its menu captions.
    const std::pair<QKeyCombination, std::function<void()>> keys[] = {
        {Qt::CTRL | Qt::Key_T, [this] { SetTimeReference(); }},
        {Qt::CTRL | Qt::Key_G, [this] { GoToRowClick(); }},
        {Qt::CTRL | Qt::Key_M, [this] { ToggleMark(); }},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_N, [this] { NextMarked(false); }},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_B, [this] { NextMarked(true); }},
    };
    for (const auto& [combination, run] : keys) {
        auto* shortcut = new QShortcut(QKeySequence(combination), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, run);
    }
}

// Builds the row part of the context menu each time it opens, so the enabled states and the
// checked time format match the moment.
void TfrmMain::AddRowCommands(QMenu& menu)
{
    const bool row = HexData->SelectedRow() >= 0;
    menu.addAction(QStringLiteral("Go to row\u2026\tCtrl+G"), this, [this] { GoToRowClick(); })
        ->setEnabled(HexData->RowCount() > 0);
    menu.addAction(QStringLiteral("Mark row\tCtrl+M"), this, [this] { ToggleMark(); })->setEnabled(row);
    menu.addAction(QStringLiteral("Next marked row\tCtrl+Shift+N"), this, [this] { NextMarked(false); })
        ->setEnabled(!m_marks.empty());
    menu.addAction(QStringLiteral("Previous marked row\tCtrl+Shift+B"), this, [this] { NextMarked(true); })
        ->setEnabled(!m_marks.empty());
    menu.addAction(QStringLiteral("Save marked rows\u2026"), this, [this] { SaveMarkedClick(); })
        ->setEnabled(!m_marks.empty());
    QMenu* time = menu.addMenu(QStringLiteral("Time"));
    // The group makes the four time choices exclusive, and it is owned by the submenu.
    auto* group = new QActionGroup(time);
    for (const TTimeChoice& choice : kTimeChoices) {
        QAction* action = time->addAction(QString::fromLatin1(choice.Caption), this,
                                          [this, format = choice.Format] { SetTimeFormat(format); });
        action->setCheckable(true);
        action->setChecked(m_timeFormat == choice.Format);
        action->setActionGroup(group);
    }
    time->addSeparator();
    time->addAction(QStringLiteral("Set time reference\tCtrl+T"), this, [this] { SetTimeReference(); })
        ->setEnabled(row);
}

void TfrmMain::SetTimeFormat(TTimeFormat format)
{
    m_timeFormat = format;
    // A repaint is enough, because the delegate asks ShownTime for every visible time cell.
    HexData->viewport()->update();
}

void TfrmMain::SetTimeReference()
{
    const qsizetype row = HexData->SelectedRow();
    if (row < 0)
        return;
    // Setting the reference on the row that already holds it clears it and goes back to logged
    // time. Any other row becomes the new reference and switches the format to relative time.
    m_referenceRow = row == m_referenceRow ? -1 : row;
    SetTimeFormat(m_referenceRow >= 0 ? TTimeFormat::SinceReference : TTimeFormat::AsLogged);
}

QString TfrmMain::ShownTime(qsizetype shownRow) const
{
    // shownRow is a display position and row is its stored row. A position with no stored row
    // gives an empty string, which the delegate treats as keeping the logged text.
    const qsizetype row = HexData->StoredRowOf(shownRow);
    if (row < 0)
        return {};
    const QString time = HexData->Text(row, kTimeColumn);
    switch (m_timeFormat) {
    case TTimeFormat::AsLogged:
        break;
    case TTimeFormat::SinceFirst:
        // Measured from stored row 0, the first row logged, even when the filter hides it.
        return SecondsBetween(HexData->Text(0, kTimeColumn), time, true);
    case TTimeFormat::SincePrevious:
        // The first shown row is measured against itself. Every other row is measured against the
        // previous shown row, which is not the previous stored row when the filter hides rows
        // between them.
        return shownRow == 0 ? SecondsBetween(time, time, true)
                             : SecondsBetween(HexData->Text(HexData->StoredRowOf(shownRow - 1), kTimeColumn), time,
                                              true);
    case TTimeFormat::SinceReference:
        // A reference that is unset or outside the rows falls back to the logged time. The last
        // argument tells SecondsBetween whether this row lies at or after the reference.
        if (m_referenceRow >= 0 && m_referenceRow < HexData->RowCount())
            return SecondsBetween(HexData->Text(m_referenceRow, kTimeColumn), time, row >= m_referenceRow);
        break;
    }
    return time;
}

bool TfrmMain::GoToRow(qsizetype number)
{
    // Called first so that RowCount and ShownRowOf below see the list as flushed.
    HexData->FlushRows();
    // The number is 1-based: row 1 is stored row 0.
    const qsizetype row = number - 1;
    if (row < 0 || row >= HexData->RowCount()) {
        statusBar()->showMessage(QStringLiteral("There is no row %1").arg(number), kShownMs);
        return false;
    }
    if (HexData->ShownRowOf(row) < 0) {
        statusBar()->showMessage(QStringLiteral("Row %1 is not shown: the filter hides it").arg(number), kShownMs);
        return false;
    }
    m_holdRows = true; // the user went there: new rows do not take him away
    HexData->SelectRow(row);
    HexData->setFocus();
    return true;
}

void TfrmMain::GoToRowClick()
{
    HexData->FlushRows();
    if (HexData->RowCount() == 0 || !AskRowNumber)
        return;
    if (const auto number = AskRowNumber(HexData->RowCount()))
        GoToRow(*number);
}

void TfrmMain::ToggleMark()
{
    const qsizetype row = HexData->SelectedRow();
    if (row < 0)
        return;
    // erase returns 0 when the row was not marked, and the row is then inserted; a row that was
    // marked is removed.
    if (!m_marks.erase(row))
        m_marks.insert(row);
    HexData->viewport()->update();
    UpdateStatus();
}

bool TfrmMain::NextMarked(bool backwards)
{
    HexData->FlushRows();
    if (m_marks.empty())
        return false;
    // In the order the list shows, from the selected row, wrapping round.
    const qsizetype shownCount = HexData->ShownRowCount();
    // from is negative when there is no shown selection. A forward search then takes the first
    // shown mark, and a backward search takes the last.
    const qsizetype from = HexData->ShownRowOf(HexData->SelectedRow());
    std::optional<qsizetype> first;
    std::optional<qsizetype> found;
    // With marks visited in shown order, at positions 2, 5 and 9 and with from at 5: forward finds
    // 9 and backward finds 2. From 9, forward finds nothing after it and wraps to first, which is
    // 2.
    for (qsizetype row : m_marks) {
        const qsizetype shown = HexData->ShownRowOf(row);
        // Marks on rows the filter hides are skipped.
        if (shown < 0 || shown >= shownCount)
            continue;
        if (!backwards) {
            if (!first)
                first = row;
            if (shown > from) {
                found = row;
                break;
            }
        } else {
            first = row; // the last one shown
            if (from < 0 || shown < from)
                found = row;
        }
    }
    if (!found)
        found = first;
    if (!found)
        return false;
    HexData->SelectRow(*found);
    m_holdRows = true;
    return true;
}

bool TfrmMain::SaveMarkedRows(const QString& fileName)
{
    TLogRows marked;
    const int columns = HexData->ColumnCount();
    // Marks beyond the current row count are skipped. Each kept row copies its texts and its image
    // index.
    for (qsizetype row : m_marks)
        if (row < HexData->RowCount())
            marked.AppendTexts(HexData->Rows().Texts(row), columns, HexData->ImageIndex(row));
    // The free function, not TfrmMain::SaveLog: the file is written but is not added to the recent
    // files or the caption.
    const bool saved = ::SaveLog(fileName, kLogDelimiter, false, marked);
    if (!saved)
        ReportFailure(QStringLiteral("Could not save %1").arg(fileName));
    return saved;
}

void TfrmMain::SaveMarkedClick()
{
    if (m_marks.empty())
        return;
    // A local dialog on the stack, unlike the open and save dialogs, which are built by factory
    // methods.
    QFileDialog dialog(this, QStringLiteral("Save marked rows"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("Vessik log (*.log)"));
    dialog.setDefaultSuffix(QStringLiteral("log"));
    if (!m_lastFolder.isEmpty())
        dialog.setDirectory(m_lastFolder);
    const QString file = RunFileDialog ? RunFileDialog(dialog) : QString();
    if (!file.isEmpty())
        SaveMarkedRows(file);
}
