/*
 * Fills a TFrameFields with one frame's named values by running DecodeFrame against
 * TFieldCollector. TFieldCollector is a tree that builds no nodes and only passes fields into the
 * set. The second CollectFields also narrows the values to a TFieldSelection. The collector points
 * the tree's fieldsOnly at the caller's set, and on the selective path points its selection at the
 * caller's selection, both only for the length of DecodeFrame. Each CollectFields clears the set
 * for the frame before decoding, and FindField then scans the set in frame order.
 */
#include "FrameFields.h"

#include "DecodeTree.h"
#include "FieldTable.h"
#include "FrameDecoder.h"

#include <algorithm>
#include <iterator>

namespace {

// The tree of the fields-only path: the decoders see its field set and
// write into it, so none of these is called per node or per field.
class TFieldCollector final : public TDecodeTree {
public:
    explicit TFieldCollector(TFrameFields& fields) { fieldsOnly = &fields; }

    void Clear() override {}
    // Returning the parent gives every would-be child its parent's id, so decoders run unchanged
    // while no node is ever created.
    TNodeId AddChild(TNodeId parent, const QString&) override { return parent; }
    void Expand(TNodeId) override {}
    void AttachField(TNodeId, const TField& field) override { fieldsOnly->Add(field); }
};

} // namespace

void CollectFields(const uint8_t* frame, uint32_t length, TFrameFields& fields)
{
    fields.Clear(frame, length);
    // A null frame leaves only the cleared set; nothing is decoded.
    if (!frame)
        return;
    TFieldCollector collector(fields);
    DecodeFrame(&collector, frame, length);
}

TFieldSelection::TFieldSelection(std::span<const TFieldId> ids)
{
    static_assert(std::size(fieldtable::kFields) <= kMostIds);
    static constexpr std::string_view kHeaderKeys[] = {
        "q931", "q931.disc", "q931.call_ref_len", "q931.call_ref_flag", "q931.call_ref", "q931.message_type",
    };
    m_headerOnly = true;
    for (const TFieldId id : ids) {
        if (id >= FieldRegistry().size()) { // none such: every field, as without a selection
            *this = TFieldSelection();
            return;
        }
        // One bit per id, 64 to a word: id 70 sets bit 6 of word 1.
        m_bits[id / 64] |= uint64_t(1) << (id % 64);
        const std::string_view key = FieldDef(id).key;
        const auto under = [&key](std::string_view protocol) {
            // A key is under a protocol when it equals it or continues with a dot: "tei.action" is
            // under "tei", "teix" is not.
            return key == protocol || (key.starts_with(protocol) && key[protocol.size()] == '.');
        };
        // m_headerOnly stays true only while every selected key is under trace, lapd or tei, or is
        // one of the six exact header keys. An empty span sets no bit and leaves it true.
        if (!under("trace") && !under("lapd") && !under("tei")
            && std::find(std::begin(kHeaderKeys), std::end(kHeaderKeys), key) == std::end(kHeaderKeys))
            m_headerOnly = false;
    }
}

void CollectFields(const uint8_t* frame, uint32_t length, TFrameFields& fields, const TFieldSelection& selection)
{
    fields.Clear(frame, length);
    if (!frame)
        return;
    TFieldCollector collector(fields);
    // Only the address is stored, so the selection must stay alive through DecodeFrame.
    collector.selection = &selection;
    DecodeFrame(&collector, frame, length);
}

void AddRowFields(TFrameFields& fields, uint64_t number, char direction, std::string_view time)
{
    // Static storage, so the direction field's data pointer stays valid after the call; 'T' points
    // at the first entry, 'R' at the second.
    static constexpr uint8_t kDirections[] = {'T', 'R'};
    TField field;
    field.id = FieldKey("trace.number");
    field.number = number;
    fields.Add(field);
    if (direction == 'T' || direction == 'R') {
        // Reset so no number or data from the previous field carries over.
        field = TField();
        field.id = FieldKey("trace.direction");
        field.data = direction == 'T' ? &kDirections[0] : &kDirections[1];
        field.size = 1;
        fields.Add(field);
    }
    if (!time.empty()) {
        field = TField();
        field.id = FieldKey("trace.time");
        field.data = reinterpret_cast<const uint8_t*>(time.data());
        // field.size is 16 bits, so a longer time is cut: 70000 characters give 65535.
        field.size = uint16_t(std::min<size_t>(time.size(), 0xFFFF));
        fields.Add(field);
    }
}

const TField* FindField(const TFrameFields& fields, TFieldId id, const TField* after)
{
    const TField* end = fields.values.data() + fields.count;
    // Starting past after steps through repeated values of one id: pass each result back in until
    // null comes out.
    for (const TField* f = after ? after + 1 : fields.values.data(); f < end; ++f)
        if (f->id == id)
            return f;
    return nullptr;
}
