#pragma once
// Fields for the filter targets, made from fuzz input: any key of the
// registry, seen any number of times, with values of its type. Octets point
// into the input itself, so a read past a value shows under AddressSanitizer.

#include "Fields.h"

#include <cstddef>
#include <cstdint>

inline void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

struct TFuzzReader {
    const uint8_t* data;
    size_t size;
    uint8_t Byte()
    {
        if (size == 0)
            return 0;
        --size;
        return *data++;
    }
    uint64_t Number()
    {
        // Mostly small values, so they meet the literals; now and then all 64 bits.
        const uint8_t width = Byte() % 9;
        uint64_t value = 0;
        for (uint8_t i = 0; i < width; ++i)
            value = value << 8 | Byte();
        return value;
    }
};

// The frame is the input; each value takes a few of its octets.
inline void RandomFields(const uint8_t* frame, size_t size, TFrameFields& fields)
{
    fields.Clear(frame, uint32_t(size));
    TFuzzReader reader{frame, size};
    const auto registry = FieldRegistry();
    while (reader.size > 0) {
        TField field;
        field.id = TFieldId(reader.Byte() % registry.size());
        switch (registry[field.id].type) {
        case TFieldType::Unsigned:
        case TFieldType::Signed:
        case TFieldType::Boolean:
            field.number = reader.Number();
            break;
        case TFieldType::String:
        case TFieldType::Bytes: {
            field.size = uint16_t(reader.Byte() % 8 < reader.size ? reader.Byte() % 8 : 0);
            field.size = uint16_t(field.size <= reader.size ? field.size : reader.size);
            field.data = reader.data;
            reader.data += field.size;
            reader.size -= field.size;
            break;
        }
        case TFieldType::Protocol:
            field.offset = uint16_t(size - reader.size);
            field.length = uint16_t(reader.Byte());
            break;
        }
        if (!fields.Add(field))
            break;
    }
}
