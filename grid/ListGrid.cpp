/*
 * Shows the grid's stored rows through a table model that a row filter model sorts and filters
 * before the tree view sees them. Stored rows reach the view lazily: appending only starts a
 * single-shot timer, and FlushRows later announces every new row in one insertion, then sets the
 * next wait from how long the view's layout took. Sorting and filtering go through KeepSelection,
 * which flushes pending rows first and afterwards puts back the selection or the scroll position.
 * The model's m_shown is the row count the view believes in, and it changes only inside a
 * begin/end notification pair.
 */
#include "ListGrid.h"

#include "LogFile.h"
#include "RowFilterModel.h"
#include "RowOrder.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <climits>

namespace {

// Appended rows wait at least this long before the view learns of them: the
// view lays out all its rows on every insertion it hears of. The wait grows
// with the cost of that layout, so it never takes more than a fifth of the time.
constexpr int kAnnounceMs = 50;
// Upper bound for the announce wait, however slow the layout gets.
constexpr int kMaxAnnounceMs = 1000;
// A cell shows at most this much of its text; a line of many megabytes would
// otherwise be converted on every repaint. Text() still gives all of it.
constexpr qsizetype kShownBytes = 8192;

// Longer texts are cut at kShownBytes and end in an ellipsis; the cut steps back over UTF-8
// continuation octets (10xxxxxx), so a sequence split by the limit is dropped whole rather than
// decoded as a broken character.
QString ShownText(QByteArrayView utf8)
{
    if (utf8.size() <= kShownBytes)
        return QString::fromUtf8(utf8.data(), utf8.size());
    qsizetype cut = kShownBytes;
    // utf8[cut] is in range here, since size exceeds kShownBytes.
    while (cut > 0 && (uint8_t(utf8[cut]) & 0xC0) == 0x80)
        --cut; // not inside a UTF-8 sequence
    return QString::fromUtf8(utf8.data(), cut) + QChar(0x2026);
}

} // namespace

// Flat model over the grid: it reads texts, images and captions straight from the grid, and holds
// only the announce timer and the count of rows the view has been told of.
class TListGridModel : public QAbstractTableModel {
public:
    explicit TListGridModel(TListGrid& grid)
        : QAbstractTableModel(&grid)
        , m_grid(grid)
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(kAnnounceMs);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { m_grid.FlushRows(); });
    }

    // m_shown, not the stored count, so rows stored but not yet flushed stay invisible to the
    // view.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_shown; }

    int columnCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : m_grid.ColumnCount() + m_grid.ExtraColumnCount();
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // Rows past m_shown can exist in storage but must not be served before they are announced.
        if (!index.isValid() || index.row() >= m_shown)
            return {};
        if (index.column() >= m_grid.ColumnCount()) {
            const TExtraColumn* extra = m_grid.ExtraColumn(index.column() - m_grid.ColumnCount());
            return role == Qt::DisplayRole && extra != nullptr && extra->Text ? QVariant(extra->Text(index.row()))
                                                                              : QVariant();
        }
        // In owner-data mode only display texts come from the handler; no images are served.
        if (m_grid.m_ownerData) {
            if (role == Qt::DisplayRole && m_grid.OnGetItemText)
                return m_grid.OnGetItemText(index.row(), index.column());
            return {};
        }
        if (role == Qt::DisplayRole)
            return ShownText(m_grid.m_rows.Field(index.row(), index.column()));
        // Images show in column 0 only; an image number of -1 or past the end of m_images shows
        // none.
        if (role == Qt::DecorationRole && index.column() == 0) {
            const int image = m_grid.m_rows.ImageIndex(index.row());
            if (image >= 0 && image < m_grid.m_images.size())
                return m_grid.m_images.at(image);
        }
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return {};
        if (section >= m_grid.ColumnCount()) {
            const TExtraColumn* extra = m_grid.ExtraColumn(section - m_grid.ColumnCount());
            // An extra column with an empty Tip gives no tooltip at all; stored columns never have
            // one.
            if (extra == nullptr || (role == Qt::ToolTipRole && extra->Tip.isEmpty()))
                return {};
            return role == Qt::ToolTipRole ? extra->Tip : extra->Caption;
        }
        return role == Qt::DisplayRole ? QVariant(m_grid.ColumnCaption(section)) : QVariant();
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    }

    // The row count the view should reach; clamped because Qt rows are int, so storage beyond
    // INT_MAX rows is never shown.
    int Target() const
    {
        const qsizetype count = m_grid.m_ownerData ? m_grid.m_itemCount : m_grid.m_rows.Count();
        return int(std::min<qsizetype>(count, INT_MAX));
    }

    void RowsAdded()
    {
        // The timer is not restarted while running, so a steady stream of rows is still announced
        // every interval instead of being postponed indefinitely.
        if (!m_timer.isActive())
            m_timer.start();
    }

    // True when the view was told of a change.
    bool Flush()
    {
        // Stopping first keeps a pending timeout from announcing the same rows again.
        m_timer.stop();
        const int target = Target();
        // Fewer rows than shown (a lowered owner-data count) cannot be described as an insertion,
        // so the model resets; e.g. m_shown 100 and target 150 instead inserts rows 100 to 149.
        if (target < m_shown) {
            Reset();
        } else if (target > m_shown) {
            beginInsertRows({}, m_shown, target - 1);
            m_shown = target;
            endInsertRows();
        } else {
            return false;
        }
        return true;
    }

    void SetInterval(int ms) { m_timer.setInterval(ms); }

    void Reset()
    {
        m_timer.stop();
        beginResetModel();
        m_shown = Target();
        endResetModel();
    }

    // The new column goes at the current ColumnCount, before any extra columns; AddColumn appends
    // the caption between this call and EndAddColumn.
    void BeginAddColumn()
    {
        const int column = m_grid.ColumnCount();
        beginInsertColumns({}, column, column);
    }
    void EndAddColumn() { endInsertColumns(); }

    // The extra columns change: the old ones go, the new ones come.
    void SetExtraColumns(std::vector<TExtraColumn>& extra, std::vector<TExtraColumn> columns)
    {
        // Extra columns start right after the stored ones, so removal and insertion use the same
        // first column.
        const int first = m_grid.ColumnCount();
        if (!extra.empty()) {
            beginRemoveColumns({}, first, first + int(extra.size()) - 1);
            extra.clear();
            endRemoveColumns();
        }
        if (columns.empty())
            return;
        beginInsertColumns({}, first, first + int(columns.size()) - 1);
        extra = std::move(columns);
        endInsertColumns();
    }

    // Marks every shown cell changed, used when images are replaced.
    void TextsChanged()
    {
        const int columns = columnCount({});
        if (m_shown > 0 && columns > 0)
            emit dataChanged(index(0, 0), index(m_shown - 1, columns - 1));
    }

private:
    TListGrid& m_grid;
    QTimer m_timer;
    int m_shown = 0;
};

// The view shows the filter model, which wraps this grid's model; shown row numbers therefore
// differ from stored ones.
TListGrid::TListGrid(QWidget* parent)
    : QTreeView(parent)
{
    m_model = new TListGridModel(*this);
    m_filter = new TRowFilterModel(this);
    m_filter->setSourceModel(m_model);
    setModel(m_filter);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAnimated(false);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);

    // With row selection, each row yields one index per column; only column 0 is reported, so a
    // handler runs once per row, with the stored row number. OnSelectItem is checked before each
    // call since a handler can unassign it.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                Changed();
                if (!OnSelectItem)
                    return;
                for (const QModelIndex& index : deselected.indexes())
                    if (index.column() == 0 && OnSelectItem)
                        OnSelectItem(m_filter->SourceRow(index.row()), false);
                for (const QModelIndex& index : selected.indexes())
                    if (index.column() == 0 && OnSelectItem)
                        OnSelectItem(m_filter->SourceRow(index.row()), true);
            });
}

TListGrid::~TListGrid() = default;

void TListGrid::SetExtraColumns(std::vector<TExtraColumn> columns)
{
    // A sort on an extra column would point past the columns left after the change, so it falls
    // back to stored order first.
    if (m_sortColumn >= ColumnCount())
        SortByColumn(-1); // its column goes
    // Widths are taken before the columns are moved into the model.
    std::vector<int> widths;
    for (const TExtraColumn& column : columns)
        widths.push_back(column.Width);
    m_model->SetExtraColumns(m_extra, std::move(columns));
    // Sections exist only after the insertion, so widths are set afterwards.
    for (size_t extra = 0; extra < widths.size(); ++extra)
        header()->resizeSection(ColumnCount() + int(extra), widths[extra]);
}

const TExtraColumn* TListGrid::ExtraColumn(int extra) const
{
    return extra >= 0 && size_t(extra) < m_extra.size() ? &m_extra[size_t(extra)] : nullptr;
}

void TListGrid::SetSortingByHeader(bool on)
{
    header()->setSectionsClickable(on);
    header()->setSortIndicatorShown(on);
    // Turning header sorting on or off also resets the indicator to no column.
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    // Dropping the old click handler keeps repeated calls from connecting it twice.
    disconnect(header(), &QHeaderView::sectionClicked, this, nullptr);
    if (on)
        connect(header(), &QHeaderView::sectionClicked, this, [this](int column) { HeaderClicked(column); });
}

void TListGrid::HeaderClicked(int column)
{
    // Clicks cycle: new column ascending, same column descending, then back to stored order (-1).
    if (column != m_sortColumn)
        SortByColumn(column, Qt::AscendingOrder);
    else if (m_sortOrder == Qt::AscendingOrder)
        SortByColumn(column, Qt::DescendingOrder);
    else
        SortByColumn(-1);
}

void TListGrid::SortByColumn(int column, Qt::SortOrder order)
{
    // An out-of-range column means stored order; with column -1 the order function stays empty.
    if (column >= ColumnCount() + ExtraColumnCount())
        column = -1;
    m_sortColumn = column;
    m_sortOrder = order;
    TRowFilterModel::TOrder sort;
    const bool descending = order == Qt::DescendingOrder;
    if (column >= ColumnCount()) {
        const TExtraColumn& extra = m_extra[size_t(column - ColumnCount())];
        if (extra.Less)
            sort = [less = extra.Less, descending](std::vector<int>& rows) { SortRowsBy(less, descending, rows); };
        else
            sort = [text = extra.Text, descending](std::vector<int>& rows) {
                SortRowsByText(text, descending, rows);
            };
    } else if (column >= 0) {
        sort = [this, column, descending](std::vector<int>& rows) {
            SortRowsByField(m_rows, column, descending, rows);
        };
    }
    // Reordering resets the filter model, so it runs through KeepSelection.
    KeepSelection([&] { m_filter->SetOrder(std::move(sort)); });
    // The indicator follows, also when sorted by a call rather than a click.
    const QSignalBlocker quiet(header());
    // Signals are blocked so setting the indicator cannot echo back as a click.
    header()->setSortIndicator(column, order);
}

void TListGrid::AddColumn(const QString& caption, int width)
{
    m_model->BeginAddColumn();
    m_captions.append(caption);
    m_model->EndAddColumn();
    header()->resizeSection(ColumnCount() - 1, width);
}

void TListGrid::Changed()
{
    if (OnChange)
        OnChange();
}

qsizetype TListGrid::AddRow(QStringView line, QChar delimiter, bool withImage)
{
    if (!m_rows.AppendLine(line, delimiter, ColumnCount(), withImage))
        return -1;
    return RowStored();
}

qsizetype TListGrid::AppendRow(std::span<const QStringView> texts, int imageIndex)
{
    if (!m_rows.AppendTexts(texts, ColumnCount(), imageIndex))
        return -1;
    return RowStored();
}

qsizetype TListGrid::RowStored()
{
    // In owner-data mode the item count grows to cover stored rows but is never lowered here.
    if (m_ownerData && m_itemCount < m_rows.Count())
        m_itemCount = m_rows.Count();
    // The row number is taken before Changed, whose handler may add or clear rows.
    const qsizetype row = m_rows.Count() - 1;
    m_model->RowsAdded();
    Changed(); // may change the rows itself
    return row;
}

qsizetype TListGrid::AppendRow(const QStringList& texts, int imageIndex)
{
    // Up to 64 texts are passed through a stack array; only longer rows need a heap vector.
    QStringView views[64];
    if (texts.size() <= qsizetype(std::size(views))) {
        std::copy(texts.begin(), texts.end(), views);
        return AppendRow(std::span<const QStringView>(views, size_t(texts.size())), imageIndex);
    }
    const std::vector<QStringView> many(texts.begin(), texts.end());
    return AppendRow(std::span<const QStringView>(many), imageIndex);
}

void TListGrid::ClearRows()
{
    m_itemCount = 0;
    m_rows.Clear();
    m_model->Reset();
    Changed();
}

bool TListGrid::LoadFromFile(const QString& fileName, QChar delimiter, bool withImage, qint64* ignoredAfterNul)
{
    // A missing file returns before LoadRows, so the current rows stay; a failed read instead
    // clears whatever was partly loaded.
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
        return false;
    return LoadRows([&](TLogRows& rows) {
        const bool loaded =
            LoadLog(fileName, delimiter, ColumnCount(), withImage, rows, ignoredAfterNul) == TLogLoad::Loaded;
        if (!loaded)
            rows.Clear();
        return loaded;
    });
}

bool TListGrid::LoadRows(const std::function<bool(TLogRows& rows)>& fill)
{
    m_itemCount = 0;
    m_rows.Clear();
    // The first reset drops the view's rows before storage is refilled; the second announces all
    // loaded rows at once.
    m_model->Reset();
    const bool loaded = fill(m_rows);
    if (m_ownerData)
        m_itemCount = m_rows.Count();
    m_model->Reset();
    Changed();
    return loaded;
}

bool TListGrid::SaveToFile(const QString& fileName, QChar delimiter, bool withImage) const
{
    // Writes the stored rows in stored order, ignoring filter, sort and extra columns.
    return SaveLog(fileName, delimiter, withImage, m_rows);
}

TStoredItem TListGrid::StoredItem(qsizetype row) const
{
    TStoredItem item;
    item.Grid = this;
    // An out-of-range row gives an item with only Grid set and ImageIndex -1.
    if (row < 0 || row >= m_rows.Count())
        return item;
    item.ImageIndex = m_rows.ImageIndex(row);
    QStringList texts = m_rows.Texts(row);
    if (!texts.isEmpty())
        item.Caption = texts.takeFirst();
    item.SubItems = std::move(texts);
    return item;
}

qsizetype TListGrid::SelectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : m_filter->SourceRow(rows.first().row());
}

void TListGrid::SelectRow(qsizetype row)
{
    // Flushing first lets a row appended moments ago be found and selected.
    FlushRows();
    const int shown = m_filter->ShownRow(row);
    if (shown < 0) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = m_filter->index(shown, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

void TListGrid::SetRowFilter(std::function<bool(qsizetype row)> accept)
{
    KeepSelection([&] { m_filter->SetFilter(std::move(accept)); });
}

void TListGrid::KeepSelection(const std::function<void()>& change)
{
    // Pending rows are flushed so the change covers them; the selected and top visible rows are
    // recorded as stored rows, which survive the reorder.
    FlushRows();
    const qsizetype selected = SelectedRow();
    const QModelIndex top = indexAt(QPoint(0, 0));
    const qsizetype topRow = top.isValid() ? m_filter->SourceRow(top.row()) : -1;
    change();
    // The reset dropped the selection without telling anyone; put it back.
    const int shown = m_filter->ShownRow(selected);
    if (shown >= 0) {
        const QModelIndex index = m_filter->index(shown, 0);
        // Blocked so selection handlers do not fire again for the row that was already selected.
        const QSignalBlocker quiet(selectionModel()); // the row's decode is still right
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index, QAbstractItemView::PositionAtCenter);
        // With signals blocked the view is not told to repaint the selection, so it is asked
        // directly.
        viewport()->update();
    } else if (const int shownTop = m_filter->ShownRow(topRow); shownTop >= 0) {
        scrollTo(m_filter->index(shownTop, 0), QAbstractItemView::PositionAtTop);
    }
    Changed();
}

bool TListGrid::Filtered() const
{
    return m_filter->Filtered();
}

qsizetype TListGrid::ShownRowCount() const
{
    return m_filter->rowCount();
}

qsizetype TListGrid::StoredRowOf(qsizetype shownRow) const
{
    // Shown rows beyond INT_MAX cannot exist in the int-based filter model.
    return shownRow > INT_MAX ? -1 : m_filter->SourceRow(int(shownRow));
}

qsizetype TListGrid::ShownRowOf(qsizetype row) const
{
    return m_filter->ShownRow(row);
}

void TListGrid::FlushRows()
{
    if (!m_model->Flush())
        return;
    QElapsedTimer timer;
    timer.start();
    executeDelayedItemsLayout();
    // The next wait is four times the layout time, clamped to 50–1000 ms; e.g. a 30 ms layout
    // gives 120 ms, so layout takes a fifth of the time, and a 5 ms layout gives 50.
    m_model->SetInterval(int(std::clamp<qint64>(timer.elapsed() * 4, kAnnounceMs, kMaxAnnounceMs)));
}

void TListGrid::SetImages(const QList<QIcon>& images)
{
    m_images = images;
    m_model->TextsChanged();
}

void TListGrid::SetOwnerData(bool ownerData)
{
    if (ownerData == m_ownerData)
        return;
    m_ownerData = ownerData;
    // Entering owner-data mode starts the item count at the stored row count.
    m_itemCount = ownerData ? m_rows.Count() : 0;
    m_model->Reset();
}

qsizetype TListGrid::ItemCount() const
{
    return m_ownerData ? m_itemCount : m_rows.Count();
}

void TListGrid::SetItemCount(qsizetype count)
{
    if (!m_ownerData)
        return;
    // The count is announced at once rather than waiting for the timer.
    m_itemCount = std::clamp<qsizetype>(count, 0, INT_MAX);
    FlushRows();
}
