#pragma once
// How the decoders attach fields to the nodes they add, and skip building
// text that nobody reads.

#include "DecodeTree.h"
#include "FieldTable.h"

// Node texts are wanted: a tree that shows them.
inline bool LinesWanted(const TDecodeTree* tree)
{
    return tree && tree->WantsText();
}
// Text results are wanted: by callers without a tree, and with a text tree.
inline bool ResultWanted(const TDecodeTree* tree)
{
    return !tree || tree->WantsText();
}

// The field of the octets at..at+length; data is set for strings and bytes.
inline TField MakeField(const TDecodeTree& tree, TFieldId id, uint64_t number, const uint8_t* at, uint32_t length,
                        bool withData)
{
    TField field;
    field.id = id;
    field.number = number;
    if (tree.fieldFrame && at >= tree.fieldFrame && at <= tree.fieldFrame + tree.fieldFrameLength) {
        field.offset = uint16_t(at - tree.fieldFrame);
        field.length = uint16_t(length);
    }
    if (withData) {
        field.data = at;
        field.size = uint16_t(length);
        field.truncated = tree.clippedEnd && at + length == tree.clippedEnd;
    }
    return field;
}

// A number (unsigned, signed or boolean) read from length octets at at.
inline void AttachNumber(TDecodeTree* tree, TNodeId node, TFieldId id, uint64_t number, const uint8_t* at,
                         uint32_t length = 1)
{
    if (tree && id != kNoField)
        tree->AttachField(node, MakeField(*tree, id, number, at, length, false));
}

// A string or byte string: the octets themselves.
inline void AttachOctets(TDecodeTree* tree, TNodeId node, TFieldId id, const uint8_t* at, uint32_t length)
{
    if (tree)
        tree->AttachField(node, MakeField(*tree, id, 0, at, length, true));
}

// Adds a fixed line (when the table has one) and attaches its field to it;
// without a line the field goes to parent. Returns the node.
inline TNodeId AddFieldLine(TDecodeTree* tree, TNodeId parent, QStringView text, TFieldId id, uint64_t number,
                            const uint8_t* at, uint32_t length = 1)
{
    if (!tree)
        return kTopLevel;
    TNodeId node = parent;
    if (!text.isNull())
        node = tree->AddChild(parent, QString::fromRawData(reinterpret_cast<const QChar*>(text.utf16()), text.size()));
    AttachNumber(tree, node, id, number, at, length);
    return node;
}

// Adds a line whose text is made only when a tree wants text.
template <class TMake>
inline TNodeId AddMadeLine(TDecodeTree* tree, TNodeId parent, TMake make)
{
    return tree->AddChild(parent, tree->WantsText() ? make() : QString());
}
