/*
 * Shows a subset of the source model's rows, optionally reordered, as a flat table with the
 * source's columns. m_rows lists the shown source rows in shown order; when Mapped() is false it
 * stays empty and rows pass through unchanged. With an order, m_shownOf maps each source row back
 * to its shown row (-1 when hidden); without one, ShownRow binary-searches m_rows. Filter and
 * order changes and source resets rebuild everything through Refilter inside a model reset, while
 * appended source rows that pass the filter are added at the end of the shown rows.
 */
#include "RowFilterModel.h"

#include <algorithm>

TRowFilterModel::TRowFilterModel(QObject* parent)
    : QAbstractProxyModel(parent)
{
}

// Old connections are cut before the switch so the previous source's signals no longer reach this
// proxy; the whole switch is one reset.
void TRowFilterModel::setSourceModel(QAbstractItemModel* source)
{
    beginResetModel();
    for (const QMetaObject::Connection& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    QAbstractProxyModel::setSourceModel(source);
    if (source != nullptr) {
        // The grid's model only appends rows, resets, adds columns and
        // changes texts; nothing else needs following.
        m_connections << connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                                 [this](const QModelIndex&, int first, int last) {
                                     SourceRowsAboutToBeInserted(first, last);
                                 });
        m_connections << connect(source, &QAbstractItemModel::rowsInserted, this,
                                 [this](const QModelIndex&, int first, int last) { SourceRowsInserted(first, last); });
        m_connections << connect(source, &QAbstractItemModel::modelAboutToBeReset, this,
                                 [this] { beginResetModel(); });
        // Refilter runs between the begin and end of the reset, so views never see m_rows from the
        // old contents.
        m_connections << connect(source, &QAbstractItemModel::modelReset, this, [this] {
            Refilter();
            endResetModel();
        });
        // Columns are never filtered, so column changes are forwarded one to one.
        m_connections << connect(source, &QAbstractItemModel::columnsAboutToBeInserted, this,
                                 [this](const QModelIndex&, int first, int last) {
                                     beginInsertColumns({}, first, last);
                                 });
        m_connections << connect(source, &QAbstractItemModel::columnsInserted, this,
                                 [this] { endInsertColumns(); });
        m_connections << connect(source, &QAbstractItemModel::columnsAboutToBeRemoved, this,
                                 [this](const QModelIndex&, int first, int last) {
                                     beginRemoveColumns({}, first, last);
                                 });
        m_connections << connect(source, &QAbstractItemModel::columnsRemoved, this,
                                 [this] { endRemoveColumns(); });
        // The whole shown range is reported instead of mapping the changed source rows; the filter
        // is not reapplied here, so a changed row stays shown or hidden until the next Refilter.
        m_connections << connect(source, &QAbstractItemModel::dataChanged, this, [this] {
            if (rowCount() > 0 && columnCount() > 0)
                emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        });
        m_connections << connect(source, &QAbstractItemModel::headerDataChanged, this,
                                 &QAbstractItemModel::headerDataChanged);
    }
    Refilter();
    endResetModel();
}

void TRowFilterModel::SetFilter(TAccept accept)
{
    beginResetModel();
    m_accept = std::move(accept);
    Refilter();
    endResetModel();
}

void TRowFilterModel::SetOrder(TOrder order)
{
    beginResetModel();
    m_order = std::move(order);
    Refilter();
    endResetModel();
}

// Example: 5 source rows, rows 1, 3 and 4 accepted, an order that reverses gives m_rows [4,3,1]
// and m_shownOf [-1,2,-1,1,0].
void TRowFilterModel::Refilter()
{
    m_rows.clear();
    m_shownOf.clear();
    if (!Mapped() || sourceModel() == nullptr)
        return;
    const int count = sourceModel()->rowCount();
    if (!m_accept) {
        m_rows.resize(size_t(count));
        for (int row = 0; row < count; ++row)
            m_rows[size_t(row)] = row;
    } else {
        for (int row = 0; row < count; ++row)
            if (m_accept(row))
                m_rows.push_back(row);
    }
    m_rows.shrink_to_fit();
    if (m_order) {
        m_order(m_rows);
        // Every source row starts hidden; Place then fills in the shown ones.
        m_shownOf.assign(size_t(count), -1);
        Place(0);
    }
}

void TRowFilterModel::Place(size_t from)
{
    for (size_t shown = from; shown < m_rows.size(); ++shown)
        m_shownOf[size_t(m_rows[shown])] = int(shown);
}

// Unmapped, source positions are proxy positions and the insertion is forwarded as is; mapped, it
// is announced only in SourceRowsInserted, once the accepted rows are known.
void TRowFilterModel::SourceRowsAboutToBeInserted(int first, int last)
{
    if (!Mapped())
        beginInsertRows({}, first, last);
}

void TRowFilterModel::SourceRowsInserted(int first, int last)
{
    if (!Mapped()) {
        endInsertRows();
        return;
    }
    // New source rows start hidden, so ShownRow gives -1 for a new row the filter rejects.
    if (m_order)
        m_shownOf.resize(size_t(last) + 1, -1);
    std::vector<int> accepted;
    for (int row = first; row <= last; ++row)
        if (!m_accept || m_accept(row))
            accepted.push_back(row);
    // No accepted row means no proxy signal at all.
    if (accepted.empty())
        return;
    // Example: 3 rows shown, new source rows 10 to 12 with 10 and 12 accepted: rows 3 to 4 are
    // announced, and Place sets m_shownOf[10] = 3 and m_shownOf[12] = 4.
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at + int(accepted.size()) - 1);
    m_rows.insert(m_rows.end(), accepted.begin(), accepted.end());
    if (m_order)
        Place(size_t(at));
    endInsertRows();
}

qsizetype TRowFilterModel::SourceRow(int row) const
{
    if (row < 0 || row >= rowCount())
        return -1;
    return Mapped() ? m_rows[size_t(row)] : row;
}

int TRowFilterModel::ShownRow(qsizetype sourceRow) const
{
    if (sourceModel() == nullptr || sourceRow < 0 || sourceRow >= sourceModel()->rowCount())
        return -1;
    if (!Mapped())
        return int(sourceRow);
    if (m_order)
        return size_t(sourceRow) < m_shownOf.size() ? m_shownOf[size_t(sourceRow)] : -1;
    // This relies on m_rows being ascending, which holds without an order: Refilter scans upward
    // and inserted rows are appended after it.
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), int(sourceRow));
    return it != m_rows.end() && *it == sourceRow ? int(it - m_rows.begin()) : -1;
}

QModelIndex TRowFilterModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || sourceModel() == nullptr)
        return {};
    const qsizetype row = SourceRow(proxyIndex.row());
    return row < 0 ? QModelIndex() : sourceModel()->index(int(row), proxyIndex.column());
}

QModelIndex TRowFilterModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid())
        return {};
    const int row = ShownRow(sourceIndex.row());
    return row < 0 ? QModelIndex() : index(row, sourceIndex.column());
}

// The table is flat: a valid parent has no children and indexes carry no internal pointer.
QModelIndex TRowFilterModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex TRowFilterModel::parent(const QModelIndex&) const
{
    return {};
}

int TRowFilterModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || sourceModel() == nullptr)
        return 0;
    return Mapped() ? int(m_rows.size()) : sourceModel()->rowCount();
}

int TRowFilterModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid() || sourceModel() == nullptr)
        return 0;
    return sourceModel()->columnCount();
}

bool TRowFilterModel::hasChildren(const QModelIndex& parent) const
{
    return !parent.isValid() && rowCount() > 0;
}

QVariant TRowFilterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (sourceModel() == nullptr || orientation != Qt::Horizontal)
        return {};
    return sourceModel()->headerData(section, orientation, role);
}
