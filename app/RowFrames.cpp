/*
 * Decodes each new row's Data column into one shared octet buffer, recording where each row's
 * octets start and whether the row is a frame. Octets reads a row's slice back using those
 * offsets.
 */
#include "RowFrames.h"

#include "HexLine.h"
#include "LogRows.h"
#include "TraceLine.h"

namespace {

constexpr int kTimeColumn = 0;
constexpr int kDirectionColumn = 1;
constexpr int kDataColumn = 3;

} // namespace

void TRowFrames::Clear()
{
    m_octets = {};
    // m_start keeps a leading 0, so row r's octets run from m_start[r] to m_start[r + 1], and a
    // text row gets an empty slice.
    m_start = {0};
    m_frame = {};
}

void TRowFrames::Update(const TLogRows& rows)
{
    if (rows.Count() < Count())
        Clear();
    for (qsizetype row = Count(); row < rows.Count(); ++row) {
        const QByteArrayView data = rows.Field(row, kDataColumn);
        const bool frame = IsFrameRow(rows.Field(row, kTimeColumn), rows.Field(row, kDirectionColumn), data);
        // As ParseDataColumn reads it, without a buffer per row.
        qsizetype count = 0;
        // Hex pairs sit three characters apart, as in "0A 1F". A pair that is not hex is skipped,
        // and at most kMaxFrameOctets octets are kept per row.
        for (qsizetype i = 0; frame && i + 1 < data.size() && count < kMaxFrameOctets; i += 3) {
            const int high = HexDigitValue(QChar(uchar(data[i])));
            const int low = HexDigitValue(QChar(uchar(data[i + 1])));
            if (high >= 0 && low >= 0) {
                m_octets.push_back(uint8_t(high * 16 + low));
                ++count;
            }
        }
        m_start.push_back(m_octets.size());
        m_frame.push_back(frame);
    }
}

std::span<const uint8_t> TRowFrames::Octets(qsizetype row) const
{
    if (row < 0 || row >= Count())
        return {};
    const auto start = m_start[size_t(row)];
    return {m_octets.data() + start, size_t(m_start[size_t(row) + 1] - start)};
}
