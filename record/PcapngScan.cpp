/*
 * Reads a pcapng file back block by block. An 8-octet head gives the type and total length, and
 * the rest of the block is read and checked against the copy of the length at its end. Interface
 * description blocks add their name to Interfaces, so an interface id indexes that list. Enhanced
 * packet blocks are decoded and handed to onPacket together with the names known so far. A short,
 * malformed or foreign block ends the scan with Complete false, and only a clean end of file
 * leaves it true.
 */
#include "PcapngScan.h"

#include <QFile>
#include <QtEndian>

namespace {

constexpr uint32_t kSectionHeader = 0x0A0D0D0A;
constexpr uint32_t kInterfaceDescription = 1;
constexpr uint32_t kEnhancedPacket = 6;
constexpr uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr uint16_t kInterfaceName = 2;
constexpr uint16_t kPacketFlags = 2;
// Blocks longer than 16 MiB are treated as damaged, which also bounds what a single read
// allocates.
constexpr uint32_t kMaxBlock = 16u << 20;

uint32_t Le32(const char* p)
{
    return qFromLittleEndian<uint32_t>(p);
}

uint16_t Le16(const char* p)
{
    return qFromLittleEndian<uint16_t>(p);
}

// Calls onOption(code, value) for each option in [p, end).
template <typename F>
void Options(const char* p, const char* end, F onOption)
{
    while (end - p >= 4) {
        const uint16_t code = Le16(p);
        const uint16_t length = Le16(p + 2);
        p += 4;
        if (code == 0 || end - p < length)
            return;
        onOption(code, QByteArray(p, length));
        // Each value is padded to four octets: a length of 5 advances 8. Option code 0 (end of
        // options) and a length that runs past the end both stop the walk.
        p += (length + 3) & ~3;
    }
}

} // namespace

TScanResult ScanPcapng(const QString& fileName, const TPacketVisitor& onPacket)
{
    TScanResult result;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        result.Complete = false;
        result.Error = file.errorString();
        return result;
    }
    QByteArray block;
    bool first = true;
    for (;;) {
        char head[8];
        const qint64 got = file.read(head, 8);
        // Nothing at a block boundary is a clean end.
        if (got == 0)
            break;
        if (got != 8) {
            result.Complete = false;
            break;
        }
        const uint32_t type = Le32(head);
        const uint32_t length = Le32(head + 4);
        if (first && (type != kSectionHeader)) {
            result.Complete = false;
            result.Error = QStringLiteral("not a pcapng file");
            break;
        }
        first = false;
        // 12 is the smallest block: type, length and the trailing length.
        if (length < 12 || length % 4 != 0 || length > kMaxBlock) {
            result.Complete = false;
            result.Error = QStringLiteral("damaged block");
            break;
        }
        block = file.read(length - 8);
        // A short read or a mismatched trailing length is treated like a file cut short:
        // incomplete, with no error text.
        if (block.size() != qsizetype(length - 8) || Le32(block.constData() + block.size() - 4) != length) {
            result.Complete = false;
            break;
        }
        const char* body = block.constData();
        // The trailing length is excluded from the body.
        const char* end = body + block.size() - 4;
        if (type == kSectionHeader) {
            // The byte-order magic is read as little-endian, so a big-endian section fails here.
            // The 16 octets hold the magic, the versions and the section length.
            if (end - body < 16 || Le32(body) != kByteOrderMagic) {
                result.Complete = false;
                result.Error = QStringLiteral("not a little-endian section");
                break;
            }
        } else if (type == kInterfaceDescription && end - body >= 8) {
            QString name;
            Options(body + 8, end, [&name](uint16_t code, const QByteArray& value) {
                if (code == kInterfaceName)
                    name = QString::fromUtf8(value);
            });
            result.Interfaces << name;
        } else if (type == kEnhancedPacket && end - body >= 20) {
            TScannedPacket packet;
            packet.Number = ++result.Packets;
            packet.Interface = Le32(body);
            // The high and low 32-bit halves form one 64-bit time count.
            packet.TimeUs = uint64_t(Le32(body + 4)) << 32 | Le32(body + 8);
            const uint32_t captured = Le32(body + 12);
            packet.OriginalLength = Le32(body + 16);
            // A captured length that runs past the block means damage; the scan stops instead of
            // reading beyond it.
            if (captured > uint32_t(end - body - 20)) {
                result.Complete = false;
                result.Error = QStringLiteral("damaged packet block");
                break;
            }
            packet.Data = QByteArray(body + 20, qsizetype(captured));
            const uint32_t padded = (captured + 3) & ~3u;
            // Options are read only when the padded data still fits inside the body.
            if (padded <= uint32_t(end - body - 20))
                Options(body + 20 + padded, end, [&packet](uint16_t code, const QByteArray& value) {
                    if (code == kPacketFlags && value.size() == 4)
                        packet.Flags = Le32(value.constData());
                });
            // Number was already incremented, so Packets also counts the packet at which the
            // callback stopped.
            if (onPacket && !onPacket(packet, result.Interfaces))
                break;
        }
    }
    return result;
}
