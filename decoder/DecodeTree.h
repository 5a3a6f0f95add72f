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
#include <QStringView>
#include <QtGlobal>

#include <cstddef>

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
    // False: the node texts are not wanted, nodes may be given empty ones.
    bool WantsText() const { return !fieldsOnly; }

    // What the decoders call. A fields-only tree takes no nodes: its fields
    // go straight into its field set, without a call through the interface
    // per node or per field, which cost the fields-only path half its time.
    TNodeId Add(TNodeId parent, const QString& text) { return fieldsOnly ? parent : AddChild(parent, text); }
    // A literal's text: not even wrapped in a string without a text tree.
    TNodeId Add(TNodeId parent, QStringView text)
    {
        if (fieldsOnly)
            return parent;
        return AddChild(parent, QString::fromRawData(reinterpret_cast<const QChar*>(text.utf16()), text.size()));
    }
    // A literal: its length is known, not searched for on every call.
    template <size_t N>
    TNodeId Add(TNodeId parent, const char16_t (&literal)[N])
    {
        return fieldsOnly ? parent : Add(parent, QStringView(literal, qsizetype(N - 1)));
    }
    void Attach(TNodeId node, const TField& field)
    {
        if (fieldsOnly) {
            if (!selection || selection->Holds(field.id))
                fieldsOnly->Add(field);
        } else
            AttachField(node, field);
    }
    void Open(TNodeId node)
    {
        if (!fieldsOnly)
            Expand(node);
    }

    // Set by a tree that wants a frame's fields only (the fields-only path):
    // the decoders fill it and build no text.
    TFrameFields* fieldsOnly = nullptr;
    // With fieldsOnly: the fields to keep (null: every one).
    const TFieldSelection* selection = nullptr;
    // The frame being decoded, so that a field's octets get their offset in
    // it; the end of an element cut short by the end of the frame, so that a
    // value running up to it is marked truncated. Set by the frame decoder.
    const uint8_t* fieldFrame = nullptr;
    uint32_t fieldFrameLength = 0;
    const uint8_t* clippedEnd = nullptr;
};
