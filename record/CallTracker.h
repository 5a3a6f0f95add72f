#pragma once
// Follows the calls of every line from the named fields of their Q.931
// messages and hands on each call's record when it ends: at RELEASE COMPLETE,
// or when a RELEASE is left unanswered, or when a call falls silent for good.
// Memory holds the calls in progress only, and a bounded number of them.

#include "CallRecord.h"
#include "CaptureRing.h"
#include "Fields.h"
#include "LapdSide.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <tuple>

class TCallTracker {
public:
    static constexpr size_t kMaxCalls = 16384;       // in progress at once, over all lines
    static constexpr size_t kMaxFramesPerCall = 512; // places kept per call
    static constexpr uint64_t kReleaseWaitUs = 10000000;     // a RELEASE without its COMPLETE
    static constexpr uint64_t kSetupRepeatUs = 8000000;      // a SETUP repeated on T303 (4 s), with room
    static constexpr uint64_t kSilentUs = 24ull * 3600 * 1000000; // no message for a day
    // How long after its end a call still takes findings: the analysis
    // judges a message on a cleared call reference for a minute, and a timer
    // that ran out is reported with the line's next frame.
    static constexpr uint64_t kLateFindingsUs = 60000000;

    TCallTracker();
    ~TCallTracker();

    // One frame of a line; place: where the frame was written (File empty
    // when it was not).
    void Frame(const QString& line, uint64_t timeUs, bool sent, TLapdSide thisSide, const uint8_t* frame,
               uint32_t length, const TPacketPlace& place);
    // The same with the frame's fields collected already.
    void Frame(const QString& line, uint64_t timeUs, bool sent, TLapdSide thisSide, const TFrameFields& fields,
               const TPacketPlace& place);
    // A finding of the expert analysis about a call: the call's reference
    // and the flag this side's messages carry for it. Counted, and the worst
    // severity (0 chat .. 3 error) kept; for a call that ended within
    // kLateFindingsUs, OnLateFinding tells its new count and verdict.
    void Finding(const QString& line, uint32_t callReference, bool flagOfThisSide, int severity, uint64_t timeUs);
    // Ends the calls whose time is up and forgets those ended long enough.
    void Sweep(uint64_t nowUs);
    // Ends every call (at the end of a recording), or those of one line
    // (lost); a call not yet clearing has no end.
    void FinishAll();
    void FinishLine(const QString& line);
    size_t InProgress() const { return m_calls.size(); }
    // Calls get a verdict ("ok", "warning", "error") and their count of
    // findings once an analysis reports to Finding.
    void SetJudged(bool judged) { m_judged = judged; }

    std::function<void(TRecordedCall&&)> OnCallEnded;
    // The id an ended call gets, before OnCallEnded; 0 without it.
    std::function<int64_t()> NextId;
    // A finding for a call already handed on: its id, findings and verdict now.
    std::function<void(int64_t id, uint32_t findings, const QString& verdict)> OnLateFinding;

private:
    struct TState {
        TRecordedCall Record;
        uint64_t LastUs = 0;
        uint64_t ReleaseUs = 0; // when a RELEASE was seen
        bool Clearing = false;
        int Worst = -1; // severity of the worst finding
    };
    static bool RepeatsItsSetup(const TState& state, uint64_t timeUs);
    using TKey = std::tuple<QString, uint32_t, bool>; // line, call reference, set up by this side
    // What a call handed on keeps for findings that come after it.
    struct TEnded {
        int64_t Id = 0;
        uint64_t EndUs = 0;
        uint32_t Findings = 0;
        int Worst = -1;
    };

    void End(std::map<TKey, TState>::iterator it, uint64_t endUs);
    static void AddPlace(TRecordedCall& record, const TPacketPlace& place);

    std::map<TKey, TState> m_calls;
    std::map<TKey, TEnded> m_ended; // bounded as m_calls is
    std::unique_ptr<TFrameFields> m_fields; // reused: it is large
    bool m_judged = false;
};
