#pragma once
// A frame's fields built by hand, as the decoders would collect them: each
// value by key, strings and byte strings kept alive with the builder.

#include "Fields.h"

#include <QByteArray>
#include <deque>
#include <memory>
#include <string>

class TFrameFieldsBuilder {
public:
    explicit TFrameFieldsBuilder(const char* hex = "") : m_frame(QByteArray::fromHex(hex))
    {
        m_fields->Clear(reinterpret_cast<const uint8_t*>(m_frame.constData()), uint32_t(m_frame.size()));
    }
    TFrameFieldsBuilder& Number(const char* key, uint64_t number)
    {
        m_fields->Add({.number = number, .id = Id(key)});
        return *this;
    }
    TFrameFieldsBuilder& Octets(const char* key, std::string octets)
    {
        const std::string& kept = m_octets.emplace_back(std::move(octets));
        m_fields->Add({.data = reinterpret_cast<const uint8_t*>(kept.data()), .id = Id(key), .size = uint16_t(kept.size())});
        return *this;
    }
    // A layer: the frame's octets from `offset` on.
    TFrameFieldsBuilder& Protocol(const char* key, uint16_t offset)
    {
        m_fields->Add({.id = Id(key), .offset = offset, .length = uint16_t(m_frame.size() - offset)});
        return *this;
    }
    const TFrameFields& Fields() const { return *m_fields; }

private:
    static TFieldId Id(const char* key)
    {
        const TFieldId id = FieldIdOf(key);
        if (id == kNoField)
            throw std::invalid_argument(key);
        return id;
    }
    QByteArray m_frame;
    std::deque<std::string> m_octets;
    std::unique_ptr<TFrameFields> m_fields = std::make_unique<TFrameFields>();
};
