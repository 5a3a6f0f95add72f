#include "CallStates.h"

#include "MessageTable.h"

#include <array>
#include <memory>

namespace {

using S = TCallState;
using namespace q931;

struct TStateName {
    uint8_t state;
    std::string_view name;
};
constexpr TStateName kStateNames[] = {
    {0, "U0 Null"},
    {1, "U1 Call initiated"},
    {2, "U2 Overlap sending"},
    {3, "U3 Outgoing call proceeding"},
    {4, "U4 Call delivered"},
    {6, "U6 Call present"},
    {7, "U7 Call received"},
    {8, "U8 Connect request"},
    {9, "U9 Incoming call proceeding"},
    {10, "U10 Active"},
    {11, "U11 Disconnect request"},
    {12, "U12 Disconnect indication"},
    {15, "U15 Suspend request"},
    {17, "U17 Resume request"},
    {19, "U19 Release request"},
    {25, "U25 Overlap receiving"},
};

// One row per (state, message, direction) that is allowed; 'A' any state but Null.
struct TTransition {
    int state; // -1: any state but Null
    uint8_t message;
    char from; // 'N' network, 'U' user side
    S next;    // Null with keep: the state stays
    bool keep;
};

constexpr int kAny = -1;

constexpr TTransition kTransitions[] = {
    // Outgoing calls.
    {0, kSetup, 'U', S::CallInitiated, false},
    {1, kSetup, 'U', S::CallInitiated, false}, // repeated after T303
    {1, kSetupAcknowledge, 'N', S::OverlapSending, false},
    {1, kCallProceeding, 'N', S::OutgoingCallProceeding, false},
    {1, kAlerting, 'N', S::CallDelivered, false},
    {1, kConnect, 'N', S::Active, false},
    {1, kProgress, 'N', S::Null, true},
    {2, kInformation, 'U', S::Null, true},
    {2, kCallProceeding, 'N', S::OutgoingCallProceeding, false},
    {2, kAlerting, 'N', S::CallDelivered, false},
    {2, kConnect, 'N', S::Active, false},
    {3, kAlerting, 'N', S::CallDelivered, false},
    {3, kConnect, 'N', S::Active, false},
    {4, kConnect, 'N', S::Active, false},
    {10, kConnectAcknowledge, 'U', S::Null, true},
    // Incoming calls.
    {0, kSetup, 'N', S::CallPresent, false},
    {6, kSetup, 'N', S::CallPresent, false}, // repeated after T303
    {6, kSetupAcknowledge, 'U', S::OverlapReceiving, false},
    {6, kCallProceeding, 'U', S::IncomingCallProceeding, false},
    {6, kAlerting, 'U', S::CallReceived, false},
    {6, kConnect, 'U', S::ConnectRequest, false},
    {25, kCallProceeding, 'U', S::IncomingCallProceeding, false},
    {25, kAlerting, 'U', S::CallReceived, false},
    {25, kConnect, 'U', S::ConnectRequest, false},
    {25, kProgress, 'U', S::Null, true},
    {9, kAlerting, 'U', S::CallReceived, false},
    {9, kConnect, 'U', S::ConnectRequest, false},
    {9, kProgress, 'U', S::Null, true},
    {7, kConnect, 'U', S::ConnectRequest, false},
    {7, kProgress, 'U', S::Null, true},
    {8, kConnectAcknowledge, 'N', S::Active, false},
    // Suspend and resume.
    {10, kSuspend, 'U', S::SuspendRequest, false},
    {15, kSuspendAcknowledge, 'N', S::Null, false},
    {15, kSuspendReject, 'N', S::Active, false},
    {0, kResume, 'U', S::ResumeRequest, false},
    {17, kResumeAcknowledge, 'N', S::Active, false},
    {17, kResumeReject, 'N', S::Null, false},
    // Clearing.
    {kAny, kDisconnect, 'U', S::DisconnectRequest, false},
    {kAny, kDisconnect, 'N', S::DisconnectIndication, false},
    {kAny, kRelease, 'U', S::ReleaseRequest, false},
    {kAny, kRelease, 'N', S::Null, false},
    {kAny, kReleaseComplete, 'U', S::Null, false},
    {kAny, kReleaseComplete, 'N', S::Null, false},
    {0, kReleaseComplete, 'U', S::Null, false},
    {0, kReleaseComplete, 'N', S::Null, false},
    {0, kStatus, 'U', S::Null, false},
    {0, kStatus, 'N', S::Null, false},
    {0, kStatusEnquiry, 'N', S::Null, false},
};

// Establishment and clearing steps: the messages the table rules on. Any
// other message is allowed wherever a call exists.
constexpr uint8_t kRuled[] = {kSetup,   kSetupAcknowledge, kCallProceeding, kAlerting,           kConnect,
                              kConnectAcknowledge, kDisconnect, kRelease, kReleaseComplete, kSuspend,
                              kSuspendAcknowledge, kSuspendReject, kResume, kResumeAcknowledge, kResumeReject};

constexpr auto kNames = [] {
    std::array<std::string_view, 32> names{};
    for (const TStateName& entry : kStateNames)
        names[entry.state] = entry.name;
    return names;
}();

bool Ruled(uint8_t message)
{
    for (const uint8_t m : kRuled)
        if (m == message)
            return true;
    return false;
}

// Clearing steps the table forbids although "any state" allows them: a
// second DISCONNECT from the side that sent one, a DISCONNECT after RELEASE.
bool ForbiddenClearing(S state, uint8_t message, bool fromNetwork)
{
    if (message != kDisconnect)
        return false;
    if (state == S::ReleaseRequest)
        return true;
    if (state == S::DisconnectRequest)
        return !fromNetwork; // the network's crossing DISCONNECT is a clear collision
    if (state == S::DisconnectIndication)
        return true;
    return false;
}

} // namespace

std::string_view CallStateName(uint8_t state)
{
    return state < kNames.size() ? kNames[state] : std::string_view();
}

namespace {

TStep LookUp(TCallState state, uint8_t messageType, bool fromNetwork)
{
    const char from = fromNetwork ? 'N' : 'U';
    const bool null = state == S::Null;
    for (const TTransition& t : kTransitions) {
        if (t.message != messageType || t.from != from)
            continue;
        if (t.state == int(state) || (t.state == kAny && !null)) {
            if (t.state == kAny && ForbiddenClearing(state, messageType, fromNetwork))
                return {};
            return {true, t.keep ? state : t.next};
        }
    }
    if (Ruled(messageType))
        return {};
    return {!null, state}; // other messages: wherever a call exists
}

} // namespace

TStep CallStep(TCallState state, uint8_t messageType, bool fromNetwork)
{
    // Worked out once for every state, message and direction: a step per message is a look-up.
    static const auto kSteps = [] {
        auto steps = std::make_unique<std::array<TStep, 32 * 128 * 2>>();
        for (int s = 0; s < 32; ++s)
            for (int m = 0; m < 128; ++m)
                for (int n = 0; n < 2; ++n)
                    (*steps)[size_t((s * 128 + m) * 2 + n)] = LookUp(TCallState(s), uint8_t(m), n != 0);
        return steps;
    }();
    const size_t s = uint8_t(state);
    if (s >= 32 || messageType >= 128)
        return LookUp(state, messageType, fromNetwork);
    return (*kSteps)[(s * 128 + messageType) * 2 + (fromNetwork ? 1 : 0)];
}
