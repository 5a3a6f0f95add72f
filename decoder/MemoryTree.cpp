/*
 * Keeps the decode tree as a flat vector of nodes. A TNodeId is the node's index plus one, and a
 * parent index of -1 marks the top level. The attached fields and their node ids sit in two
 * parallel vectors, all three emptied by Clear between frames.
 */
#include "MemoryTree.h"

void TMemoryTree::Clear()
{
    m_nodes.clear(); // keeps its capacity: decoding many frames reuses it
    m_fields.clear();
    m_fieldNodes.clear();
}

void TMemoryTree::AttachField(TNodeId node, const TField& field)
{
    m_fields.push_back(field);
    m_fieldNodes.push_back(node);
    // The field is recorded even for an id naming no node. Only a valid node's key is set, and
    // only by the first field attached to it.
    if (node > 0 && size_t(node) <= m_nodes.size() && m_nodes[size_t(node - 1)].key == kNoField)
        m_nodes[size_t(node - 1)].key = field.id;
}

TNodeId TMemoryTree::AddChild(TNodeId parent, const QString& text)
{
    Node node;
    node.text = text;
    // A parent id naming no node gives a top-level node at depth 0.
    if (parent > 0 && size_t(parent) <= m_nodes.size()) {
        node.parent = int(parent - 1);
        node.depth = m_nodes[size_t(parent - 1)].depth + 1;
    }
    m_nodes.push_back(std::move(node));
    // Index plus one, so the first node gets id 1.
    return TNodeId(m_nodes.size());
}

void TMemoryTree::Expand(TNodeId node)
{
    if (node > 0 && size_t(node) <= m_nodes.size())
        m_nodes[size_t(node - 1)].expanded = true;
}

QStringList TMemoryTree::Lines() const
{
    // Children are appended after their parent, but a later sibling of the
    // parent may come before them; walk the tree to print true pre-order.
    std::vector<std::vector<int>> children(m_nodes.size() + 1);
    for (size_t i = 0; i < m_nodes.size(); ++i)
        children[size_t(m_nodes[i].parent + 1)].push_back(int(i));
    QStringList lines;
    lines.reserve(qsizetype(m_nodes.size()));
    // Pushed in reverse so the first child is popped first.
    std::vector<int> stack(children[0].rbegin(), children[0].rend());
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        const Node& n = m_nodes[size_t(i)];
        lines << QString(n.depth * 2, QLatin1Char(' ')) + n.text;
        const auto& c = children[size_t(i + 1)];
        stack.insert(stack.end(), c.rbegin(), c.rend());
    }
    return lines;
}

QStringList TMemoryTree::Children(TNodeId parent) const
{
    QStringList texts;
    // Ids of 0 or below ask for the top-level nodes.
    const int p = parent > 0 ? int(parent - 1) : -1;
    for (const Node& n : m_nodes)
        if (n.parent == p)
            texts << n.text;
    return texts;
}

TNodeId TMemoryTree::Find(const QString& text) const
{
    for (size_t i = 0; i < m_nodes.size(); ++i)
        if (m_nodes[i].text == text)
            return TNodeId(i + 1);
    return -1;
}
