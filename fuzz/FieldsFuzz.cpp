// One D-channel frame of arbitrary octets through the fields-only path
// (CollectFields), which filters, statistics and the analysis read: it must
// give exactly the fields that the full decode attaches to its tree, each
// one a registered key whose octets lie inside the frame, and FindField must
// walk them as they stand. The field set is reused from input to input, and
// a shorter frame goes through it first, so stale values would show.

#include "CheckingTree.h"
#include "FieldTable.h"
#include "FrameDecoder.h"
#include "FrameFields.h"
#include "MemoryTree.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr TFieldId kCallRef = FieldKey("q931.call_ref");

bool Same(const TField& a, const TField& b)
{
    return a.data == b.data && a.number == b.number && a.id == b.id && a.offset == b.offset && a.length == b.length
           && a.size == b.size && a.truncated == b.truncated;
}

void CheckValue(const TField& field, const uint8_t* frame, uint32_t n)
{
    Check(field.id < FieldRegistry().size());
    const TFieldDef& def = FieldDef(field.id);
    Check(uint32_t(field.offset) + field.length <= n);
    if (def.type == TFieldType::Boolean)
        Check(field.number <= 1);
    if (def.type == TFieldType::String || def.type == TFieldType::Bytes)
        Check(field.data != nullptr || field.size == 0);
    if (!field.data)
        return;
    // The call reference's value is shown with its flag cleared, from a
    // table of every one- and two-octet value; every other value is the
    // frame's own octets.
    if (field.id == kCallRef && field.size <= 2 && (field.data < frame || field.data >= frame + n)) {
        const uint8_t* at = frame + field.offset;
        Check(field.size == field.length);
        Check((field.data[0] & 0x7F) == (at[0] & 0x7F));
        Check(field.size == 1 || field.data[1] == at[1]);
        return;
    }
    Check(field.data >= frame && field.data + field.size <= frame + n);
    // A value cut short by the end of the frame ends there.
    if (field.truncated)
        Check(field.data + field.size == frame + n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) // no D-channel frame is longer
        return 0;
    const auto n = uint32_t(size);
    static TFrameFields fields; // reused, as every caller does
    static TMemoryTree tree;

    CollectFields(data, n / 2, fields);
    CollectFields(data, n, fields);
    Check(fields.frame == data && fields.frameLength == n);
    Check(fields.count <= TFrameFields::kCapacity);

    DecodeFrame(&tree, data, n);
    const auto& attached = tree.Fields();
    Check(fields.overflow == (attached.size() > TFrameFields::kCapacity));
    Check(fields.count == (fields.overflow ? TFrameFields::kCapacity : attached.size()));
    for (uint32_t i = 0; i < fields.count; ++i) {
        Check(Same(fields.values[i], attached[i]));
        CheckValue(fields.values[i], data, n);
    }

    // FindField visits exactly the values of one key, in frame order.
    for (uint32_t i = 0; i < fields.count; ++i) {
        const TFieldId id = fields.values[i].id;
        const TField* first = FindField(fields, id);
        Check(first != nullptr && first <= &fields.values[i] && first->id == id);
        if (first != &fields.values[i])
            continue; // walked from its first value already
        uint32_t seen = 0;
        for (const TField* f = first; f; f = FindField(fields, id, f)) {
            Check(f->id == id);
            ++seen;
        }
        uint32_t expected = 0;
        for (uint32_t j = 0; j < fields.count; ++j)
            expected += fields.values[j].id == id;
        Check(seen == expected);
    }

    // A selection of keys, taken from the input's last octets: the same
    // values of those keys, and no other; a selection of header keys alone
    // decodes no element, which changes nothing for them.
    if (!fields.overflow && n >= 2) {
        const size_t registry = FieldRegistry().size();
        const TFieldId picked[] = {TFieldId(data[n - 1] % registry), TFieldId(data[n - 2] % registry),
                                   FieldKey("lapd.sapi"), FieldKey("q931.message_type")};
        for (const size_t count : {size_t(2), size_t(4)}) {
            const std::span<const TFieldId> ids(picked + (count == 2 ? 2 : 0), count);
            const TFieldSelection selection(ids);
            static TFrameFields part;
            CollectFields(data, n, part, selection);
            uint32_t next = 0;
            for (uint32_t i = 0; i < fields.count; ++i) {
                const TField& value = fields.values[i];
                if (std::find(ids.begin(), ids.end(), value.id) == ids.end())
                    continue;
                Check(next < part.count && Same(part.values[next++], value));
            }
            Check(next == part.count);
        }
    }

    // The row's own fields follow the frame's.
    const uint32_t before = fields.count;
    static constexpr char kTime[] = "12:34:56,789";
    AddRowFields(fields, n + 1, n % 2 ? 'T' : 'R', kTime);
    if (!fields.overflow) {
        Check(fields.count == before + 3);
        const TField* number = FindField(fields, FieldKey("trace.number"));
        Check(number && number->number == n + 1);
        const TField* time = FindField(fields, FieldKey("trace.time"));
        Check(time && time->size == std::strlen(kTime));
    }
    return 0;
}
