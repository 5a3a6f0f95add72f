/*
 * Holds the DSS1 tables as compile-time arrays and answers lookups by one octet. Names come from
 * 256-entry tables that ByCode builds from the pair lists, so a lookup is a single index, and a
 * code without a pair yields an empty view. The mandatory rules stay in table order in kMandatory.
 * MandatoryElementsOf regroups them by message type on its first call and then hands out slices of
 * that copy. IsSingleOccurrence reads a 256-entry flag table built the same way.
 */
#include "MessageTable.h"

#include <array>

namespace {

using namespace q931;
using enum TMandatoryFrom;
using enum TMandatoryWhen;

// Beyond the header (protocol discriminator, call reference, message type),
// which every message has.
constexpr TMandatoryElement kMandatory[] = {
    {kSetup, kBearerCapability, Both, Always},
    {kSetupAcknowledge, kChannelIdentification, Network, FirstAnswer},
    {kCallProceeding, kChannelIdentification, Network, FirstAnswer},
    {kAlerting, kChannelIdentification, Network, FirstAnswer},
    {kConnect, kChannelIdentification, Network, FirstAnswer},
    {kProgress, kProgressIndicator, Both, Always},
    {kNotify, kNotificationIndicator, Both, Always},
    {kDisconnect, kCause, Both, Always},
    {kRelease, kCause, Both, FirstClearing},
    {kReleaseComplete, kCause, Both, FirstClearing},
    {kStatus, kCause, Both, Always},
    {kStatus, kCallState, Both, Always},
    {kSuspendReject, kCause, Network, Always},
    {kResumeAcknowledge, kChannelIdentification, Network, Always},
    {kResumeReject, kCause, Network, Always},
    {kHoldReject, kCause, Both, Always},
    {kRetrieveAcknowledge, kChannelIdentification, Both, Always},
    {kRetrieveReject, kCause, Both, Always},
    {kFacility, kFacilityElement, Both, Always},
    {kUserInformation, kUserUser, Both, Always},
    {kRestart, kRestartIndicator, Both, Always},
    {kRestartAcknowledge, kRestartIndicator, Both, Always},
    {kCongestionControl, kCause, Network, Always},
    {kSegment, kSegmentedMessage, Both, Always},
};

struct TName {
    uint8_t code;
    std::string_view name;
};

// Order is free here: ByCode places each name by its code, not by its position in this list.
constexpr TName kMessageNames[] = {
    {kAlerting, "ALERTING"},
    {kCallProceeding, "CALL PROCEEDING"},
    {kProgress, "PROGRESS"},
    {kSetup, "SETUP"},
    {kConnect, "CONNECT"},
    {kSetupAcknowledge, "SETUP ACKNOWLEDGE"},
    {kConnectAcknowledge, "CONNECT ACKNOWLEDGE"},
    {kUserInformation, "USER INFORMATION"},
    {kSuspendReject, "SUSPEND REJECT"},
    {kResumeReject, "RESUME REJECT"},
    {kHold, "HOLD"},
    {kSuspend, "SUSPEND"},
    {kResume, "RESUME"},
    {kHoldAcknowledge, "HOLD ACKNOWLEDGE"},
    {kSuspendAcknowledge, "SUSPEND ACKNOWLEDGE"},
    {kResumeAcknowledge, "RESUME ACKNOWLEDGE"},
    {kHoldReject, "HOLD REJECT"},
    {kRetrieve, "RETRIEVE"},
    {kRetrieveAcknowledge, "RETRIEVE ACKNOWLEDGE"},
    {kRetrieveReject, "RETRIEVE REJECT"},
    {kDisconnect, "DISCONNECT"},
    {kRestart, "RESTART"},
    {kRelease, "RELEASE"},
    {kRestartAcknowledge, "RESTART ACKNOWLEDGE"},
    {kReleaseComplete, "RELEASE COMPLETE"},
    {kSegment, "SEGMENT"},
    {kFacility, "FACILITY"},
    {kRegister, "REGISTER"},
    {kNotify, "NOTIFY"},
    {kStatusEnquiry, "STATUS ENQUIRY"},
    {kCongestionControl, "CONGESTION CONTROL"},
    {kInformation, "INFORMATION"},
    {kStatus, "STATUS"},
};

constexpr TName kElementNames[] = {
    {kSegmentedMessage, "segmented message"},
    {kBearerCapability, "bearer capability"},
    {kCause, "cause"},
    {kCallState, "call state"},
    {kChannelIdentification, "channel identification"},
    {kFacilityElement, "facility"},
    {kProgressIndicator, "progress indicator"},
    {kNotificationIndicator, "notification indicator"},
    {kRestartIndicator, "restart indicator"},
    {kUserUser, "user-user"},
};

// Builds at compile time a table indexed by code; codes not listed keep a default, empty string
// view. A code listed twice would keep the name that comes last.
template <size_t N>
constexpr std::array<std::string_view, 256> ByCode(const TName (&names)[N])
{
    std::array<std::string_view, 256> table{};
    for (const TName& entry : names)
        table[entry.code] = entry.name;
    return table;
}
constexpr auto kMessages = ByCode(kMessageNames);
constexpr auto kElements = ByCode(kElementNames);

constexpr uint8_t kSingleList[] = {
    kCallIdentity, kCallState, kChannelIdentification, kRestartIndicator, 0x29 /* date/time */, 0x2C /* keypad facility */, 0x34 /* signal */,
    0x6D /* calling party subaddress */, 0x70 /* called party number */, 0x71 /* called party subaddress */,
};
// Flags indexed by element identifier, true only for the identifiers in kSingleList; the
// immediately invoked lambda lets the table be built at compile time.
constexpr auto kSingle = [] {
    std::array<bool, 256> table{};
    for (const uint8_t element : kSingleList)
        table[element] = true;
    return table;
}();

} // namespace

std::span<const TMandatoryElement> MandatoryElements()
{
    return kMandatory;
}

std::span<const TMandatoryElement> MandatoryElementsOf(uint8_t messageType)
{
    // The table grouped by message type, once: a message looks up its own rows.
    static const auto kByType = [] {
        // rows holds every rule ordered by message type, keeping table order within a type.
        // start[t] is the first row of type t and start[t + 1] its end, hence 257 entries. With
        // this table's rule count the offsets fit in uint8_t.
        struct TGrouped {
            std::array<TMandatoryElement, std::size(kMandatory)> rows{};
            std::array<uint8_t, 257> start{};
        } grouped;
        size_t n = 0;
        // STATUS (0x7D) has two rules: start[0x7D] is the count of rules with lower types and
        // start[0x7E] is two more, so its span holds the cause row and then the call state row.
        for (int type = 0; type < 256; ++type) {
            grouped.start[size_t(type)] = uint8_t(n);
            for (const TMandatoryElement& rule : kMandatory)
                if (rule.messageType == type)
                    grouped.rows[n++] = rule;
        }
        grouped.start[256] = uint8_t(n);
        return grouped;
    }();
    // A type with no rules has equal starts and gets an empty span; messageType + 1u reaches at
    // most 256, the closing entry.
    const size_t from = kByType.start[messageType];
    return {kByType.rows.data() + from, size_t(kByType.start[messageType + 1u]) - from};
}

std::string_view MessageName(uint8_t messageType)
{
    // A code with no name in the table yields an empty view, which callers can test with empty().
    return kMessages[messageType];
}

std::string_view ElementName(uint8_t element)
{
    return kElements[element];
}

bool IsSingleOccurrence(uint8_t element)
{
    return kSingle[element];
}
