#pragma once
// The expert analysis of a trace: fed one row at a time (row number, time,
// direction, octets), it reads each frame's named fields and reports
// findings and, for each call, its record. State is kept per call and per
// link and released when a call is cleared, so an endless trace keeps
// constant memory.

#include "Causes.h"
#include "Findings.h"

#include "Fields.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Timer values of the user-network interface, in milliseconds.
inline constexpr int64_t kT303 = 4000;
inline constexpr int64_t kT305 = 30000;
inline constexpr int64_t kT308 = 4000;
inline constexpr int64_t kT310 = 30000;
inline constexpr int64_t kT313 = 4000;

struct TAnalysisRow {
    uint64_t number = 0;   // from 1
    std::string_view time; // as logged ("hh:nn:ss,zzz"); empty: unknown
    char direction = 0;    // 'T' sent by this side (the user side), 'R' received
    const uint8_t* octets = nullptr;
    uint32_t length = 0;
};

struct TAnalysisOptions {
    // Octets of a call reference on this interface: 1 on basic rate, 2 on primary rate.
    uint32_t callReferenceOctets = 1;
};

// One call as the analysis saw it, handed on when it ends (cleared, or the
// trace ends).
struct TCallVerdict {
    TFindingPlace place;
    uint64_t firstRow = 0;
    std::string time; // of the first row
    bool incoming = false;
    bool answered = false;
    bool cleared = false;
    bool hasCause = false;
    uint8_t cause = 0;
    TCauseClass causeClass = TCauseClass::None;
    bool hasFinding = false; // any finding on the call; worst and worstKey say which
    TSeverity worst = TSeverity::Chat;
    std::string worstKey;
};

struct TAnalysisSummary {
    uint64_t rows = 0;
    uint64_t calls = 0;
    uint64_t answered = 0;
    std::array<uint64_t, kCauseClasses> failed{}; // calls cleared unanswered, by cause class
    std::array<uint64_t, 4> findings{};          // by severity
};

class TAnalyzer {
public:
    using TFindingSink = std::function<void(const TFinding&)>;
    using TCallSink = std::function<void(const TCallVerdict&)>;

    explicit TAnalyzer(TAnalysisOptions options = {});
    ~TAnalyzer();
    TAnalyzer(const TAnalyzer&) = delete;
    TAnalyzer& operator=(const TAnalyzer&) = delete;

    void SetFindingSink(TFindingSink sink);
    void SetCallSink(TCallSink sink);

    // A row; its frame's fields are collected here.
    void Feed(const TAnalysisRow& row);
    // A row whose fields the caller has collected already (CollectFields).
    void Feed(const TAnalysisRow& row, const TFrameFields& fields);
    // The trace's clock has reached `time` (as logged) and no row came:
    // timers that ran out by then give their findings now, as the next row
    // would have. A live trace calls it when NextTimeout() has passed.
    void Tick(std::string_view time);
    // Milliseconds on the trace's clock until the next running timer has run
    // out; none while no timer runs.
    std::optional<int64_t> NextTimeout() const;
    // The end of the trace: calls still up are noted and handed on. Later
    // rows start afresh.
    void Finish();

    const TAnalysisSummary& Summary() const;
    // Calls and links held now (for the memory bound).
    size_t CallsHeld() const;

    struct TState;

private:
    std::unique_ptr<TState> m_state;
};
