#pragma once
// How the decoders attach fields to the nodes they add, and skip building
// text that nobody reads.

#include "DecodeTree.h"
#include "FieldTable.h"

#include <algorithm>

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

// Fills in the field of the octets at..at+length; data is set for strings
// and bytes. Every member is written: the field may be a reused slot.
inline void FillField(TField& field, const TDecodeTree& tree, TFieldId id, uint64_t number, const uint8_t* at,
                      uint32_t length, bool withData)
{
    field.id = id;
    field.number = number;
    const bool inFrame = tree.fieldFrame && at >= tree.fieldFrame && at <= tree.fieldFrame + tree.fieldFrameLength;
    const uint32_t offset = inFrame ? uint32_t(at - tree.fieldFrame) : 0;
    field.offset = uint16_t(offset);
    // A value whose declared length runs past a frame cut short covers only
    // the frame's octets: readers of the range never leave the frame.
    field.length = inFrame ? uint16_t(std::min(length, tree.fieldFrameLength - offset)) : 0;
    field.data = withData ? at : nullptr;
    field.size = withData ? uint16_t(length) : 0;
    field.truncated = withData && tree.clippedEnd && at + length == tree.clippedEnd;
}

inline TField MakeField(const TDecodeTree& tree, TFieldId id, uint64_t number, const uint8_t* at, uint32_t length,
                        bool withData)
{
    TField field;
    FillField(field, tree, id, number, at, length, withData);
    return field;
}

// Attaches the field to node; a fields-only tree gets it written straight
// into its next slot.
inline void PutField(TDecodeTree& tree, TNodeId node, TFieldId id, uint64_t number, const uint8_t* at,
                     uint32_t length, bool withData)
{
    if (TFrameFields* fields = tree.fieldsOnly) {
        if (tree.selection && !tree.selection->Holds(id))
            return;
        if (TField* slot = fields->Next())
            FillField(*slot, tree, id, number, at, length, withData);
        return;
    }
    tree.AttachField(node, MakeField(tree, id, number, at, length, withData));
}

// A number (unsigned, signed or boolean) read from length octets at at.
inline void AttachNumber(TDecodeTree* tree, TNodeId node, TFieldId id, uint64_t number, const uint8_t* at,
                         uint32_t length = 1)
{
    if (tree && id != kNoField)
        PutField(*tree, node, id, number, at, length, false);
}

// A string or byte string: the octets themselves.
inline void AttachOctets(TDecodeTree* tree, TNodeId node, TFieldId id, const uint8_t* at, uint32_t length)
{
    if (tree)
        PutField(*tree, node, id, 0, at, length, true);
}

// Adds a fixed line (when the table has one) and attaches its field to it;
// without a line the field goes to parent. Returns the node.
inline TNodeId AddFieldLine(TDecodeTree* tree, TNodeId parent, QStringView text, TFieldId id, uint64_t number,
                            const uint8_t* at, uint32_t length = 1)
{
    if (!tree)
        return kTopLevel;
    const TNodeId node = text.isNull() ? parent : tree->Add(parent, text);
    AttachNumber(tree, node, id, number, at, length);
    return node;
}

// Adds a line whose text is made only when a tree wants text.
template <class TMake>
inline TNodeId AddMadeLine(TDecodeTree* tree, TNodeId parent, TMake make)
{
    return tree->fieldsOnly ? parent : tree->AddChild(parent, make());
}
