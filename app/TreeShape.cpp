/*
 * Records the top-level item count, then each item's child count and expansion in iterator order.
 * It reapplies the expansion only when a later tree has exactly the same counts.
 */
#include "TreeShape.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

TTreeShape ShapeOf(const QTreeWidget& tree)
{
    TTreeShape shape;
    // Children thus holds one entry more than Expanded.
    shape.Children.push_back(tree.topLevelItemCount());
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tree)); *it != nullptr; ++it) {
        shape.Children.push_back((*it)->childCount());
        shape.Expanded.push_back((*it)->isExpanded());
    }
    return shape;
}

bool RestoreShape(QTreeWidget& tree, const TTreeShape& shape)
{
    if (shape.Children.empty() || ShapeOf(tree).Children != shape.Children)
        return false;
    size_t node = 0;
    for (QTreeWidgetItemIterator it(&tree); *it != nullptr; ++it, ++node)
        (*it)->setExpanded(shape.Expanded[node]);
    return true;
}
