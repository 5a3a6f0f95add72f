/*
 * Turns recorded frames into pcapng files written in place under a folder with one subfolder per
 * day. Encoded blocks collect in m_pending and reach the disk only through WritePending, which
 * writes whole buffers, so m_written always ends on a block boundary. Write and WriteGap first
 * pass through Usable, which rotates by size or age and opens the next file with its section
 * header and one interface block per known line, in m_lines order. While the disk refuses data,
 * frames are only counted as lost until the retry time; on recovery each line gets a statistics
 * block describing the gap. The On... callbacks report files and disk state.
 */
#include "CaptureRing.h"

#include "LinuxLapdHeader.h"
#include "PcapngBlocks.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Every interface block declares 65535 as its snap length; kMaxFrame leaves room for the
// pseudo-header, so header plus captured frame never exceeds the snap length.
constexpr uint32_t kSnapLength = 65535;
constexpr uint32_t kMaxFrame = kSnapLength - kLinuxLapdHeaderSize;
// Buffered octets are handed to the file beyond this, or at every Flush.
constexpr qsizetype kPendingLimit = qsizetype(1) << 18;
// One second in microseconds between attempts while the disk is failing.
constexpr uint64_t kRetryUs = 1000000;

QString LocalName(uint64_t timeUs, const char* format)
{
    // The clock counts microseconds and QDateTime counts milliseconds, so 1 500 000 µs becomes
    // 1500 ms; the text is in local time.
    return QDateTime::fromMSecsSinceEpoch(qint64(timeUs / 1000)).toString(QLatin1String(format));
}

} // namespace

uint64_t SystemTimeUs()
{
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Whole seconds scaled to microseconds plus the nanoseconds cut to microseconds: 2 s and 3 500
    // ns give 2 000 003.
    return uint64_t(now.tv_sec) * 1000000 + uint64_t(now.tv_nsec / 1000);
}

TCaptureRing::TCaptureRing(const QString& folder, const TRingLimits& limits, TRecordClock clock)
    : m_folder(folder), m_limits(limits), m_clock(std::move(clock))
{
}

TCaptureRing::~TCaptureRing()
{
    // Writes out and syncs whatever is still buffered, so the last file ends on a whole block.
    Close();
}

void TCaptureRing::AddLine(const QString& line)
{
    // Each line is kept once, and the order here is the order of interface ids in every file
    // opened later.
    if (!m_lines.contains(line))
        m_lines << line;
}

uint32_t TCaptureRing::InterfaceOf(const QString& line)
{
    const auto found = m_interfaces.find(line);
    if (found != m_interfaces.end())
        return found->second;
    // Ids are dense and follow the order of interface blocks in the file, which is how pcapng
    // numbers interfaces: the nth interface described gets id n - 1.
    const uint32_t id = uint32_t(m_interfaces.size());
    m_interfaces.emplace(line, id);
    // The description goes into the same buffer ahead of any packet that names this id, so a
    // reader always meets it first.
    AppendPcapngInterface(m_pending, uint16_t(kLinkTypeLinuxLapd), kSnapLength, line.toUtf8());
    return id;
}

bool TCaptureRing::OpenFile(uint64_t nowUs)
{
    const QString day = LocalName(nowUs, "yyyy-MM-dd");
    if (!QDir(m_folder).mkpath(day)) {
        m_error = QStringLiteral("cannot create the folder \"%1\"").arg(QDir(m_folder).filePath(day));
        return false;
    }
    // A name taken already (a restart within the second) gets a number.
    const QString stem = day + u'/' + LocalName(nowUs, "yyyyMMdd-HHmmss");
    // O_EXCL makes an existing name fail with EEXIST instead of overwriting it, so the loop tries
    // "stem.pcapng", then "stem-1.pcapng", up to "stem-999.pcapng"; any other error stops at once.
    for (int n = 0; n < 1000; ++n) {
        const QString name = n == 0 ? stem + QStringLiteral(".pcapng") : stem + QStringLiteral("-%1.pcapng").arg(n);
        const QByteArray path = QFile::encodeName(QDir(m_folder).filePath(name));
        m_fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (m_fd >= 0) {
            m_file = name;
            break;
        }
        if (errno != EEXIST) {
            m_error = QStringLiteral("cannot create \"%1\": %2").arg(QString::fromLocal8Bit(path),
                                                                   QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    // All thousand names were taken.
    if (m_fd < 0)
        return false;
    // Sizes, counts and interface ids belong to one file, so they start again with each file.
    m_fileStartUs = nowUs;
    m_written = 0;
    m_packets = 0;
    m_pendingPackets = 0;
    m_interfaces.clear();
    m_pending.clear();
    // The section header has to lead the file, and the interface blocks for all known lines follow
    // it, giving ids 0, 1, 2... before any packet.
    AppendPcapngSectionHeader(m_pending);
    for (const QString& line : std::as_const(m_lines))
        InterfaceOf(line);
    if (OnFileStarted)
        OnFileStarted(m_file, nowUs);
    return true;
}

void TCaptureRing::CloseFile(uint64_t nowUs)
{
    if (m_fd < 0)
        return;
    // The fsync lets the packets and octets that OnFileFinished reports refer to data already on
    // the disk.
    WritePending();
    ::fsync(m_fd);
    ::close(m_fd);
    m_fd = -1;
    // The name is copied before it is cleared, so the callback receives it while CurrentFile()
    // already reads empty.
    const QString file = m_file;
    m_file.clear();
    if (OnFileFinished)
        OnFileFinished(file, nowUs, m_packets, m_written);
}

bool TCaptureRing::WritePending()
{
    if (m_fd < 0 || m_pending.isEmpty())
        return true;
    qsizetype done = 0;
    while (done < m_pending.size()) {
        // Loops until the whole buffer is written: a short write continues from where it stopped,
        // and EINTR simply repeats the call.
        const ssize_t n = ::write(m_fd, m_pending.constData() + done, size_t(m_pending.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing is reported as a full disk (ENOSPC).
            const int error = n < 0 ? errno : ENOSPC;
            // Only whole blocks stay: the file ends where the last write began.
            if (::ftruncate(m_fd, off_t(m_written)) != 0 || ::lseek(m_fd, off_t(m_written), SEEK_SET) < 0) {
            }
            // The pending packets never reached the file, so they leave the file's count and join
            // the lost counts, both the total and the one for the coming gap note.
            const bool startOfFile = m_written == 0;
            m_packets -= m_pendingPackets;
            m_lost += m_pendingPackets;
            m_lostSince += m_pendingPackets;
            m_pendingPackets = 0;
            m_pending.clear();
            m_error = QStringLiteral("cannot write \"%1\": %2")
                          .arg(QDir(m_folder).filePath(m_file), QString::fromLocal8Bit(std::strerror(error)));
            // Only the first failure of a run sets the gap's start and tells OnDiskState; later
            // failures just push the retry time on.
            if (!m_failing) {
                m_failing = true;
                m_failedAtUs = m_clock();
                if (OnDiskState)
                    OnDiskState(m_error);
            }
            m_retryUs = m_clock() + kRetryUs;
            if (startOfFile) {
                // Not even the header fitted: no file is better than an empty one.
                const QString file = m_file;
                ::close(m_fd);
                m_fd = -1;
                m_file.clear();
                QFile::remove(QDir(m_folder).filePath(file));
            } else {
                // The interfaces must be described again in the next file.
                CloseFile(m_clock());
            }
            return false;
        }
        done += n;
    }
    // Only a write of the whole buffer moves m_written, so it keeps counting whole blocks only.
    m_written += uint64_t(m_pending.size());
    m_pending.clear();
    m_pendingPackets = 0;
    return true;
}

// Whether a frame can go to a file now: one is open (or opens), and the disk
// is not known to be full until the next retry.
bool TCaptureRing::Usable(uint64_t nowUs)
{
    // Before the retry time nothing touches the disk; the caller counts the frame as lost.
    if (m_failing && nowUs < m_retryUs)
        return false;
    if (m_fd >= 0) {
        // Buffered octets count toward the size: with RotateBytes 1 000 000, 900 000 written and
        // 100 000 pending, the file is closed and the buffer goes into it first.
        const bool tooBig = m_limits.RotateBytes != 0
            && m_written + uint64_t(m_pending.size()) >= m_limits.RotateBytes;
        const bool tooOld = m_limits.RotateUs != 0 && nowUs >= m_fileStartUs + m_limits.RotateUs;
        if (tooBig || tooOld)
            CloseFile(nowUs);
    }
    // A file that cannot be opened puts the ring into the same failing state as a refused write,
    // with the same one-second retry.
    if (m_fd < 0 && !OpenFile(nowUs)) {
        if (!m_failing) {
            m_failing = true;
            m_failedAtUs = nowUs;
            if (OnDiskState)
                OnDiskState(m_error);
        }
        m_retryUs = nowUs + kRetryUs;
        return false;
    }
    if (m_failing) {
        // Try the disk now with the file's head; the gap follows once it took it.
        if (!WritePending())
            return false;
        // The count is copied before it is reset. Each line's statistics block carries the same
        // total, because the count is not kept per line.
        const uint64_t lost = m_lostSince;
        const QString text = QStringLiteral("disk full: %1 frames lost").arg(lost);
        m_failing = false;
        m_lostSince = 0;
        for (const QString& line : std::as_const(m_lines))
            AppendPcapngStatistics(m_pending, InterfaceOf(line), m_failedAtUs, nowUs, lost, text.toUtf8());
        if (OnDiskState)
            OnDiskState(QString());
    }
    return true;
}

bool TCaptureRing::Write(const QString& line, uint64_t timeUs, bool sent, TLapdSide thisSide, QByteArrayView frame,
                         TPacketPlace& place)
{
    // Refused frames still count, so the gap note written on recovery includes them.
    if (!Usable(m_clock())) {
        ++m_lost;
        ++m_lostSince;
        return false;
    }
    AddLine(line);
    const uint32_t interfaceId = InterfaceOf(line);
    const TLinuxLapdHeader header = LinuxLapdHeader(sent, thisSide);
    QByteArray packet;
    packet.reserve(qsizetype(header.size()) + frame.size());
    packet.append(reinterpret_cast<const char*>(header.data()), qsizetype(header.size()));
    // Long frames are cut to kMaxFrame, while the original length keeps their full size, capped so
    // the sum cannot overflow 32 bits. A frame of 70 000 octets is stored as 65535 octets with the
    // header and reported as header size plus 70 000.
    packet.append(frame.data(), std::min<qsizetype>(frame.size(), kMaxFrame));
    const uint32_t length = uint32_t(kLinuxLapdHeaderSize + std::min<qsizetype>(frame.size(), UINT32_MAX - 16));
    AppendPcapngPacket(m_pending, timeUs, packet, length, sent ? kPcapngOutbound : kPcapngInbound, {}, interfaceId);
    // Packets are numbered from 1 within the file; place receives this number and the file name,
    // which together locate the packet later.
    ++m_packets;
    ++m_pendingPackets;
    place.File = m_file;
    place.Packet = m_packets;
    // The buffer is handed to the file once it reaches 256 KiB (1 << 18 = 262 144 octets).
    if (m_pending.size() >= kPendingLimit)
        return WritePending(); // on failure the frame is counted lost with those before it
    return true;
}

bool TCaptureRing::WriteGap(const QString& line, uint64_t fromUs, uint64_t toUs, uint64_t lost, const QString& text)
{
    // A refused gap note is not counted in Lost(), because it is not a frame.
    if (!Usable(m_clock()))
        return false;
    AddLine(line);
    AppendPcapngStatistics(m_pending, InterfaceOf(line), fromUs, toUs, lost, text.toUtf8());
    return true;
}

bool TCaptureRing::Flush()
{
    const uint64_t now = m_clock();
    // Rotation by age happens here too, so a quiet line still ends its file on time.
    if (m_fd >= 0 && m_limits.RotateUs != 0 && now >= m_fileStartUs + m_limits.RotateUs)
        CloseFile(now);
    // A due retry is tried from Flush as well, so recovery does not wait for the next frame;
    // without known lines it waits.
    if (m_failing && now >= m_retryUs && !m_lines.isEmpty())
        Usable(now);
    return WritePending();
}

void TCaptureRing::Reopen()
{
    // Only the file ends; the next Write reaches Usable, which opens a fresh file with a new name.
    CloseFile(m_clock());
}

void TCaptureRing::Close()
{
    CloseFile(m_clock());
}
