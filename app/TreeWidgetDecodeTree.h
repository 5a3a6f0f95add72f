#pragma once
// The decode tree shown in the window: the decoders' tree interface over a
// QTreeWidget. Node ids are indexes into the items added since the last
// Clear, so an id the decoders did not get from here cannot reach an item.
// The octets of the fields a node shows are kept with its item (the span
// from the first to the last), for the hex pane; the texts are not touched.

#include "DecodeTree.h"

#include <QTreeWidget>
#include <vector>

class TTreeWidgetDecodeTree final : public TDecodeTree {
public:
    explicit TTreeWidgetDecodeTree(QTreeWidget& widget);

    void Clear() override;
    // An unknown parent adds the node at the top level.
    TNodeId AddChild(TNodeId parent, const QString& text) override;
    void Expand(TNodeId node) override;
    void AttachField(TNodeId node, const TField& field) override;

    // The octets of the frame an item stands for: its fields' span, or else
    // the span of its children's; length 0 for none.
    struct TOctetRange {
        int Offset = 0;
        int Length = 0;
    };
    static TOctetRange RangeOf(const QTreeWidgetItem* item);
    // The item of the smallest range that holds the octet; null for none.
    static QTreeWidgetItem* ItemAtOctet(const QTreeWidget& widget, int offset);

    QTreeWidget& Widget() const { return m_widget; }
    QTreeWidgetItem* Item(TNodeId node) const;

private:
    QTreeWidget& m_widget;
    std::vector<QTreeWidgetItem*> m_items; // owned by the widget
};
