#pragma once
// The frame octets of every stored row, read from its Data column once and
// kept compactly (the octets back to back, an offset per row), so that a
// display filter over a million rows decodes fields without reading hex text
// each time. Rows are values: one parsed never changes.

#include <QtGlobal>
#include <cstdint>
#include <span>
#include <vector>

class TLogRows;

class TRowFrames {
public:
    void Clear();
    // Reads the rows added since the last call; a list shorter than what was
    // read (cleared behind our back) is read anew.
    void Update(const TLogRows& rows);
    qsizetype Count() const { return qsizetype(m_frame.size()); }

    // False for a text row (a driver that traces text) or one not yet read.
    bool IsFrame(qsizetype row) const { return row >= 0 && row < Count() && m_frame[size_t(row)]; }
    std::span<const uint8_t> Octets(qsizetype row) const;

private:
    std::vector<uint8_t> m_octets;
    std::vector<uint64_t> m_start{0}; // per row and one past the last
    std::vector<bool> m_frame;
};
