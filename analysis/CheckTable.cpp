/*
 * Holds one row for every check the analysis makes: its stable key, its severity, its group and a
 * one-sentence rule. It also maps severities and groups to their names. The rows sit in TCheck
 * order, which is checked at compile time, so RuleOf is a plain index and a TFinding derives its
 * severity, group and key from its check alone. SeverityFromName turns an option or filter word
 * back into a severity.
 */
#include "Findings.h"

#include <array>

namespace {

using enum TCheck;
using enum TSeverity;
using enum TFindingGroup;

// A new TCheck value needs a row here at the same position, or the static_assert below fails the
// build. Changing a key changes what display filters written against it match.
constexpr TCheckRule kRules[] = {
    {MandatoryElementMissing, "q931.mandatory_ie_missing", Error, Protocol,
     "an information element that the message tables make mandatory for the message type and direction is missing"},
    {ElementOutOfOrder, "q931.ie_out_of_order", Note, Malformed,
     "variable-length information elements of one codeset are not in ascending order of their identifiers"},
    {ElementRepeated, "q931.ie_repeated", Warning, Malformed,
     "an information element that may occur once in a message occurs again"},
    {UnknownMessageType, "q931.unknown_message_type", Warning, Protocol, "the message type is not a DSS1 message"},
    {ElementCutShort, "q931.ie_cut_short", Error, Malformed,
     "an information element runs past the end of the frame"},
    {CallReferenceLength, "q931.call_ref_length", Error, Malformed,
     "the call reference is neither the dummy one nor as long as the interface's (one octet on basic rate)"},
    {MessageInWrongState, "q931.message_in_wrong_state", Warning, Sequence,
     "a message that the call's state (user side) does not allow in its direction"},
    {StatusStateMismatch, "q931.status_state_mismatch", Warning, Sequence,
     "a STATUS reports a call state other than the one tracked for the call"},
    {CallReferenceInUse, "q931.call_ref_in_use", Warning, Sequence,
     "a SETUP takes a call reference whose call has not been cleared"},
    {CallNotCleared, "q931.call_not_cleared", Note, Sequence, "a call is not cleared when the trace ends"},
    {T303Expired, "q931.t303_expired", Warning, Timer,
     "a SETUP (or its repetition) is not answered within T303 (4 s)"},
    {T310Expired, "q931.t310_expired", Warning, Timer,
     "no ALERTING, CONNECT, PROGRESS or clearing within T310 (30 s) after CALL PROCEEDING"},
    {T305Expired, "q931.t305_expired", Warning, Timer, "no RELEASE within T305 (30 s) after DISCONNECT"},
    {T308Expired, "q931.t308_expired", Warning, Timer, "no RELEASE COMPLETE within T308 (4 s) after RELEASE"},
    {T313Expired, "q931.t313_expired", Warning, Timer,
     "no CONNECT ACKNOWLEDGE within T313 (4 s) after the user side's CONNECT"},
    {CauseNormal, "q931.cause.normal", Note, Cause, "the call was cleared normally (cause 16 or 31)"},
    {CauseBusy, "q931.cause.busy", Warning, Cause, "the call was cleared busy or unanswered (cause 17, 18, 19, 21)"},
    {CauseNumber, "q931.cause.number", Warning, Cause,
     "the call was cleared for a number problem (cause 1, 3, 22, 28)"},
    {CauseNetwork, "q931.cause.network", Warning, Cause,
     "the call was cleared for the network or its resources (cause 34, 38, 41, 42, 43, 44, 47)"},
    {CauseService, "q931.cause.service", Warning, Cause,
     "the call was cleared for a service or protocol reason (cause 49 to 111)"},
    {CauseOther, "q931.cause.other", Warning, Cause, "the call was cleared with another cause that Q.850 defines"},
    {CauseUndefined, "q931.cause.undefined", Error, Cause, "the clearing cause is a value that Q.850 does not define"},
    {Retransmission, "lapd.retransmission", Warning, Layer2,
     "an I frame repeats the N(S) and contents of an I frame of its direction that was not yet acknowledged"},
    {Reject, "lapd.rej", Warning, Layer2, "a REJ asks for I frames again"},
    {FrameReject, "lapd.frmr", Error, Layer2, "an FRMR rejects a frame that cannot be recovered by sending it again"},
    {DisconnectedModeInMultipleFrame, "lapd.dm_in_multiple_frame", Warning, Layer2,
     "a DM while the link is in multiple-frame operation"},
    {LinkResetWithCalls, "lapd.sabme_with_calls", Warning, Layer2,
     "a SABME re-establishes a link in multiple-frame operation that carries calls"},
    {LinkDown, "lapd.link_down", Note, Layer2, "the link leaves multiple-frame operation (DISC)"},
    {LinkUp, "lapd.link_up", Chat, Layer2, "the link enters multiple-frame operation (UA to a SABME)"},
    {TeiDenied, "tei.denied", Warning, Layer2, "the network denies a TEI identity request"},
    {TeiCheck, "tei.check", Chat, Layer2, "the network checks TEI identities"},
    {TeiRemoved, "tei.removed", Warning, Layer2, "the network removes a TEI"},
};

// True only when row i holds check i for every row, so a row that is out of place or duplicated
// makes some index differ.
constexpr bool InEnumOrder()
{
    for (size_t i = 0; i < std::size(kRules); ++i)
        if (size_t(kRules[i].check) != i)
            return false;
    return true;
}
// Fails compilation rather than letting RuleOf return another check's row.
static_assert(InEnumOrder(), "one row per check, in the order of TCheck");

// Each array follows its enum's order: index 2 is Warning and "warning", and index 4 of the groups
// is Layer2 and "layer2".
constexpr std::array<std::string_view, 4> kSeverityNames = {"chat", "note", "warning", "error"};
constexpr std::array<std::string_view, 6> kGroupNames = {"malformed", "protocol", "sequence",
                                                         "timer",     "layer2",   "cause"};

} // namespace

// The span covers the static table, so it stays valid for the whole run.
std::span<const TCheckRule> CheckTable()
{
    return kRules;
}

// Indexes by the enum value, which the static_assert ties to its row. The check must be a declared
// TCheck value.
const TCheckRule& RuleOf(TCheck check)
{
    return kRules[size_t(check)];
}

std::string_view SeverityName(TSeverity severity)
{
    return kSeverityNames[size_t(severity)];
}

// The group must be one of the six declared values, since the index is not checked.
std::string_view GroupName(TFindingGroup group)
{
    return kGroupNames[size_t(group)];
}

// Compares exactly and case-sensitively, so "Warning" is unknown. On a miss, severity is left
// untouched and false is returned. The name "error" at index 3 yields TSeverity::Error.
bool SeverityFromName(std::string_view name, TSeverity& severity)
{
    for (size_t i = 0; i < kSeverityNames.size(); ++i)
        if (kSeverityNames[i] == name) {
            severity = TSeverity(i);
            return true;
        }
    return false;
}
