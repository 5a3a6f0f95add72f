#include "FrameFields.h"

#include "DecodeTree.h"
#include "FieldTable.h"
#include "FrameDecoder.h"

#include <algorithm>

namespace {

// A decode tree that keeps the fields and drops the nodes.
class TFieldCollector final : public TDecodeTree {
public:
    explicit TFieldCollector(TFrameFields& fields) : m_fields(fields) {}

    void Clear() override { m_node = 0; }
    TNodeId AddChild(TNodeId, const QString&) override { return ++m_node; }
    void Expand(TNodeId) override {}
    void AttachField(TNodeId, const TField& field) override
    {
        if (m_fields.count == TFrameFields::kCapacity) {
            m_fields.overflow = true;
            return;
        }
        // Member by member: the caller has just written the field in pieces,
        // and a copy in wide loads would stall on those narrow stores.
        TField& to = m_fields.values[m_fields.count++];
        to.data = field.data;
        to.number = field.number;
        to.id = field.id;
        to.offset = field.offset;
        to.length = field.length;
        to.size = field.size;
        to.truncated = field.truncated;
    }
    bool WantsText() const override { return false; }

private:
    TFrameFields& m_fields;
    TNodeId m_node = 0;
};

} // namespace

void CollectFields(const uint8_t* frame, uint32_t length, TFrameFields& fields)
{
    fields.Clear(frame, length);
    if (!frame)
        return;
    TFieldCollector collector(fields);
    DecodeFrame(&collector, frame, length);
}

void AddRowFields(TFrameFields& fields, uint64_t number, char direction, std::string_view time)
{
    static constexpr uint8_t kDirections[] = {'T', 'R'};
    TField field;
    field.id = FieldKey("trace.number");
    field.number = number;
    fields.Add(field);
    if (direction == 'T' || direction == 'R') {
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
        field.size = uint16_t(std::min<size_t>(time.size(), 0xFFFF));
        fields.Add(field);
    }
}

const TField* FindField(const TFrameFields& fields, TFieldId id, const TField* after)
{
    const TField* end = fields.values.data() + fields.count;
    for (const TField* f = after ? after + 1 : fields.values.data(); f < end; ++f)
        if (f->id == id)
            return f;
    return nullptr;
}
