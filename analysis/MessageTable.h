#pragma once
// The DSS1 messages: their names and the information elements (codeset 0)
// their message tables make mandatory, by direction and by the condition
// the tables attach.

#include <cstdint>
#include <span>
#include <string_view>

namespace q931 {
constexpr uint8_t kAlerting = 0x01;
constexpr uint8_t kCallProceeding = 0x02;
constexpr uint8_t kProgress = 0x03;
constexpr uint8_t kSetup = 0x05;
constexpr uint8_t kConnect = 0x07;
constexpr uint8_t kSetupAcknowledge = 0x0D;
constexpr uint8_t kConnectAcknowledge = 0x0F;
constexpr uint8_t kUserInformation = 0x20;
constexpr uint8_t kSuspendReject = 0x21;
constexpr uint8_t kResumeReject = 0x22;
constexpr uint8_t kHold = 0x24;
constexpr uint8_t kSuspend = 0x25;
constexpr uint8_t kResume = 0x26;
constexpr uint8_t kHoldAcknowledge = 0x28;
constexpr uint8_t kSuspendAcknowledge = 0x2D;
constexpr uint8_t kResumeAcknowledge = 0x2E;
constexpr uint8_t kHoldReject = 0x30;
constexpr uint8_t kRetrieve = 0x31;
constexpr uint8_t kRetrieveAcknowledge = 0x33;
constexpr uint8_t kRetrieveReject = 0x37;
constexpr uint8_t kDisconnect = 0x45;
constexpr uint8_t kRestart = 0x46;
constexpr uint8_t kRelease = 0x4D;
constexpr uint8_t kRestartAcknowledge = 0x4E;
constexpr uint8_t kReleaseComplete = 0x5A;
constexpr uint8_t kSegment = 0x60;
constexpr uint8_t kFacility = 0x62;
constexpr uint8_t kRegister = 0x64;
constexpr uint8_t kNotify = 0x6E;
constexpr uint8_t kStatusEnquiry = 0x75;
constexpr uint8_t kCongestionControl = 0x79;
constexpr uint8_t kInformation = 0x7B;
constexpr uint8_t kStatus = 0x7D;

constexpr uint8_t kBearerCapability = 0x04;
constexpr uint8_t kCause = 0x08;
constexpr uint8_t kCallIdentity = 0x10;
constexpr uint8_t kCallState = 0x14;
constexpr uint8_t kChannelIdentification = 0x18;
constexpr uint8_t kFacilityElement = 0x1C;
constexpr uint8_t kProgressIndicator = 0x1E;
constexpr uint8_t kNotificationIndicator = 0x27;
constexpr uint8_t kUserUser = 0x7E;
constexpr uint8_t kRestartIndicator = 0x79;
constexpr uint8_t kSegmentedMessage = 0x00;
} // namespace q931

// When an element the table names is mandatory.
enum class TMandatoryWhen : uint8_t {
    Always,
    FirstClearing, // the message is the call's first clearing message
    FirstAnswer,   // the message is the network's first answer to the user side's SETUP
};

// Directions the rule holds for.
enum class TMandatoryFrom : uint8_t { Both, Network, User };

struct TMandatoryElement {
    uint8_t messageType;
    uint8_t element;
    TMandatoryFrom from;
    TMandatoryWhen when;
};

std::span<const TMandatoryElement> MandatoryElements();
// Those of one message type.
std::span<const TMandatoryElement> MandatoryElementsOf(uint8_t messageType);

// "CONNECT", "RELEASE COMPLETE"; empty for a type that DSS1 does not define.
std::string_view MessageName(uint8_t messageType);
// "bearer capability"
std::string_view ElementName(uint8_t element);

// Elements of codeset 0 that a message carries at most once. Elements that
// DSS1 lets repeat (bearer capability and the compatibilities for
// negotiation, progress indicator, calling and connected numbers for CLIP
// without screening, facility, cause, notification indicator, display on some
// networks) are not here.
bool IsSingleOccurrence(uint8_t element);
