/*
 * Replays every capture file of a folder through a recorder that writes only an index, into a work
 * folder, and then puts that index in place of the old one. The recorder's clock is the latest
 * packet time seen so far, so commits and time-driven call ends follow the captures' own time and
 * not the wall clock. Each packet goes to Replay with its file and packet number. Each scanned
 * file is then noted with its first and last time, packet count and size.
 */
#include "Reindex.h"

#include "LinuxLapdHeader.h"
#include "PcapngScan.h"
#include "RecordIndex.h"
#include "Recorder.h"
#include "Retention.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr const char* kWorkFolder = ".reindex";
// As often as the recorder commits, in the captures' own time: calls that end
// by time end at the same frames as they did.
constexpr uint64_t kCommitUs = 250000;

// Removes the index file and its -wal and -shm companions. It tries all three even after one
// fails, and it returns true only if each was absent or was removed.
bool RemoveIndex(QDir folder)
{
    const QString name = QLatin1String(TRecordIndex::kFileName);
    bool ok = true;
    for (const QString& file : {name, name + QStringLiteral("-wal"), name + QStringLiteral("-shm")})
        ok = (!folder.exists(file) || folder.remove(file)) && ok;
    return ok;
}

} // namespace

TReindexResult RebuildIndex(const QString& folder)
{
    TReindexResult result;
    const QStringList files = CaptureFiles(folder);
    if (files.isEmpty()) {
        result.Error = QStringLiteral("no captures in \"%1\"").arg(folder);
        return result;
    }
    QDir work(QDir(folder).filePath(QLatin1String(kWorkFolder)));
    // Clears anything a rebuild that stopped part way left behind, so the recorder starts in an
    // empty folder.
    work.removeRecursively();
    uint64_t nowUs = 0;
    {
        TRecorderSettings settings{work.path(), {}, {}};
        settings.IndexOnly = true;
        TRecorder recorder(settings, [&nowUs] { return nowUs; });
        if (!recorder.Open()) {
            result.Error = recorder.ErrorString();
            return result;
        }
        uint64_t committedUs = 0;
        for (const QString& file : files) {
            uint64_t firstUs = 0;
            uint64_t lastUs = 0;
            const TScanResult scanned = ScanPcapng(QDir(folder).filePath(file), [&](const TScannedPacket& packet,
                                                                                    const QStringList& interfaces) {
                // Packets on an interface the file does not list, or too short to hold the link
                // header, are skipped; returning true keeps the scan going.
                if (packet.Interface >= uint32_t(interfaces.size())
                    || packet.Data.size() < qsizetype(kLinuxLapdHeaderSize))
                    return true;
                // The max keeps the clock from going back when a later file or packet carries an
                // earlier time.
                nowUs = std::max(nowUs, packet.TimeUs);
                if (nowUs >= committedUs + kCommitUs) {
                    recorder.Commit();
                    committedUs = nowUs;
                }
                firstUs = firstUs == 0 ? packet.TimeUs : firstUs;
                lastUs = packet.TimeUs;
                const auto* octets = reinterpret_cast<const uint8_t*>(packet.Data.constData());
                recorder.Replay(interfaces[packet.Interface], packet.TimeUs, LinuxLapdSent(octets),
                                octets + kLinuxLapdHeaderSize, uint32_t(packet.Data.size()) - kLinuxLapdHeaderSize,
                                {file, packet.Number});
                ++result.Frames;
                return true;
            });
            if (!scanned.Error.isEmpty() && scanned.Packets == 0 && scanned.Interfaces.isEmpty())
                continue; // not a capture of ours: nothing to index
            recorder.ReplayFile(file, firstUs, lastUs, scanned.Packets, uint64_t(QFileInfo(QDir(folder).filePath(file)).size()));
            ++result.Files;
        }
        recorder.Close();
        result.Calls = recorder.Calls();
    }
    // The old index goes only now that the new one is whole.
    const QString built = work.filePath(QLatin1String(TRecordIndex::kFileName));
    if (!RemoveIndex(QDir(folder)) || !QFile::rename(built, QDir(folder).filePath(QLatin1String(TRecordIndex::kFileName)))) {
        result.Error = QStringLiteral("cannot replace the index in \"%1\"").arg(folder);
        return result;
    }
    work.removeRecursively();
    result.Ok = true;
    return result;
}
