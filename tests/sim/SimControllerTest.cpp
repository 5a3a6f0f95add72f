// The simulated card through its exported driver functions.

#include "CapiExports.h"
#include "SimSteering.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Builds a zero-filled message whose Length word counts the 8-octet header plus the parameters,
// low octet first; the message number stays 0.
std::vector<uint8_t> Message(uint16_t applId, uint8_t command, uint8_t subcommand, size_t parameters = 0)
{
    const size_t length = 8 + parameters;
    std::vector<uint8_t> message(length, 0);
    message[0] = uint8_t(length);
    message[1] = uint8_t(length >> 8);
    message[2] = uint8_t(applId);
    message[3] = uint8_t(applId >> 8);
    message[4] = command;
    message[5] = subcommand;
    return message;
}

class SimController : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a freshly reset card before its single registration.
        VsimReset();
        ASSERT_EQ(CAPI_REGISTER(3072, 2, 7, 240, &applId), 0u);
    }
    void TearDown() override { VsimReset(); }
    uint32_t applId = 0;
};

// VESSIK_SIM_CONTROLLERS: every profile counts the controllers, each has its
// own; beyond the limit or unreadable the card keeps to what it can offer.
TEST(SimControllers, TheProfileReportsTheControllersOfTheSetting)
{
    // Each setting is paired with the count the profile must show: 99 is held at 16, while 0 and
    // the unreadable "two" fall back to 1.
    const std::pair<const char*, int> cases[] = {{"4", 4}, {"16", 16}, {"99", 16}, {"0", 1}, {"two", 1}};
    for (const auto& [setting, count] : cases) {
        ::setenv("VESSIK_SIM_CONTROLLERS", setting, 1);
        VsimReset();
        uint8_t profile[64] = {};
        // Controller 0 asks about the card as a whole; the last valid controller reports the same
        // count, and the one after it is refused.
        ASSERT_EQ(CAPI_GET_PROFILE(profile, 0), 0u) << setting;
        EXPECT_EQ(profile[0] | (profile[1] << 8), count) << setting;
        ASSERT_EQ(CAPI_GET_PROFILE(profile, uint32_t(count)), 0u) << setting;
        EXPECT_EQ(profile[0] | (profile[1] << 8), count) << setting;
        EXPECT_EQ(profile[2], 2) << setting; // B-channels
        EXPECT_NE(CAPI_GET_PROFILE(profile, uint32_t(count) + 1), 0u) << setting;
    }
    ::unsetenv("VESSIK_SIM_CONTROLLERS");
    // A plain TEST with no fixture: the setting is removed and the card reset, so later tests see
    // the default of one controller.
    VsimReset();
}

TEST_F(SimController, ReportsAnInstalledAvmCardWithOneController)
{
    // A result of zero from CAPI_INSTALLED means the card is installed.
    EXPECT_EQ(CAPI_INSTALLED(), 0u);
    char manufacturer[64] = {};
    CAPI_GET_MANUFACTURER(manufacturer);
    EXPECT_NE(std::string(manufacturer).find("AVM"), std::string::npos);
    uint8_t profile[64] = {};
    ASSERT_EQ(CAPI_GET_PROFILE(profile, 0), 0u);
    EXPECT_EQ(profile[0] | (profile[1] << 8), 1);
    ASSERT_EQ(CAPI_GET_PROFILE(profile, 1), 0u);
    EXPECT_NE(profile[4] & 0x10, 0); // supplementary services
    // With the default of one controller, controller 2 lies past the end.
    EXPECT_NE(CAPI_GET_PROFILE(profile, 2), 0u);
    uint32_t version[4] = {};
    CAPI_GET_VERSION(&version[0], &version[1], &version[2], &version[3]);
    EXPECT_EQ(version[0], 2u);
    EXPECT_EQ(version[1], 0u);
    EXPECT_STREQ(Get_Fatal(), "");
}

TEST_F(SimController, GetMessageHandsOutInjectedMessagesInOrder)
{
    void* message = nullptr;
    // 0x1104 is the result for an empty queue, both here and again after the two messages have
    // been taken.
    EXPECT_EQ(CAPI_GET_MESSAGE(applId, &message), 0x1104u);
    auto first = Message(0, 0xFF, 0x82, 4);
    first[8] = 1;
    auto second = Message(0, 0xFF, 0x82, 4);
    second[8] = 2;
    ASSERT_EQ(VsimInject(applId, first.data(), uint32_t(first.size())), 0u);
    // The second message is injected with id 0 and still lands in this application's queue, so
    // both are counted.
    ASSERT_EQ(VsimInject(0, second.data(), uint32_t(second.size())), 0u);
    EXPECT_EQ(VsimQueuedCount(applId), 2u);
    ASSERT_EQ(CAPI_GET_MESSAGE(applId, &message), 0u);
    const uint8_t* bytes = static_cast<const uint8_t*>(message);
    EXPECT_EQ(bytes[8], 1);
    // The injected ApplID of 0 is replaced by the receiving application's id.
    EXPECT_EQ(bytes[2] | (bytes[3] << 8), int(applId)); // addressed to the application
    ASSERT_EQ(CAPI_GET_MESSAGE(applId, &message), 0u);
    EXPECT_EQ(static_cast<const uint8_t*>(message)[8], 2);
    EXPECT_EQ(CAPI_GET_MESSAGE(applId, &message), 0x1104u);
    EXPECT_EQ(VsimFetchedCount(), 2u);
}

TEST_F(SimController, InjectRefusesMismatchedLengthsAndUnknownApplications)
{
    auto message = Message(0, 0xFF, 0x82, 4);
    // All three are refused: the size one short of the Length word and the null message with
    // 0x1108, the unregistered id with 0x1101.
    EXPECT_EQ(VsimInject(applId, message.data(), uint32_t(message.size() - 1)), 0x1108u);
    EXPECT_EQ(VsimInject(applId + 5, message.data(), uint32_t(message.size())), 0x1101u);
    EXPECT_EQ(VsimInject(applId, nullptr, 8), 0x1108u);
}

TEST_F(SimController, WaitBlocksUntilAMessageAndEndsWithRelease)
{
    // The all-ones start value marks that the wait has not returned yet.
    std::atomic<uint32_t> result{0xFFFFFFFF};
    std::thread waiter([&] { result = CAPI_WAIT_FOR_SIGNAL(applId); });
    // Spinning until the card counts a waiter makes sure that the injection below wakes a wait
    // that is blocked, not one that has not started.
    while (VsimWaitingCount() == 0) // until it blocks
        std::this_thread::yield();
    EXPECT_EQ(result.load(), 0xFFFFFFFFu);
    auto message = Message(0, 0xFF, 0x82);
    VsimInject(applId, message.data(), uint32_t(message.size()));
    waiter.join();
    EXPECT_EQ(result.load(), 0u);

    std::thread second([&] {
        void* got = nullptr;
        // The earlier message is taken first, so the queue is empty and this wait really blocks.
        CAPI_GET_MESSAGE(applId, &got);
        result = CAPI_WAIT_FOR_SIGNAL(applId);
    });
    while (VsimWaitingCount() == 0)
        std::this_thread::yield();
    // A release while another thread waits ends that wait with 0x1101, and a second release of the
    // same id is refused with the same code.
    EXPECT_EQ(CAPI_RELEASE(applId), 0u);
    second.join();
    EXPECT_EQ(result.load(), 0x1101u);
    EXPECT_EQ(CAPI_RELEASE(applId), 0x1101u);
}

TEST_F(SimController, ReleaseDropsWhatIsStillQueued)
{
    auto message = Message(0, 0xFF, 0x82);
    for (int i = 0; i < 3; ++i)
        VsimInject(applId, message.data(), uint32_t(message.size()));
    EXPECT_EQ(CAPI_RELEASE(applId), 0u);
    // The three queued messages are counted as discarded, not as fetched.
    EXPECT_EQ(VsimDiscardedCount(), 3u);
}

struct TPutCase {
    const char* name;
    // Added to the registered id to form the message's ApplID, so 1 names an id other than the
    // registered one.
    int applIdOffset;
    uint8_t command;
    uint8_t subcommand;
    uint16_t lengthField; // 0: the real length
    uint32_t result;
};

class SimPut : public SimController, public ::testing::WithParamInterface<TPutCase> {};

TEST_P(SimPut, ChecksEveryPut)
{
    const TPutCase& put = GetParam();
    auto message = Message(uint16_t(applId + uint32_t(put.applIdOffset)), put.command, put.subcommand, 4);
    // A nonzero lengthField overwrites only the Length word and the buffer stays 12 octets: 7 is
    // below the header, and 0xFFFF is far beyond the buffer.
    if (put.lengthField != 0) {
        message[0] = uint8_t(put.lengthField);
        message[1] = uint8_t(put.lengthField >> 8);
    }
    // The put always goes to the registered applId, whatever the header's ApplID says.
    EXPECT_EQ(CAPI_PUT_MESSAGE(applId, message.data()), put.result);
    const bool valid = put.result == 0;
    // A refused put counts one violation and is not stored; an accepted put is stored and counts
    // no violation.
    EXPECT_EQ(VsimViolationCount(), valid ? 0u : 1u);
    EXPECT_EQ(VsimPutCount(), valid ? 1u : 0u);
    if (valid) {
        uint8_t copy[16] = {};
        // The stored copy holds all 12 octets, 8 of header and 4 of parameters, and must match
        // what was put.
        EXPECT_EQ(VsimGetPut(0, copy, sizeof copy), 12u);
        EXPECT_EQ(std::memcmp(copy, message.data(), 12), 0);
    }
}

// Requests and responses pass, as does command 0x87. Indications, commands 0x07, 0x81 and 0x85,
// Length words of 7 or 0xFFFF and a foreign ApplID are refused. The lambda names each case by its
// name field.
INSTANTIATE_TEST_SUITE_P(Puts, SimPut,
                         ::testing::Values(TPutCase{"Request", 0, 0x05, 0x80, 0, 0},
                                           TPutCase{"Response", 0, 0xFF, 0x83, 0, 0},
                                           TPutCase{"Indication", 0, 0x02, 0x82, 0, 0x1108},
                                           TPutCase{"UnknownCommand", 0, 0x07, 0x80, 0, 0x1108},
                                           TPutCase{"ResetB3", 0, 0x87, 0x80, 0, 0},
                                           TPutCase{"Command81", 0, 0x81, 0x80, 0, 0x1108},
                                           TPutCase{"Command85", 0, 0x85, 0x83, 0, 0x1108},
                                           TPutCase{"ShortLength", 0, 0x05, 0x80, 7, 0x1108},
                                           TPutCase{"HugeLength", 0, 0x05, 0x80, 0xFFFF, 0x1108},
                                           TPutCase{"ForeignApplId", 1, 0x05, 0x80, 0, 0x1108}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The id counter wraps after 65 535 registrations: an id still in use is
// never handed out again, so no application gets another's messages and no
// release ends another's registration.
TEST_F(SimController, WrappedApplicationCounterSkipsIdsInUse)
{
    // Counting the fixture's registration, 1 + 0xFFFE (65 534) = 65 535 ids are handed out by the
    // end of the loop, so the registration after it is the one that wraps.
    for (uint32_t round = 0; round < 0xFFFE; ++round) {
        uint32_t other = 0;
        ASSERT_EQ(CAPI_REGISTER(3072, 2, 7, 240, &other), 0u);
        // Each id in the loop is released at once, but the fixture's id, still registered, must
        // never come back.
        ASSERT_NE(other, applId) << "round " << round;
        ASSERT_EQ(CAPI_RELEASE(other), 0u);
    }
    uint32_t wrapped = 0;
    ASSERT_EQ(CAPI_REGISTER(3072, 2, 7, 240, &wrapped), 0u);
    EXPECT_NE(wrapped, applId);
    // Only the fixture's application and the wrapped one remain registered.
    EXPECT_EQ(VsimApplicationCount(), 2u);
    auto indication = Message(0, 0x08, 0x82, 4);
    ASSERT_EQ(VsimInject(wrapped, indication.data(), uint32_t(indication.size())), 0u);
    // A message for the wrapped id does not reach the fixture's queue.
    EXPECT_EQ(VsimQueuedCount(applId), 0u);
    ASSERT_EQ(CAPI_RELEASE(wrapped), 0u);
    EXPECT_EQ(VsimApplicationCount(), 1u) << "the first application is still registered";
    // After the wrapped id's release, the first application's puts are still accepted.
    EXPECT_EQ(CAPI_PUT_MESSAGE(applId, Message(uint16_t(applId), 0x05, 0x80, 4).data()), 0u);
}

TEST_F(SimController, PutToAnUnknownApplicationIsRefused)
{
    auto message = Message(uint16_t(applId), 0x05, 0x80);
    EXPECT_EQ(CAPI_PUT_MESSAGE(applId + 1, message.data()), 0x1101u);
}

// The hook is given a lambda without captures, so what it sees is kept in these globals.
uint32_t g_hookApplId = 0;
uint32_t g_hookLength = 0;

TEST_F(SimController, ManufacturerRequestsReachTheHook)
{
    VsimSetManufacturerRequestHandler([](uint32_t id, const uint8_t*, uint32_t length) {
        g_hookApplId = id;
        g_hookLength = length;
    });
    auto message = Message(uint16_t(applId), 0xFF, 0x80, 21);
    EXPECT_EQ(CAPI_PUT_MESSAGE(applId, message.data()), 0u);
    EXPECT_EQ(g_hookApplId, applId);
    // 8 header octets plus 21 parameters: the hook receives the whole message length.
    EXPECT_EQ(g_hookLength, 29u);
    // Removing the hook keeps later tests from calling into this test's lambda.
    VsimSetManufacturerRequestHandler(nullptr);
}

TEST_F(SimController, SteeringForcesResultsAndFaults)
{
    // Forced results replace what the card reports: 1 makes CAPI_INSTALLED return nonzero, and 0
    // brings back zero.
    VsimSetResult(VsimInstalled, 1);
    EXPECT_NE(CAPI_INSTALLED(), 0u);
    VsimSetResult(VsimInstalled, 0);
    EXPECT_EQ(CAPI_INSTALLED(), 0u);
    VsimSetThrow(VsimRelease, 1);
    EXPECT_ANY_THROW(CAPI_RELEASE(applId));
    VsimSetThrow(VsimRelease, 0);
    // The release that threw still counts as one call.
    EXPECT_EQ(VsimCallCount(VsimRelease), 1u);
    // The manufacturer and the fatal text are replaced outright and read back unchanged.
    VsimSetManufacturer("KORVAN");
    VsimSetFatalText("gone");
    char manufacturer[64] = {};
    CAPI_GET_MANUFACTURER(manufacturer);
    EXPECT_STREQ(manufacturer, "KORVAN");
    EXPECT_STREQ(Get_Fatal(), "gone");
}

} // namespace
