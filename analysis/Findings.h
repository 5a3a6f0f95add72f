#pragma once
// Findings of the expert analysis as plain values: where (row, call or link),
// how bad (severity), what kind (group), which check (a stable key) and a
// text for people. Every check is one row of a table (CheckTable.cpp).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Ordered: a higher value is worse.
enum class TSeverity : uint8_t { Chat, Note, Warning, Error };

enum class TFindingGroup : uint8_t { Malformed, Protocol, Sequence, Timer, Layer2, Cause };

// Every check the analysis makes; the table has one row per value, in this order.
enum class TCheck : uint8_t {
    // Message content
    MandatoryElementMissing,
    ElementOutOfOrder,
    ElementRepeated,
    UnknownMessageType,
    ElementCutShort,
    CallReferenceLength,
    // Call state
    MessageInWrongState,
    StatusStateMismatch,
    CallReferenceInUse,
    CallNotCleared,
    // Timers
    T303Expired,
    T310Expired,
    T305Expired,
    T308Expired,
    T313Expired,
    // Causes
    CauseNormal,
    CauseBusy,
    CauseNumber,
    CauseNetwork,
    CauseService,
    CauseOther,
    CauseUndefined,
    // Layer 2
    Retransmission,
    Reject,
    FrameReject,
    DisconnectedModeInMultipleFrame,
    LinkResetWithCalls,
    LinkDown,
    LinkUp,
    TeiDenied,
    TeiCheck,
    TeiRemoved,
};

struct TCheckRule {
    TCheck check;
    std::string_view key; // stable: "q931.mandatory_ie_missing"
    TSeverity severity;
    TFindingGroup group;
    std::string_view rule; // what the check looks for, in one sentence
};

std::span<const TCheckRule> CheckTable();
const TCheckRule& RuleOf(TCheck check);

std::string_view SeverityName(TSeverity severity); // "chat", "note", "warning", "error"
std::string_view GroupName(TFindingGroup group);   // "malformed", ...
// The severity of a name, for options and filters; false when unknown.
bool SeverityFromName(std::string_view name, TSeverity& severity);

// The call a finding belongs to: its call reference value and the flag that
// this side's (the user side's) messages carry for it, on the link of a TEI.
// A finding about a link has only the TEI; a finding about neither has none.
struct TFindingPlace {
    enum class TKind : uint8_t { None, Call, Link } kind = TKind::None;
    uint32_t callReference = 0;
    uint8_t flag = 0;
    uint8_t tei = 0;

    static TFindingPlace Call(uint32_t reference, uint8_t flag, uint8_t tei) { return {TKind::Call, reference, flag, tei}; }
    static TFindingPlace Link(uint8_t tei) { return {TKind::Link, 0, 0, tei}; }
    bool operator==(const TFindingPlace&) const = default;
};

struct TFinding {
    uint64_t row = 0;  // the row the finding is about (a timer's: the row that started it)
    std::string time;  // that row's time as logged, possibly empty
    TFindingPlace place;
    TCheck check = TCheck::MandatoryElementMissing;
    std::string text; // UTF-8

    TSeverity Severity() const { return RuleOf(check).severity; }
    TFindingGroup Group() const { return RuleOf(check).group; }
    std::string_view Key() const { return RuleOf(check).key; }
};
