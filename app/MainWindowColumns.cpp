// The trace list's columns beyond the stored four: "No." (the stored row's
// number, placed first; hidden until chosen, so that a first start shows the
// four designed columns), a narrow column that marks the rows with findings
// (after Message, so the designed columns stay as they are) and custom
// columns of any field; the header's context
// menu shows and hides columns and adds and removes custom ones; a click on
// a header sorts by its column.

#include "MainWindow.h"

#include "FieldColumn.h"
#include "FrameFields.h"
#include "ListGrid.h"

#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QStatusBar>

namespace {

constexpr int kStoredColumns = 4;
constexpr int kMessageColumn = 2;
constexpr int kDataColumn = 3;
constexpr int kMarkColumn = TfrmMain::kFindingsColumn;
constexpr int kMarkPadding = 8;
constexpr int kNumberWidthDigits = 7;
constexpr int kCellPadding = 16;
constexpr int kCustomWidth = 110;
constexpr int kShownMs = 4000;

} // namespace

// Builds the extra columns with no custom ones, then hides "No." so a first start shows the four
// designed columns. The mark column stays visible, because SetCustomColumns finds no section there
// yet to read a hidden state from.
void TfrmMain::CreateColumns()
{
    m_columnFields = std::make_unique<TFrameFields>();
    // Cancel gives nullopt. OK with blank text gives an empty string, which AddCustomColumnClick
    // ignores.
    AskFieldKey = [this]() -> std::optional<QString> {
        bool ok = false;
        const QString key = QInputDialog::getText(this, QStringLiteral("Add a column"),
                                                  QStringLiteral("Field (for example q931.called_party_number.digits):"),
                                                  QLineEdit::Normal, QString(), &ok);
        return ok ? std::optional<QString>(key.trimmed()) : std::nullopt;
    };
    HexData->SetSortingByHeader(true);
    HexData->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(HexData->header(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        FillColumnMenu(menu);
        menu.exec(HexData->header()->mapToGlobal(at));
    });
    SetCustomColumns({});
    HexData->header()->setSectionHidden(kStoredColumns, true);
}

void TfrmMain::FillColumnMenu(QMenu& menu)
{
    QHeaderView* header = HexData->header();
    // Stored and extra columns together. The count of visible ones lets the menu keep the last
    // visible column from being unchecked.
    const int columns = HexData->ColumnCount() + HexData->ExtraColumnCount();
    int shown = 0;
    for (int column = 0; column < columns; ++column)
        shown += header->isSectionHidden(column) ? 0 : 1;
    // Walks the visual order so the menu lists columns as the user sees them. Each action keeps
    // the logical index, which is what setSectionHidden takes.
    for (int visual = 0; visual < columns; ++visual) {
        const int column = header->logicalIndex(visual);
        const QString tip = HexData->model()->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString();
        // The tip is preferred to the caption, so the mark column is listed as "Findings" rather
        // than "!".
        const QString name = tip.isEmpty() ? HexData->model()->headerData(column, Qt::Horizontal).toString() : tip;
        QAction* action = menu.addAction(name, this,
                                         [this, column](bool on) { ShowColumn(column, on); });
        action->setCheckable(true);
        action->setChecked(!header->isSectionHidden(column));
        // The last column shown stays.
        action->setEnabled(header->isSectionHidden(column) || shown > 1);
    }
    menu.addSeparator();
    menu.addAction(QStringLiteral("Add column for a field\u2026"), this, [this] { AddCustomColumnClick(); });
    for (const QString& key : m_customColumns)
        menu.addAction(QStringLiteral("Remove column %1").arg(key), this, [this, key] {
            // SetCustomColumns clears m_customColumns before reading its argument, so removing a
            // key has to work on a copy rather than pass the member itself.
            QStringList keys = m_customColumns;
            keys.removeAll(key);
            SetCustomColumns(keys);
        });
    if (HexData->SortColumn() >= 0) {
        menu.addSeparator();
        // A sort column of -1 returns the list to the stored row order.
        menu.addAction(QStringLiteral("Stored order"), this, [this] { HexData->SortByColumn(-1); });
    }
}

void TfrmMain::ShowColumn(int column, bool show)
{
    HexData->header()->setSectionHidden(column, !show);
    // Data takes up the room a shown or hidden column frees or needs.
    StretchDataColumn();
}

// An unknown field is reported and refused. A key already present counts as success and changes
// nothing. Otherwise every extra column is rebuilt with the new key appended.
bool TfrmMain::AddCustomColumn(const QString& key)
{
    if (FieldIdOf(key.toStdString()) == kNoField) {
        statusBar()->showMessage(QStringLiteral("No field is named %1").arg(key), kShownMs);
        return false;
    }
    if (m_customColumns.contains(key))
        return true;
    SetCustomColumns(m_customColumns + QStringList{key});
    return true;
}

void TfrmMain::AddCustomColumnClick()
{
    if (!AskFieldKey)
        return;
    if (const auto key = AskFieldKey(); key && !key->isEmpty())
        AddCustomColumn(*key);
}

void TfrmMain::SetCustomColumns(const QStringList& keys)
{
    QHeaderView* header = HexData->header();
    // Read before SetExtraColumns replaces the extra columns, so a user's choice to hide "No." or
    // the mark survives the rebuild. The count check covers the first call, when those sections do
    // not exist yet.
    const bool numberHidden = header->count() > kStoredColumns && header->isSectionHidden(kStoredColumns);
    const bool markHidden = header->count() > kMarkColumn && header->isSectionHidden(kMarkColumn);
    m_customColumns.clear();
    std::vector<TExtraColumn> columns;
    TExtraColumn number;
    number.Caption = QStringLiteral("No.");
    // Seven zeros plus padding, so numbers up to 9,999,999 fit without widening.
    number.Width = HexData->fontMetrics().horizontalAdvance(QString(kNumberWidthDigits, u'0')) + kCellPadding;
    // The stored row index counts from 0, so row 0 shows as 1.
    number.Text = [](qsizetype row) { return QString::number(row + 1); };
    number.Less = [](qsizetype a, qsizetype b) { return a < b; };
    columns.push_back(std::move(number));
    TExtraColumn mark;
    mark.Caption = QStringLiteral("!");
    mark.Tip = QStringLiteral("Findings");
    mark.Width = HexData->fontMetrics().height() + kMarkPadding;
    mark.Text = [this](qsizetype row) {
        const auto worst = WorstFinding(row);
        return worst ? QString::fromLatin1(SeverityName(*worst)) : QString();
    };
    mark.Less = [this](qsizetype a, qsizetype b) {
        const auto worstA = WorstFinding(a);
        const auto worstB = WorstFinding(b);
        // Rows without a finding sort before rows with one. For example, if a has none and b has
        // one, the result is true. When both have findings, the two severities are compared.
        return worstA.has_value() != worstB.has_value() ? !worstA.has_value() : worstA < worstB;
    };
    columns.push_back(std::move(mark));
    for (const QString& key : keys) {
        const TFieldId id = FieldIdOf(key.toStdString());
        // Unknown or repeated keys are dropped, so m_customColumns ends up holding only the keys
        // that got a column.
        if (id == kNoField || m_customColumns.contains(key))
            continue; // a key no longer known (an older settings file)
        m_customColumns << key;
        TExtraColumn custom;
        custom.Caption = key;
        custom.Width = kCustomWidth;
        custom.Text = [this, id](qsizetype row) { return FieldValueOfRow(row, id); };
        columns.push_back(std::move(custom));
    }
    HexData->SetExtraColumns(std::move(columns));
    // "No." first; the mark after Message; custom columns before Data, which
    // stretches at the end.
    header->setSectionHidden(kStoredColumns, numberHidden);
    header->setSectionHidden(kMarkColumn, markHidden);
    // "No." goes to visual position 0, and the mark goes right after Message. Each custom column
    // is then moved to Data's position, which pushes Data one step right. Custom columns therefore
    // keep their key order and all land just before Data.
    header->moveSection(header->visualIndex(kStoredColumns), 0);
    header->moveSection(header->visualIndex(kMarkColumn), header->visualIndex(kMessageColumn) + 1);
    for (int extra = kMarkColumn - kStoredColumns + 1; extra < HexData->ExtraColumnCount(); ++extra)
        header->moveSection(header->visualIndex(kStoredColumns + extra), header->visualIndex(kDataColumn));
    StretchDataColumn();
}

std::optional<TSeverity> TfrmMain::WorstFinding(qsizetype row)
{
    // Findings are brought up to date lazily, once rows have been added since the last update.
    // Only the counts are compared.
    if (m_findings.Count() != HexData->Rows().Count())
        m_findings.Update(HexData->Rows());
    return m_findings.Worst(row);
}

QString TfrmMain::FieldValueOfRow(qsizetype row, TFieldId id)
{
    // The fields of one row are collected once and reused by every custom column of that row.
    // btClearClick resets m_columnFieldsRow to -1, so the first row after a clear is collected
    // afresh.
    if (row != m_columnFieldsRow) {
        m_frames.Update(HexData->Rows());
        const auto octets = m_frames.Octets(row);
        if (m_frames.IsFrame(row))
            CollectFields(octets.data(), uint32_t(octets.size()), *m_columnFields);
        else
            m_columnFields->Clear(nullptr, 0);
        m_columnFieldsRow = row;
    }
    return FieldColumnText(*m_columnFields, id);
}
