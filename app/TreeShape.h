#pragma once
// Which nodes of the decode tree are expanded, and the tree's shape (the
// number of children of every node, in order), so that stepping from row to
// row keeps the nodes the user opened while the decodes look alike.

#include <vector>

class QTreeWidget;

struct TTreeShape {
    std::vector<int> Children; // per node, depth first
    std::vector<bool> Expanded;
};

TTreeShape ShapeOf(const QTreeWidget& tree);
// Expands and collapses as `shape` says when the tree has its shape; false,
// with nothing changed, when it has not.
bool RestoreShape(QTreeWidget& tree, const TTreeShape& shape);
