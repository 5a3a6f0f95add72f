/*
 * Builds a pcapng capture of one recorded call in memory, then can save it to a file. CaptureCall
 * writes a section header and one Linux LAPD interface named after the call's line. It then scans
 * each capture file that holds the call's frames, taking the call's own numbered packets. It also
 * takes frames of the same line, within kLayer2AroundUs of the call, that carry no Q.931 message.
 * ExtractCall runs CaptureCall and writes its bytes through QSaveFile.
 */
#include "CallExtract.h"

#include "FieldTable.h"
#include "FrameFields.h"
#include "LinuxLapdHeader.h"
#include "PcapngBlocks.h"
#include "PcapngScan.h"

#include <QDir>
#include <QSaveFile>

#include <algorithm>
#include <memory>
#include <set>

namespace {

constexpr uint32_t kSnapLength = 65535;

} // namespace

TCallCapture CaptureCall(const QString& folder, const TRecordedCall& call)
{
    TCallCapture result;
    if (call.Frames.empty()) {
        result.Error = QStringLiteral("the call has no recorded frames");
        return result;
    }
    QByteArray& out = result.Bytes;
    AppendPcapngSectionHeader(out);
    AppendPcapngInterface(out, uint16_t(kLinkTypeLinuxLapd), kSnapLength, call.Line.toUtf8());
    auto fields = std::make_unique<TFrameFields>();
    // from clamps at 0 so a start under 5 s cannot wrap; a call with no end takes its start.
    // Example: StartUs 12,000,000 and EndUs 0 give the window 7,000,000 to 17,000,000.
    const uint64_t from = call.StartUs > kLayer2AroundUs ? call.StartUs - kLayer2AroundUs : 0;
    const uint64_t to = (call.EndUs != 0 ? call.EndUs : call.StartUs) + kLayer2AroundUs;
    for (const TCallFrames& part : call.Frames) {
        const std::set<uint64_t> wanted(part.Packets.begin(), part.Packets.end());
        // The highest packet number wanted, 0 for a part that lists none.
        const uint64_t last = wanted.empty() ? 0 : *wanted.rbegin();
        const TScanResult scanned = ScanPcapng(QDir(folder).filePath(part.File), [&](const TScannedPacket& packet,
                                                                                 const QStringList& interfaces) {
            bool take = wanted.count(packet.Number) != 0;
            // The interface index is checked against the names read so far before they are
            // indexed.
            const bool onLine = packet.Interface < uint32_t(interfaces.size()) && interfaces[packet.Interface] == call.Line;
            if (!take && onLine && packet.TimeUs >= from
                && packet.TimeUs <= to && packet.Data.size() > qsizetype(kLinuxLapdHeaderSize)) {
                const auto* frame = reinterpret_cast<const uint8_t*>(packet.Data.constData()) + kLinuxLapdHeaderSize;
                CollectFields(frame, uint32_t(packet.Data.size()) - kLinuxLapdHeaderSize, *fields);
                // Reuses one field table for every frame; a frame is taken only when no Q.931
                // field is found in it.
                take = FindField(*fields, FieldKey("q931")) == nullptr; // layer 2 and TEI management
            }
            if (take) {
                AppendPcapngPacket(out, packet.TimeUs, packet.Data, packet.OriginalLength, packet.Flags, {}, 0);
                ++result.Packets;
            }
            // Past the call's last packet only frames within the window matter.
            return packet.Number < last || packet.TimeUs <= to;
        });
        // A read error fails the whole capture only when the scan reports no packets; an error
        // after some packets keeps what was taken.
        if (!scanned.Error.isEmpty() && scanned.Packets == 0) {
            result.Error = QStringLiteral("cannot read \"%1\": %2").arg(part.File, scanned.Error);
            // Cleared so a failed result carries no partial capture.
            result.Bytes.clear();
            return result;
        }
    }
    result.Ok = true;
    return result;
}

TExtractResult ExtractCall(const QString& folder, const TRecordedCall& call, const QString& outFile)
{
    TExtractResult result;
    const TCallCapture capture = CaptureCall(folder, call);
    // The count is passed on even when the capture failed.
    result.Packets = capture.Packets;
    if (!capture.Ok) {
        result.Error = capture.Error;
        return result;
    }
    QSaveFile file(outFile);
    // QSaveFile writes to a temporary file and replaces outFile only on commit, so a failed write
    // leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(capture.Bytes) != capture.Bytes.size() || !file.commit()) {
        result.Error = QStringLiteral("cannot write \"%1\": %2").arg(outFile, file.errorString());
        return result;
    }
    result.Ok = true;
    return result;
}
