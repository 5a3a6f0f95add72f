/*
 * Builds little-endian pcapng blocks in a byte array. BeginBlock starts each block: it pads to
 * four octets and writes the type with a zero length. EndBlock ends it: it appends the total
 * length and writes the same value back into the slot after the type. Options are written as code,
 * length, value and padding, and closed by an end-of-options option. FitOption cuts text options
 * at a UTF-8 character boundary.
 */
#include "PcapngBlocks.h"

#include <QtEndian>
#include <cstring>

namespace {

constexpr uint32_t kSectionHeader = 0x0A0D0D0A;
constexpr uint32_t kInterfaceDescription = 0x00000001;
constexpr uint32_t kEnhancedPacket = 0x00000006;
constexpr uint32_t kInterfaceStatistics = 0x00000005;
constexpr uint32_t kByteOrderMagic = 0x1A2B3C4D;

constexpr uint16_t kEndOfOptions = 0;
constexpr uint16_t kComment = 1;
constexpr uint16_t kPacketFlags = 2;
constexpr uint16_t kUserApplication = 4;
constexpr uint16_t kInterfaceName = 2;
constexpr uint16_t kStatisticsStart = 2;
constexpr uint16_t kStatisticsEnd = 3;
constexpr uint16_t kStatisticsDropped = 5;
constexpr qsizetype kMaxOption = 0xFFFF;

constexpr char kApplication[] = "Vessik";

void Put16(QByteArray& out, uint16_t value)
{
    const uint16_t le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), sizeof le);
}

void Put32(QByteArray& out, uint32_t value)
{
    const uint32_t le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), sizeof le);
}

void Pad(QByteArray& out)
{
    while (out.size() % 4)
        out.append('\0');
}

// The length field holds the value's own size; the padding that follows is not counted. Every
// caller here passes at most kMaxOption octets, through FitOption or as fixed sizes, so the 16-bit
// length cannot wrap.
void PutOption(QByteArray& out, uint16_t code, QByteArrayView value)
{
    Put16(out, code);
    Put16(out, uint16_t(value.size()));
    out.append(value.data(), value.size());
    Pad(out);
}

// Writes the block type and a length to be mended by EndBlock.
qsizetype BeginBlock(QByteArray& out, uint32_t type)
{
    Pad(out); // blocks start on 32-bit boundaries; everything written here keeps them there
    const qsizetype start = out.size();
    Put32(out, type);
    Put32(out, 0);
    return start;
}

void EndBlock(QByteArray& out, qsizetype start)
{
    // The length covers the whole block, including the trailing length field. For example, with 8
    // header octets and 12 body octets, out.size() - start is 20, and adding 4 gives 24.
    const uint32_t length = uint32_t(out.size() - start + 4);
    Put32(out, length);
    const uint32_t le = qToLittleEndian(length);
    std::memcpy(out.data() + start + 4, &le, sizeof le);
}

// The longest start of UTF-8 text that fits an option and ends between characters.
QByteArrayView FitOption(QByteArrayView text)
{
    if (text.size() <= kMaxOption)
        return text;
    // Starting at index 0xFFFF, the first octet past the limit, it steps back while that octet is
    // a UTF-8 continuation byte (10xxxxxx), so the kept text ends before a character starts. For
    // example, when a three-octet character sits at 65534..65536, end moves back to 65534 and
    // 65534 octets are kept.
    qsizetype end = kMaxOption;
    while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80)
        --end;
    return text.first(end);
}

} // namespace

void AppendPcapngSectionHeader(QByteArray& out)
{
    const qsizetype start = BeginBlock(out, kSectionHeader);
    // Written through Put32, the byte-order magic comes out little-endian, which tells readers the
    // byte order of the whole section.
    Put32(out, kByteOrderMagic);
    Put16(out, 1); // version 1.0
    Put16(out, 0);
    Put32(out, 0xFFFFFFFF); // section length not given
    Put32(out, 0xFFFFFFFF);
    PutOption(out, kUserApplication, kApplication);
    PutOption(out, kEndOfOptions, {});
    EndBlock(out, start);
}

void AppendPcapngInterface(QByteArray& out, uint16_t linkType, uint32_t snapLength, QByteArrayView name)
{
    const qsizetype start = BeginBlock(out, kInterfaceDescription);
    Put16(out, linkType);
    Put16(out, 0);
    Put32(out, snapLength);
    // Without a name no options are written at all, so there is no end-of-options option either.
    if (!name.isEmpty()) {
        PutOption(out, kInterfaceName, FitOption(name));
        PutOption(out, kEndOfOptions, {});
    }
    EndBlock(out, start);
}

void AppendPcapngStatistics(QByteArray& out, uint32_t interfaceId, uint64_t fromUs, uint64_t toUs,
                            uint64_t dropped, QByteArrayView comment)
{
    // Each time option carries eight octets, high 32 bits first and then low, in the same way as
    // the block's own time stamp.
    const auto time = [&out](uint16_t code, uint64_t us) {
        Put16(out, code);
        Put16(out, 8);
        Put32(out, uint32_t(us >> 32));
        Put32(out, uint32_t(us));
    };
    const qsizetype start = BeginBlock(out, kInterfaceStatistics);
    Put32(out, interfaceId);
    // The block's own time stamp is toUs, the end of the span.
    Put32(out, uint32_t(toUs >> 32));
    Put32(out, uint32_t(toUs));
    if (!comment.isEmpty())
        PutOption(out, kComment, FitOption(comment));
    time(kStatisticsStart, fromUs);
    time(kStatisticsEnd, toUs);
    Put16(out, kStatisticsDropped);
    Put16(out, 8);
    Put32(out, uint32_t(dropped));       // low half first: options are in the
    Put32(out, uint32_t(dropped >> 32)); // section's byte order as one 64-bit value
    PutOption(out, kEndOfOptions, {});
    EndBlock(out, start);
}

void AppendPcapngPacket(QByteArray& out, uint64_t timeUs, QByteArrayView data, uint32_t originalLength,
                        uint32_t flags, QByteArrayView comment, uint32_t interfaceId)
{
    // data.size() is the captured length; originalLength is larger when the frame was cut.
    const qsizetype start = BeginBlock(out, kEnhancedPacket);
    Put32(out, interfaceId);
    Put32(out, uint32_t(timeUs >> 32));
    Put32(out, uint32_t(timeUs));
    Put32(out, uint32_t(data.size()));
    Put32(out, originalLength);
    out.append(data.data(), data.size());
    Pad(out);
    if (!comment.isEmpty())
        PutOption(out, kComment, FitOption(comment));
    // A zero flags value leaves the flags option out. With neither a comment nor flags, no options
    // and no end-of-options are written.
    if (flags != 0) {
        uint32_t le = qToLittleEndian(flags);
        PutOption(out, kPacketFlags, QByteArrayView(reinterpret_cast<const char*>(&le), sizeof le));
    }
    if (!comment.isEmpty() || flags != 0)
        PutOption(out, kEndOfOptions, {});
    EndBlock(out, start);
}
