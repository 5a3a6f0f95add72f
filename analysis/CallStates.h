#pragma once
// The call states of the user side and the messages each allows, in both
// directions. Messages that only inform (STATUS, INFORMATION, FACILITY, ...)
// and the clearing messages are allowed in every state but Null; the table
// says where the establishment and clearing steps may come.

#include <cstdint>
#include <string_view>

enum class TCallState : uint8_t {
    Null = 0,
    CallInitiated = 1,
    OverlapSending = 2,
    OutgoingCallProceeding = 3,
    CallDelivered = 4,
    CallPresent = 6,
    CallReceived = 7,
    ConnectRequest = 8,
    IncomingCallProceeding = 9,
    Active = 10,
    DisconnectRequest = 11,
    DisconnectIndication = 12,
    SuspendRequest = 15,
    ResumeRequest = 17,
    ReleaseRequest = 19,
    OverlapReceiving = 25,
};

// "U10 Active"; empty for a value that is no user-side state.
std::string_view CallStateName(uint8_t state);

struct TStep {
    bool allowed = false;
    TCallState next = TCallState::Null;
};

// What a message (sent by the user side: fromNetwork false) does in a state.
// Messages the table does not know are allowed and change nothing.
TStep CallStep(TCallState state, uint8_t messageType, bool fromNetwork);
