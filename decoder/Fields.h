#pragma once
// Named fields: every value the decoders read from a frame, addressed by a
// stable key ("q931.cause_value") instead of by the text of a node. Filters,
// columns, JSON and the analysis read fields; they never parse node text.
//
// The registry is one compile-time table (FieldRegistry.cpp); a field's id is
// its index there. A frame's fields are collected into a TFrameFields, a
// fixed-capacity value that is reused from frame to frame without touching
// the heap.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

enum class TFieldType : uint8_t {
    Protocol, // presence only: "the frame has this layer" (lapd, q931)
    Unsigned,
    Signed,
    Boolean,
    String, // octets of the frame, IA5 or as the element carries them
    Bytes,
};

// How a number is shown (as the analysers' BASE_ values).
enum class TFieldBase : uint8_t { None, Dec, Hex, Oct, DecHex, HexDec };

struct TFieldDef {
    std::string_view key;   // "q931.cause_value"
    std::string_view label; // "Cause value"
    TFieldType type;
    TFieldBase base;
};

using TFieldId = uint16_t;
constexpr TFieldId kNoField = 0xFFFF;

// The whole registry, in a fixed order (ids are indexes).
std::span<const TFieldDef> FieldRegistry();
// The id of a key, or kNoField.
TFieldId FieldIdOf(std::string_view key);
// The names of a field's values, by value (empty for most fields).
std::span<const std::string_view> FieldValueNames(std::string_view key);
inline const TFieldDef& FieldDef(TFieldId id)
{
    return FieldRegistry()[id];
}

// One value of one field in one frame.
struct TField {
    const uint8_t* data = nullptr; // String and Bytes: the value's octets
    uint64_t number = 0;           // Unsigned, Signed (two's complement), Boolean (0 or 1)
    TFieldId id = kNoField;
    uint16_t offset = 0;     // first octet of the frame the value was read from
    uint16_t length = 0;     // octets of the frame it covers
    uint16_t size = 0;       // octets at data
    bool truncated = false;  // cut short by the end of the frame
};

// The fields of one frame in frame order. Capacity is fixed: a frame that has
// more values than fit keeps the first ones and says so in `overflow`.
struct TFrameFields {
    static constexpr size_t kCapacity = 512;

    const uint8_t* frame = nullptr;
    uint32_t frameLength = 0;
    std::array<TField, kCapacity> values;
    uint32_t count = 0;
    bool overflow = false;

    void Clear(const uint8_t* octets, uint32_t length)
    {
        frame = octets;
        frameLength = length;
        count = 0;
        overflow = false;
    }
    // The next value to fill in, or null when full.
    TField* Next()
    {
        if (count == kCapacity) {
            overflow = true;
            return nullptr;
        }
        return &values[count++];
    }
    // Appends a value; returns it, or null when full.
    TField* Add(const TField& field)
    {
        TField* to = Next();
        if (!to)
            return nullptr;
        // Member by member: callers have just written the field in pieces,
        // and a copy in wide loads would stall on those narrow stores.
        to->data = field.data;
        to->number = field.number;
        to->id = field.id;
        to->offset = field.offset;
        to->length = field.length;
        to->size = field.size;
        to->truncated = field.truncated;
        return to;
    }
    std::span<const TField> All() const { return {values.data(), count}; }
};

// The fields a reader needs (a filter: those it reads). A collection for it
// keeps only those, and decodes a frame's information elements only when one
// of them can come from an element.
class TFieldSelection {
public:
    static constexpr size_t kMostIds = 256;

    // Every field.
    TFieldSelection() { m_bits.fill(~uint64_t(0)); }
    explicit TFieldSelection(std::span<const TFieldId> ids);

    bool Holds(TFieldId id) const { return id < kMostIds && (m_bits[id / 64] >> (id % 64) & 1) != 0; }
    // Only fields of layer 2, TEI management and the layer-3 header (or the
    // row's own), which no element carries.
    bool HeaderOnly() const { return m_headerOnly; }

private:
    std::array<uint64_t, kMostIds / 64> m_bits{};
    bool m_headerOnly = false;
};
