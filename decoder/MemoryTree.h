#pragma once
// A decode tree held in memory, for tests and the command line.

#include "DecodeTree.h"

#include <QStringList>
#include <vector>

class TMemoryTree final : public TDecodeTree {
public:
    struct Node {
        QString text;
        int parent = -1; // index of the parent, -1 at the top level
        int depth = 0;
        bool expanded = false;
        TFieldId key = kNoField; // the first field the node carries
    };

    void Clear() override;
    TNodeId AddChild(TNodeId parent, const QString& text) override;
    void Expand(TNodeId node) override;
    void AttachField(TNodeId node, const TField& field) override;

    // Nodes in pre-order (the order they were added, which is pre-order for
    // decoders that finish a node's children before adding its next sibling).
    const std::vector<Node>& Nodes() const { return m_nodes; }
    // One line per node in pre-order, indented by two blanks per level.
    QStringList Lines() const;
    // Texts of the children of a node (kTopLevel: the top-level nodes).
    QStringList Children(TNodeId parent) const;
    // The first node whose text equals text, or -1.
    TNodeId Find(const QString& text) const;
    const Node& At(TNodeId node) const { return m_nodes[size_t(node - 1)]; }
    // Every field attached, in the order the decoders attached them (frame
    // order), and the node of each.
    const std::vector<TField>& Fields() const { return m_fields; }
    const std::vector<TNodeId>& FieldNodes() const { return m_fieldNodes; }

private:
    std::vector<Node> m_nodes;
    std::vector<TField> m_fields;
    std::vector<TNodeId> m_fieldNodes;
};
