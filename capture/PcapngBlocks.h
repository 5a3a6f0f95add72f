#pragma once
// The three pcapng blocks a capture of one interface needs, little-endian:
// section header, interface description, and one enhanced packet block per
// packet (time stamps in microseconds, the default resolution).

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>

// Direction bits of the enhanced packet block's flags option.
inline constexpr uint32_t kPcapngInbound = 1;
inline constexpr uint32_t kPcapngOutbound = 2;

void AppendPcapngSectionHeader(QByteArray& out);
// name: UTF-8, written as the interface's if_name option when not empty.
void AppendPcapngInterface(QByteArray& out, uint16_t linkType, uint32_t snapLength, QByteArrayView name = {});
// data is what was captured of a packet of originalLength octets; comment is
// UTF-8, cut at a character boundary where an option cannot hold it all.
void AppendPcapngPacket(QByteArray& out, uint64_t timeUs, QByteArrayView data, uint32_t originalLength,
                        uint32_t flags, QByteArrayView comment, uint32_t interfaceId = 0);
// An interface statistics block: a note on one interface between two times,
// with the packets it dropped; a recorder marks a gap in a line with it.
void AppendPcapngStatistics(QByteArray& out, uint32_t interfaceId, uint64_t fromUs, uint64_t toUs,
                            uint64_t dropped, QByteArrayView comment);
