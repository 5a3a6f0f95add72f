/*
 * Implements the decoders' tree interface on a QTreeWidget. AddChild hands out 1-based ids into
 * m_items, and AttachField widens an item's stored octet span with each field. RangeOf and
 * ItemAtOctet read those spans back to link tree items with hex octets.
 */
#include "TreeWidgetDecodeTree.h"

#include <QTreeWidgetItemIterator>

#include <algorithm>

namespace {

// The span is stored in column 0 as an offset and an exclusive end; an item without the offset has
// no span of its own.
constexpr int kOffsetRole = Qt::UserRole + 1;
constexpr int kEndRole = Qt::UserRole + 2;

TTreeWidgetDecodeTree::TOctetRange Union(TTreeWidgetDecodeTree::TOctetRange a, TTreeWidgetDecodeTree::TOctetRange b)
{
    // An empty range leaves the other unchanged; otherwise any gap is covered too, so {4,2} and
    // {8,3} give {4,7}.
    if (a.Length == 0)
        return b;
    if (b.Length == 0)
        return a;
    const int start = std::min(a.Offset, b.Offset);
    return {start, std::max(a.Offset + a.Length, b.Offset + b.Length) - start};
}

TTreeWidgetDecodeTree::TOctetRange OwnRange(const QTreeWidgetItem* item)
{
    const QVariant offset = item->data(0, kOffsetRole);
    if (!offset.isValid())
        return {};
    return {offset.toInt(), item->data(0, kEndRole).toInt() - offset.toInt()};
}

} // namespace

TTreeWidgetDecodeTree::TTreeWidgetDecodeTree(QTreeWidget& widget)
    : m_widget(widget)
{
}

void TTreeWidgetDecodeTree::Clear()
{
    // The list is emptied along with the widget's items, so no id keeps reaching a deleted item.
    m_items.clear();
    m_widget.clear();
}

QTreeWidgetItem* TTreeWidgetDecodeTree::Item(TNodeId node) const
{
    // Id n maps to m_items[n-1]; zero, negative and past-the-end ids give null.
    if (node <= 0 || size_t(node) > m_items.size())
        return nullptr;
    return m_items[size_t(node - 1)];
}

TNodeId TTreeWidgetDecodeTree::AddChild(TNodeId parent, const QString& text)
{
    QTreeWidgetItem* parentItem = Item(parent);
    auto* item = parentItem != nullptr ? new QTreeWidgetItem(parentItem, {text})
                                       : new QTreeWidgetItem(&m_widget, {text});
    m_items.push_back(item);
    // The id is the new size, so the first item added after Clear is 1.
    return TNodeId(m_items.size());
}

void TTreeWidgetDecodeTree::Expand(TNodeId node)
{
    if (QTreeWidgetItem* item = Item(node))
        item->setExpanded(true);
}

void TTreeWidgetDecodeTree::AttachField(TNodeId node, const TField& field)
{
    QTreeWidgetItem* item = Item(node);
    // A zero-length field leaves the item's span as it was.
    if (item == nullptr || field.length == 0)
        return;
    const TOctetRange range = Union(OwnRange(item), {field.offset, field.length});
    item->setData(0, kOffsetRole, range.Offset);
    item->setData(0, kEndRole, range.Offset + range.Length);
}

TTreeWidgetDecodeTree::TOctetRange TTreeWidgetDecodeTree::RangeOf(const QTreeWidgetItem* item)
{
    if (item == nullptr)
        return {};
    const TOctetRange own = OwnRange(item);
    // An item's own span wins over its children's.
    if (own.Length > 0)
        return own;
    TOctetRange range;
    for (int i = 0; i < item->childCount(); ++i)
        range = Union(range, RangeOf(item->child(i)));
    return range;
}

QTreeWidgetItem* TTreeWidgetDecodeTree::ItemAtOctet(const QTreeWidget& widget, int offset)
{
    QTreeWidgetItem* best = nullptr;
    int bestLength = 0;
    // Later (deeper) items win a tie: they say more about the octet.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&widget)); *it != nullptr; ++it) {
        const TOctetRange range = RangeOf(*it);
        if (range.Length > 0 && offset >= range.Offset && offset < range.Offset + range.Length
            && (best == nullptr || range.Length <= bestLength)) {
            best = *it;
            bestLength = range.Length;
        }
    }
    return best;
}
