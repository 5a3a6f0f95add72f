#pragma once
// The tree the decoders fill: an ordered tree of text nodes. Decoders take a
// pointer to one; a null tree means "compute the text results only".
//
// A node that shows a value also carries it as a named field (Fields.h): its
// key, its value and the octets of the frame it was read from. A tree that
// shows text only ignores the fields; a tree that wants the fields only says
// so, and the decoders then build no text for it.

#include "Fields.h"

#include <QString>
#include <QtGlobal>

using TNodeId = qintptr;
constexpr TNodeId kTopLevel = 0; // parent id for top-level nodes

class TDecodeTree {
public:
    virtual ~TDecodeTree() = default;
    virtual void Clear() = 0;
    // Adds a child under parent (kTopLevel for a top-level node) and returns it.
    virtual TNodeId AddChild(TNodeId parent, const QString& text) = 0;
    virtual void Expand(TNodeId node) = 0;
    // A named value shown by node (a node may carry several).
    virtual void AttachField(TNodeId, const TField&) {}
    // False: the node texts are not wanted, AddChild may be given empty ones.
    virtual bool WantsText() const { return true; }

    // The frame being decoded, so that a field's octets get their offset in
    // it; the end of an element cut short by the end of the frame, so that a
    // value running up to it is marked truncated. Set by the frame decoder.
    const uint8_t* fieldFrame = nullptr;
    uint32_t fieldFrameLength = 0;
    const uint8_t* clippedEnd = nullptr;
};
