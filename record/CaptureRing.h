#pragma once
// The recorder's capture files: pcapng, one interface description per line
// (named after it), LINUX_LAPD packets stamped in microseconds. Files are
// named by their start time (local) in one folder per day and are written in
// place, block by block, so that every file is readable up to its last whole
// block at any moment. A new file starts when the current one reaches its
// size or age limit, at Reopen (SIGHUP) and at every start.
//
// A write that fails (a full disk) cuts the file back to its last whole
// block; frames are then counted as lost until a retry a second later
// succeeds, and the gap is written as a note on each line.

#include "LapdSide.h"
#include "RecordClock.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>

struct TRingLimits {
    uint64_t RotateBytes = 0; // 0: no size limit
    uint64_t RotateUs = 0;    // 0: no age limit
};

// Where one packet went: the file (relative to the folder) and its number
// there, counting from 1.
struct TPacketPlace {
    QString File;
    uint64_t Packet = 0;
};

class TCaptureRing {
public:
    TCaptureRing(const QString& folder, const TRingLimits& limits, TRecordClock clock);
    ~TCaptureRing();
    TCaptureRing(const TCaptureRing&) = delete;
    TCaptureRing& operator=(const TCaptureRing&) = delete;

    // A line gets its interface in every file from now on.
    void AddLine(const QString& line);

    // False when the frame could not be kept (counted in Lost()).
    bool Write(const QString& line, uint64_t timeUs, bool sent, TLapdSide thisSide, QByteArrayView frame,
               TPacketPlace& place);
    // A note that a line had nothing to record from fromUs to toUs.
    bool WriteGap(const QString& line, uint64_t fromUs, uint64_t toUs, uint64_t lost, const QString& text);
    // Hands what is buffered to the file; rotates by age. False on a write error.
    bool Flush();
    // Ends the current file; the next frame starts another.
    void Reopen();
    void Close();

    QString CurrentFile() const { return m_file; } // empty when none is open
    uint64_t Lost() const { return m_lost; }
    bool Failing() const { return m_failing; }
    QString ErrorString() const { return m_error; }

    // A file was finished (its relative name, packets, octets) or started.
    std::function<void(const QString& file, uint64_t startUs)> OnFileStarted;
    std::function<void(const QString& file, uint64_t endUs, uint64_t packets, uint64_t bytes)> OnFileFinished;
    // The disk refused data (text) or took it again (empty text).
    std::function<void(const QString& text)> OnDiskState;

private:
    bool OpenFile(uint64_t nowUs);
    void CloseFile(uint64_t nowUs);
    uint32_t InterfaceOf(const QString& line);
    bool WritePending();
    bool Usable(uint64_t nowUs);

    QString m_folder;
    TRingLimits m_limits;
    TRecordClock m_clock;
    QStringList m_lines;
    std::map<QString, uint32_t> m_interfaces; // of the current file
    int m_fd = -1;
    QString m_file;
    uint64_t m_fileStartUs = 0;
    uint64_t m_written = 0;  // octets in the file, whole blocks only
    uint64_t m_packets = 0;  // packets in the file and pending
    uint64_t m_pendingPackets = 0;
    QByteArray m_pending;
    uint64_t m_lost = 0;
    uint64_t m_lostSince = 0; // lost while the disk refused, for the gap note
    uint64_t m_failedAtUs = 0;
    uint64_t m_retryUs = 0;
    bool m_failing = false;
    QString m_error;
};
