#pragma once
// Reads back the recorder's own pcapng files block by block, with what
// libpcap does not hand on: which interface (line) each packet belongs to
// and the interfaces' names. A file cut short ends at its last whole block.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

struct TScannedPacket {
    uint64_t Number = 0; // in the file, from 1
    uint32_t Interface = 0;
    uint64_t TimeUs = 0;
    uint32_t Flags = 0;   // direction bits, 0 when not given
    QByteArray Data;      // as captured, pseudo-header included
    uint32_t OriginalLength = 0;
};

struct TScanResult {
    QStringList Interfaces; // names by interface id
    uint64_t Packets = 0;
    bool Complete = true;   // false: the file ended inside a block or is damaged
    QString Error;
};

// Calls onPacket for every enhanced packet block with the interfaces named so
// far; the callback returns false to stop early.
using TPacketVisitor = std::function<bool(const TScannedPacket&, const QStringList& interfaces)>;
TScanResult ScanPcapng(const QString& fileName, const TPacketVisitor& onPacket);
