#pragma once
// What the checks need of one frame, read from its named fields in one pass:
// the layer-2 address and control, TEI management, the Q.931 header and the
// information elements with their codesets.

#include "Fields.h"

#include <cstdint>

enum class TFrameKind : uint8_t { None, I, S, U };

// The fields ReadFrameView reads: a frame collected for the view alone
// needs no others.
const TFieldSelection& FrameViewFields();

struct TElementSeen {
    uint8_t identifier = 0;
    uint8_t codeset = 0;
    bool truncated = false;
};

struct TFrameView {
    static constexpr uint32_t kMaxElements = 64;

    // Layer 2 (no address: nothing else is set).
    bool hasAddress = false;
    uint8_t sapi = 0;
    uint8_t tei = 0;
    bool commandResponse = false; // the C/R bit: 1 in the network's commands
    TFrameKind kind = TFrameKind::None;
    uint8_t control = 0;  // the first control octet
    uint8_t sendNumber = 0;    // N(S) of an I frame
    bool hasReceiveNumber = false;
    uint8_t receiveNumber = 0; // N(R)

    // TEI management.
    bool teiManagement = false;
    bool hasTeiMessage = false;
    uint8_t teiMessage = 0;
    uint8_t teiAction = 0;

    // Q.931.
    bool q931 = false;
    bool hasCallReference = false;
    uint32_t callReferenceLength = 0;
    bool callReferenceFlag = false;
    uint32_t callReference = 0;
    bool hasMessageType = false;
    uint8_t messageType = 0;
    uint32_t informationOffset = 0; // first octet of the layer-3 message
    uint32_t elementCount = 0;
    bool elementsOverflow = false; // more elements than kept
    TElementSeen elements[kMaxElements];
    bool hasCause = false;
    uint8_t cause = 0;
    bool hasCallState = false;
    uint8_t callState = 0;

    // The frame is a Q.931 message from the network (the C/R bit of a command).
    bool FromNetwork() const { return commandResponse; }
    bool HasElement(uint8_t identifier) const;
};

void ReadFrameView(const TFrameFields& fields, TFrameView& view);
