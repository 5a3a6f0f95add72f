/*
 * Writes LAPD frames, each behind a LINUX_LAPD pseudo-header, to a pcap or pcapng file or to
 * standard output. Open duplicates the target's descriptor into a stdio stream. pcap then goes
 * through a libpcap dead handle and a dumper on that stream, while pcapng blocks gather in
 * m_pending and are written in chunks. Fail keeps only the first error, and Discard tears
 * everything down so the writer can be opened again. Close flushes and closes, and for a named
 * file commits the output only when every step succeeded.
 */
#include "CaptureWriter.h"

#include "LinuxLapdHeader.h"
#include "PcapngBlocks.h"

#include <pcap/pcap.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// pcapng blocks are handed to the stream once 65536 octets have gathered.
constexpr qsizetype kPendingBlock = qsizetype(1) << 16;
// The most frame octets stored per packet, so that the pseudo-header and the frame together never
// exceed the snap length.
constexpr uint32_t kMaxFrame = TCaptureWriter::kSnapLength - kLinuxLapdHeaderSize;

QString SystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

TCaptureWriter::TCaptureWriter() = default;

TCaptureWriter::~TCaptureWriter()
{
    Discard();
}

bool TCaptureWriter::Fail(const QString& text)
{
    if (m_error.isEmpty())
        m_error = text;
    return false;
}

// The output file is cancelled here, so a regular file that was opened but not closed is thrown
// away.
void TCaptureWriter::Discard()
{
    if (m_dumper)
        pcap_dump_close(m_dumper); // closes m_file too
    else if (m_file)
        std::fclose(m_file);
    if (m_dead)
        pcap_close(m_dead);
    m_dumper = nullptr;
    m_dead = nullptr;
    m_file = nullptr;
    m_output.Cancel();
    m_pending.clear();
}

bool TCaptureWriter::Open(const QString& fileName, TCaptureFormat format)
{
    Discard();
    m_error.clear();
    m_format = format;
    int fd = -1;
    if (fileName == QLatin1String("-")) {
        // The descriptor is duplicated so that closing m_file leaves standard output, or the
        // output file's own handle, open.
        fd = ::dup(STDOUT_FILENO);
    } else {
        if (!m_output.Open(fileName))
            return Fail(m_output.ErrorString());
        fd = ::dup(int(m_output.Device()->handle()));
    }
    if (fd < 0 || !(m_file = ::fdopen(fd, "wb"))) {
        Fail(SystemError());
        if (fd >= 0)
            ::close(fd);
        Discard();
        return false;
    }
    if (format == TCaptureFormat::Pcapng) {
        AppendPcapngSectionHeader(m_pending);
        AppendPcapngInterface(m_pending, kLinkTypeLinuxLapd, kSnapLength);
        // When the first write fails, the writer is discarded and Open returns false.
        return WritePending() || (Discard(), false);
    }
    m_dead = pcap_open_dead_with_tstamp_precision(kLinkTypeLinuxLapd, int(kSnapLength),
                                                  PCAP_TSTAMP_PRECISION_MICRO);
    if (m_dead)
        m_dumper = pcap_dump_fopen(m_dead, m_file);
    if (!m_dumper) {
        Fail(m_dead ? QString::fromLocal8Bit(pcap_geterr(m_dead)) : QStringLiteral("out of memory"));
        Discard();
        return false;
    }
    if (std::ferror(m_file)) {
        Fail(SystemError());
        Discard();
        return false;
    }
    return true;
}

bool TCaptureWriter::WritePending()
{
    if (m_pending.isEmpty())
        return true;
    const size_t size = size_t(m_pending.size());
    const bool written = std::fwrite(m_pending.constData(), 1, size, m_file) == size;
    m_pending.resize(0);
    return written || Fail(SystemError());
}

bool TCaptureWriter::Write(uint64_t timeUs, bool sent, TLapdSide thisSide, QByteArrayView frame,
                           QByteArrayView comment)
{
    if (!m_file)
        return Fail(QStringLiteral("no capture file is open"));
    const TLinuxLapdHeader header = LinuxLapdHeader(sent, thisSide);
    // length is the packet's original length, the header plus the whole frame, while only
    // kMaxFrame frame octets are stored. The frame size is capped before the header is added.
    const uint32_t length = uint32_t(kLinuxLapdHeaderSize + std::min<qsizetype>(frame.size(), UINT32_MAX - 16));
    m_packet.resize(0);
    m_packet.append(reinterpret_cast<const char*>(header.data()), qsizetype(header.size()));
    m_packet.append(frame.data(), std::min<qsizetype>(frame.size(), kMaxFrame));

    if (m_format == TCaptureFormat::Pcapng) {
        AppendPcapngPacket(m_pending, timeUs, m_packet, length, sent ? kPcapngOutbound : kPcapngInbound, comment);
        // Packets stay in memory until the threshold is reached; Flush or Close writes the rest.
        return m_pending.size() < kPendingBlock || WritePending();
    }
    // The classic format holds 32-bit seconds.
    pcap_pkthdr packet = {};
    // Seconds beyond 32 bits are clamped to the largest value instead of wrapping.
    packet.ts.tv_sec = time_t(std::min<uint64_t>(timeUs / 1000000, UINT32_MAX));
    packet.ts.tv_usec = suseconds_t(timeUs % 1000000);
    packet.caplen = uint32_t(m_packet.size());
    packet.len = length;
    pcap_dump(reinterpret_cast<u_char*>(m_dumper), &packet, reinterpret_cast<const u_char*>(m_packet.constData()));
    // pcap_dump returns no result, so the stream's error flag is checked after each packet.
    return !std::ferror(m_file) || Fail(SystemError());
}

bool TCaptureWriter::Flush()
{
    if (!m_file)
        return Fail(QStringLiteral("no capture file is open"));
    if (!WritePending())
        return false;
    return std::fflush(m_file) == 0 || Fail(SystemError());
}

bool TCaptureWriter::Close()
{
    if (!m_file)
        return Fail(QStringLiteral("no capture file is open"));
    // ok gathers every failure. For pcapng, fclose's result adds to it. The handles are cleared
    // before the output is committed or cancelled.
    bool ok = Flush() && !std::ferror(m_file);
    if (m_dumper)
        pcap_dump_close(m_dumper);
    else
        ok = std::fclose(m_file) == 0 && ok;
    if (m_dead)
        pcap_close(m_dead);
    m_dumper = nullptr;
    m_dead = nullptr;
    m_file = nullptr;
    if (!ok)
        Fail(SystemError());
    if (m_output.Device() != nullptr) {
        if (ok && !m_output.Commit())
            ok = Fail(m_output.ErrorString());
        if (!ok)
            m_output.Cancel();
    }
    return ok;
}
