#pragma once
// The analysis's state, shared by its parts (content, calls, links). Sizes
// are fixed or capped: nothing grows with the length of a trace.

#include "Analyzer.h"
#include "CallStates.h"
#include "FrameView.h"

#include <array>

// A time stamp kept with a call: the row and its logged time.
struct TRowMark {
    uint64_t row = 0;
    std::array<char, 24> time{};
    uint8_t timeLength = 0;

    void Set(uint64_t number, std::string_view text);
    std::string_view Time() const { return {time.data(), timeLength}; }
};

struct TRunningTimer {
    bool running = false;
    TCheck expiry = TCheck::T303Expired; // the finding when it runs out
    int64_t deadline = 0;                // ms on the trace's clock
    TRowMark started;
};

struct TCall {
    uint32_t reference = 0;
    bool incoming = false; // set up by the network
    uint8_t tei = 0;       // 127: a SETUP offered to every terminal
    bool offer = false;    // the broadcast SETUP itself; terminals answer in branches
    bool branch = false;   // one terminal's answer to an offer
    bool known = false;    // its SETUP (or RESUME) was seen: the state is tracked
    TCallState state = TCallState::Null;
    bool clearing = false; // a clearing message was seen
    bool networkAnswered = false;
    bool answered = false;
    bool classified = false; // the clearing cause was judged
    bool hasCause = false;
    uint8_t cause = 0;
    bool counted = false; // counted as a call of its own in the summary
    int branches = 0;     // of an offer: answers alive
    int64_t quietUntil = 0; // an offer that no terminal answered is forgotten then
    TRowMark last; // the latest row of the call
    TRowMark first;
    TRunningTimer timer;
    bool hasFinding = false;
    TSeverity worst = TSeverity::Chat;
    TCheck worstCheck = TCheck::MandatoryElementMissing;
};

struct TRecentClear {
    bool used = false;
    uint32_t reference = 0;
    bool incoming = false;
    uint8_t tei = 0;
    bool hasTime = false;
    int64_t time = 0;
    uint64_t row = 0;
};

// What a link has seen of its I frames in one direction: the last few
// N(S) values with a digest of their contents.
struct TSentFrames {
    static constexpr int kKept = 8;
    std::array<uint8_t, kKept> sendNumber{};
    std::array<uint64_t, kKept> digest{};
    std::array<bool, kKept> used{};
    int next = 0;
    void Clear() { used.fill(false); }
    // The peer's N(R): frames before it arrived and are never sent again.
    void Acknowledge(uint8_t receiveNumber)
    {
        for (int i = 0; i < kKept; ++i) {
            const int behind = (receiveNumber - sendNumber[i]) & 127;
            if (behind >= 1 && behind <= 64)
                used[i] = false;
        }
    }
};

struct TLink {
    enum class TMode : uint8_t { Unknown, Down, Up } mode = TMode::Unknown;
    bool establishing = false;
    std::array<TSentFrames, 2> sent; // [0] user side, [1] network
};

struct TAnalyzer::TState {
    static constexpr size_t kMaxCalls = 256;
    static constexpr size_t kRecentClears = 32;
    static constexpr int64_t kRecentMs = 60000;

    TAnalysisOptions options;
    TFindingSink findingSink;
    TCallSink callSink;
    TAnalysisSummary summary;
    std::unique_ptr<TFrameFields> fields = std::make_unique<TFrameFields>();
    TFrameView view;

    // The trace's clock: ms since the first row's midnight.
    bool hasClock = false;
    int64_t now = 0;
    int64_t dayOffset = 0;
    int64_t lastTimeOfDay = -1;
    bool rowHasTime = false;
    uint64_t row = 0;
    std::string_view rowTime;
    char rowDirection = 0;
    int64_t nextDeadline = INT64_MAX;

    std::vector<TCall> calls; // capped at kMaxCalls
    std::array<TRecentClear, kRecentClears> recent{};
    size_t nextRecent = 0;
    std::array<TLink, 256> links{}; // [sapi 0 or other][tei]

    void Emit(TCheck check, TFindingPlace place, uint64_t row, std::string_view time, std::string text,
              TCall* call = nullptr);
    void EmitHere(TCheck check, TFindingPlace place, std::string text, TCall* call = nullptr)
    {
        Emit(check, place, row, rowTime, std::move(text), call);
    }

    void Advance(std::string_view time);
    void ExpireTimers();
    void CheckContent(const TCall* call, bool firstAnswer, bool firstClearing);
    void Q931();
    // False for a retransmitted I frame, whose message layer 3 has had already.
    bool Layer2();
    void TeiManagement();

    TCall* FindCall(uint32_t reference, bool incoming, uint8_t tei, bool offer = false);
    TCall* NewCall(uint32_t reference, bool incoming, uint8_t tei);
    void EndCall(TCall& call, bool cleared);
    void RemoveCall(TCall& call);
    void Classify(TCall& call, uint8_t cause);
    bool RecentlyCleared(uint32_t reference, bool incoming, uint8_t tei) const;
    int CallsOnLink(uint8_t tei) const;
    TFindingPlace PlaceOf(const TCall& call) const;
    TCall* OfferOf(const TCall& branch);
};

// Time of day of a logged time ("h:nn:ss", "hh:nn:ss,zzz", "hh:nn:ss.zzz") in ms, or -1.
int64_t TimeOfDayMs(std::string_view text);
