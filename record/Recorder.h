#pragma once
// The recorder's core, fed one frame at a time by its sources: frames go into
// the capture ring, calls are followed and, once ended, written to the index
// (one transaction per batch) and appended to calls.jsonl. Nothing here
// waits for anything but the disk; memory holds the calls in progress and one
// batch.

#include "Analyzer.h"
#include "CallTracker.h"
#include "CaptureTime.h"
#include "CaptureRing.h"
#include "RecordClock.h"
#include "RecordIndex.h"
#include "Retention.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

// Something an operator may want to hear of: a finding of the analysis, or
// the recorder's own trouble (a source lost, the disk full).
struct TRecorderAlert {
    QString Severity; // "chat", "note", "warning", "error"
    int Level = 0;    // 0 chat .. 3 error
    QString Key;      // the check's key, or "record.source_lost", ...
    QString Text;
    QString Line;     // empty when about no line
    uint32_t CallReference = 0; // 0: about no call
    uint64_t TimeUs = 0;
};

struct TRecorderSettings {
    QString Folder;
    TRingLimits Ring;
    TRetentionLimits Retention;
    // Rebuilding an index from captures: frames come through Replay, and
    // nothing but the index is written.
    bool IndexOnly = false;
};

class TRecorder {
public:
    static constexpr size_t kBatchCalls = 512; // a batch is written at once beyond this
    static constexpr size_t kMaxWaiting = 65536; // calls kept while the index cannot be written
    static constexpr const char* kCallsFile = "calls.jsonl";
    static constexpr qsizetype kMaxUnwrittenLines = 16 << 20; // octets of calls.jsonl kept while it cannot be written

    TRecorder(const TRecorderSettings& settings, TRecordClock clock);
    ~TRecorder();

    // Creates the folder and opens the index; false with ErrorString().
    bool Open();
    QString ErrorString() const { return m_error; }

    void AddLine(const QString& line);
    // A frame as it arrived: sent by this side or received.
    void Frame(const QString& line, uint64_t timeUs, bool sent, const uint8_t* frame, uint32_t length);
    // A frame already in a capture (rebuilding the index), at its place there.
    void Replay(const QString& line, uint64_t timeUs, bool sent, const uint8_t* frame, uint32_t length,
                const TPacketPlace& place);
    // A capture file the replayed frames came from, for the index's files.
    void ReplayFile(const QString& file, uint64_t startUs, uint64_t endUs, uint64_t packets, uint64_t bytes);
    // A time the line recorded nothing (its source was lost).
    void Gap(const QString& line, uint64_t fromUs, uint64_t toUs, uint64_t lost, const QString& reason);
    // A line's source was lost: its calls in progress end unfinished.
    void LineLost(const QString& line);

    // Writes what is buffered: captures, then the batch to the index, then
    // the calls to calls.jsonl; ends calls whose time is up; keeps retention.
    bool Commit();
    // Closes and reopens the current files (SIGHUP).
    void Reopen();
    // Ends every call, commits and closes.
    void Close();

    uint64_t Frames() const { return m_frames; }
    uint64_t Calls() const { return m_calls; }
    uint64_t LostFrames() const { return m_ring.Lost(); }
    const TCaptureRing& Ring() const { return m_ring; }

    std::function<void(const TRecordedCall&)> OnCall;      // after the call is in the index
    std::function<void(const QString& text)> OnMessage;  // what an operator should read
    std::function<void(const TRecorderAlert&)> OnAlert;

private:
    struct TLineState {
        TLapdSideGuess Side;
        std::unique_ptr<TAnalyzer> Analysis;
        TTimeOfDayText Clock;
        uint64_t Rows = 0;
    };
    TLineState& LineState(const QString& line);
    void Follow(const QString& line, TLineState& state, uint64_t timeUs, bool sent, const uint8_t* frame,
                uint32_t length, const TPacketPlace& place);
    void CallEnded(TRecordedCall&& call);
    void LateFinding(int64_t id, uint32_t findings, const QString& verdict);
    bool WriteBatch();
    void WriteCallLines();

    TRecorderSettings m_settings;
    TRecordClock m_clock;
    TCaptureRing m_ring;
    TCallTracker m_tracker;
    TRecordIndex m_index;
    QFile m_callsFile;
    QByteArray m_unwrittenLines;
    bool m_callsFailing = false;
    std::map<QString, TLineState> m_lines;
    std::unique_ptr<TFrameFields> m_fields;
    uint64_t m_nowUs = 0; // of the frame being fed
    std::vector<TRecordedCall> m_batch;
    std::vector<TGapRecord> m_gaps;
    std::vector<TVerdictUpdate> m_updates; // findings on calls already in the index
    int64_t m_nextId = 1;
    uint64_t m_frames = 0;
    uint64_t m_calls = 0;
    uint64_t m_droppedCalls = 0;
    uint64_t m_lastRetentionUs = 0;
    bool m_filesChanged = false;
    bool m_indexFailing = false;
    bool m_open = false;
    QString m_error;
};
