// B-channel data of a live demo call through the card's driver functions:
// paced indications in the 64-bit form, confirmations after the line time,
// the received octets in a file, and the handle counts.

#include "CapiExports.h"
#include "SimSteering.h"

extern "C" void VsimDataTotals(uint64_t totals[6]);
#include "TraceSteering.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using TClock = std::chrono::steady_clock;

Bytes Dword(uint32_t value)
{
    return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}

uint32_t ReadDword(const uint8_t* bytes)
{
    return uint32_t(bytes[0] | bytes[1] << 8 | bytes[2] << 16) | uint32_t(bytes[3]) << 24;
}

struct TTotals {
    uint64_t BlocksSent, BlocksReceived, OctetsReceived, Lost, Duplicate, OutOfOrder;
};

TTotals Totals()
{
    uint64_t values[6] = {};
    VsimDataTotals(values);
    return {values[0], values[1], values[2], values[3], values[4], values[5]};
}

// The totals once the call's stream has ended: it adds its counts to them,
// and only then is its recording closed and complete. The stream ends on the
// card's thread as the call clears, after DISCONNECT_B3_IND has been sent.
TTotals TotalsOfTheEndedCall()
{
    TTotals totals = Totals();
    while (totals.BlocksSent == 0) {
        std::this_thread::yield();
        totals = Totals();
    }
    return totals;
}

class LiveData : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"VESSIK_SIM_SCENARIO", "VESSIK_SIM_SCRIPTED", "VESSIK_SIM_PUTLOG"})
            unsetenv(name);
        // One file per test and process: ctest runs the cases side by side.
        m_record = ::testing::TempDir() + "vessik-live-data-" + std::to_string(getpid()) + "-"
            + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".al";
        std::remove(m_record.c_str());
        setenv("VESSIK_SIM_RECORD", m_record.c_str(), 1);
        setenv("VESSIK_SIM_CALL_INTERVAL_MS", "20", 1);
        setenv("VESSIK_SIM_RING_MS", "5000", 1);
        // Calls stay up until the test clears them, however slowly a loaded
        // machine lets it read the blocks.
        setenv("VESSIK_SIM_TALK_MS", "3600000", 1);
        VsimReset();
        VsimTraceReset();
        ASSERT_EQ(CAPI_REGISTER(3072, 2, 7, 240, &applId), 0u);
    }
    void TearDown() override
    {
        CAPI_RELEASE(applId);
        VsimReset();
        for (const char* name : {"VESSIK_SIM_RECORD", "VESSIK_SIM_CALL_INTERVAL_MS", "VESSIK_SIM_RING_MS",
                                 "VESSIK_SIM_TALK_MS", "VESSIK_SIM_DATA_FAST"})
            unsetenv(name);
        std::remove(m_record.c_str());
    }
    void Put(uint8_t command, uint8_t subcommand, uint16_t number, const Bytes& parameters)
    {
        Bytes message = {uint8_t(8 + parameters.size()), 0, uint8_t(applId), uint8_t(applId >> 8), command,
                         subcommand, uint8_t(number), uint8_t(number >> 8)};
        message.insert(message.end(), parameters.begin(), parameters.end());
        ASSERT_EQ(CAPI_PUT_MESSAGE(applId, message.data()), 0u);
    }
    // The next message, copied, waited for however long it takes; empty
    // when the application is gone.
    Bytes Next()
    {
        void* message = nullptr;
        while (CAPI_GET_MESSAGE(applId, &message) != 0)
            if (CAPI_WAIT_FOR_SIGNAL(applId) != 0)
                return {};
        const auto* bytes = static_cast<const uint8_t*>(message);
        return Bytes(bytes, bytes + (bytes[0] | bytes[1] << 8));
    }
    Bytes Expect(uint8_t command, uint8_t subcommand)
    {
        Bytes m = Next();
        EXPECT_GE(m.size(), 8u);
        if (m.size() >= 8) {
            EXPECT_EQ(m[4], command);
            EXPECT_EQ(m[5], subcommand);
        }
        return m;
    }
    // Answers the offered call up to an active B3 connection; returns the NCCI.
    uint32_t Connect()
    {
        Put(0x05, 0x80, 7, {1, 0, 0, 0, 0, 0, 0, 0, 0x12, 0, 1, 0, 0, 0, 0, 0, 0, 0});
        Expect(0x05, 0x81);
        const Bytes offer = Expect(0x02, 0x82);
        const uint32_t plci = ReadDword(&offer[8]);
        Bytes accept = Dword(plci);
        accept.insert(accept.end(), {0, 0, 9, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        Put(0x02, 0x83, uint16_t(offer[6] | offer[7] << 8), accept);
        const Bytes active = Expect(0x03, 0x82);
        Put(0x03, 0x83, uint16_t(active[6] | active[7] << 8), Dword(plci));
        const Bytes b3 = Expect(0x82, 0x82);
        const uint32_t ncci = ReadDword(&b3[8]);
        Bytes b3Accept = Dword(ncci);
        b3Accept.insert(b3Accept.end(), {0, 0, 0});
        Put(0x82, 0x83, uint16_t(b3[6] | b3[7] << 8), b3Accept);
        const Bytes b3Active = Expect(0x83, 0x82);
        m_b3Up = TClock::now();
        Put(0x83, 0x83, uint16_t(b3Active[6] | b3Active[7] << 8), Dword(ncci));
        return ncci;
    }
    void Respond(const Bytes& indication)
    {
        Bytes parameters(indication.begin() + 8, indication.begin() + 12);
        parameters.insert(parameters.end(), indication.begin() + 18, indication.begin() + 20);
        Put(0x86, 0x83, uint16_t(indication[6] | indication[7] << 8), parameters);
    }
    void Request(uint32_t ncci, const uint8_t* data, uint16_t size, uint16_t handle, uint16_t number)
    {
        Bytes parameters = Dword(ncci);
        for (const Bytes& part : {Dword(0), Bytes{uint8_t(size), uint8_t(size >> 8), uint8_t(handle), 0, 0, 0}})
            parameters.insert(parameters.end(), part.begin(), part.end());
        const uint64_t pointer = reinterpret_cast<uintptr_t>(data);
        for (const Bytes& part : {Dword(uint32_t(pointer)), Dword(uint32_t(pointer >> 32))})
            parameters.insert(parameters.end(), part.begin(), part.end());
        Put(0x86, 0x80, number, parameters);
    }
    // This side clears the B3 connection and answers the blocks still under
    // way until its DISCONNECT_B3_IND; returns the confirmations seen.
    int ClearB3(uint32_t ncci)
    {
        Bytes parameters = Dword(ncci);
        parameters.push_back(0); // no NCPI
        Put(0x84, 0x80, 90, parameters);
        int confirmations = 0;
        for (Bytes m = Next(); !m.empty(); m = Next()) {
            if (m[4] == 0x86 && m[5] == 0x82)
                Respond(m);
            if (m[4] == 0x86 && m[5] == 0x81)
                ++confirmations;
            if (m[4] == 0x84 && m[5] == 0x82) {
                Put(0x84, 0x83, uint16_t(m[6] | m[7] << 8), Dword(ncci));
                break;
            }
        }
        return confirmations;
    }

    uint32_t applId = 0;
    std::string m_record;
    TClock::time_point m_b3Up;
};

TEST_F(LiveData, IndicationsArePacedAndRequestsConfirmedAfterTheirLineTime)
{
    const uint32_t ncci = Connect();
    std::vector<Bytes> blocks;
    for (int n = 0; n < 10; ++n) {
        const Bytes indication = Expect(0x86, 0x82);
        ASSERT_EQ(indication.size(), 30u); // the 64-bit form
        EXPECT_EQ(ReadDword(&indication[8]), ncci);
        EXPECT_EQ(ReadDword(&indication[12]), 0u);
        EXPECT_EQ(indication[16] | indication[17] << 8, 160);
        const auto* data = reinterpret_cast<const uint8_t*>(
            uintptr_t(ReadDword(&indication[22]) | uint64_t(ReadDword(&indication[26])) << 32));
        blocks.emplace_back(data, data + 160);
        Respond(indication);
    }
    // Blocks of 20 ms from B3 on: the tenth cannot come before 180 ms.
    EXPECT_GE(TClock::now() - m_b3Up, std::chrono::milliseconds(180));
    EXPECT_NE(blocks[0], blocks[1]); // a signal, not a constant

    Bytes sent(160);
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = uint8_t(i * 3);
    const auto put = TClock::now();
    Request(ncci, sent.data(), 160, 2, 77);
    sent.assign(160, 0xEE); // the card copied the block when it was put
    for (;;) {
        const Bytes m = Next();
        ASSERT_GE(m.size(), 8u);
        if (m[4] == 0x86 && m[5] == 0x82) {
            Respond(m);
            continue;
        }
        ASSERT_EQ(m[4], 0x86);
        ASSERT_EQ(m[5], 0x81);
        EXPECT_EQ(m[6] | m[7] << 8, 77);
        EXPECT_EQ(ReadDword(&m[8]), ncci);
        EXPECT_EQ(m[12] | m[13] << 8, 2);
        break;
    }
    EXPECT_GE(TClock::now() - put, std::chrono::milliseconds(18));

    ClearB3(ncci);
    const TTotals totals = TotalsOfTheEndedCall();
    std::ifstream record(m_record, std::ios::binary);
    const Bytes recorded((std::istreambuf_iterator<char>(record)), std::istreambuf_iterator<char>());
    ASSERT_EQ(recorded.size(), 160u);
    for (size_t i = 0; i < recorded.size(); ++i)
        ASSERT_EQ(recorded[i], uint8_t(i * 3)) << i;
    EXPECT_EQ(totals.BlocksReceived, 1u);
    EXPECT_EQ(totals.Duplicate, 0u);
    EXPECT_EQ(totals.OutOfOrder, 0u);
    EXPECT_LE(totals.Lost, 1u); // at most the block under way as the B3 connection cleared
}

TEST_F(LiveData, HandlesAnsweredTwiceOrOutOfOrderAreCounted)
{
    setenv("VESSIK_SIM_DATA_FAST", "1", 1);
    const uint32_t ncci = Connect();
    const Bytes first = Expect(0x86, 0x82);
    Respond(first);
    const Bytes second = Expect(0x86, 0x82);
    Respond(first); // again
    Respond(second);
    Request(ncci, first.data(), 8, 0, 5);
    Request(ncci, first.data(), 8, 0, 6); // the same handle again before its confirmation came: fast mode confirmed it
    EXPECT_EQ(ClearB3(ncci), 2);
    const TTotals totals = TotalsOfTheEndedCall();
    EXPECT_EQ(totals.Duplicate, 1u);
    EXPECT_EQ(totals.BlocksReceived, 2u);
    EXPECT_GE(totals.BlocksSent, 3u);
}

} // namespace
