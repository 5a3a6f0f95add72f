// One remote-CAPI session on the simulated controller, driven through a
// socket pair: registration, messages both ways, B3 data inline on the
// stream and behind the 64-bit pointer towards the driver, and the ways a
// session ends.

#include "CapiDriverLibrary.h"
#include "RemoteFraming.h"
#include "RemoteSession.h"
#include "SimSteering.h"

#include <gtest/gtest.h>

#include <QString>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <system_error>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

// The registration payload this file sends, compared against as is; the figures the test checks on
// the driver side are 2, 7 and 2048.
const Bytes kRegister = {0x00, 0x00, 0x00, 0x00, 0xF2, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x00,
                         0x00, 0x00, 0x08, 0x02, 0x00, 0x07, 0x00, 0x00, 0x08, 0x02};

// Connects one TRemoteSession to the test through a Unix socket pair: the test writes frames on
// client, and the session serves the other end against the simulated driver, whose counters the
// tests check.
class RemoteSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uint32_t error = 0;
        ASSERT_EQ(driver.Load(QStringLiteral(VESSIK_SIM_LIBRARY), error), TCapiDriverLibrary::TLoadResult::Loaded);
        VsimReset();
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        client = pair[0];
        // The session gets pair[1], session number 1 and the name "test"; the test keeps pair[0].
        session = std::make_unique<remote::TRemoteSession>(pair[1], driver.Entry(), 1, "test",
                                                           [this](const std::string& line) {
                                                               // Session threads may log while LastLog or AllLog
                                                               // read, so every access holds logLock.
                                                               std::lock_guard<std::mutex> guard(logLock);
                                                               log.push_back(line);
                                                           });
    }
    void TearDown() override
    {
        // The session is destroyed before the client end is closed. A test that already closed it
        // has set client to -1.
        session.reset();
        if (client >= 0)
            ::close(client);
        VsimReset();
    }

    void Send(const Bytes& payload)
    {
        Bytes frame;
        remote::AppendFrame(frame, payload.data(), payload.size());
        ASSERT_EQ(::send(client, frame.data(), frame.size(), MSG_NOSIGNAL), ssize_t(frame.size()));
    }
    // The next payload from the server, or empty after the time-out.
    Bytes Receive(int timeoutMs = 5000)
    {
        Bytes payload;
        // The assembler is a member, so bytes of a later frame that came in the same recv are kept
        // for the next call, not lost. If the wait times out or the stream ends, an empty payload
        // is returned; tests then fail on its size or contents.
        while (!assembler.Next(payload)) {
            pollfd descriptor = {client, POLLIN, 0};
            if (::poll(&descriptor, 1, timeoutMs) <= 0)
                return {};
            uint8_t chunk[4096];
            const ssize_t count = ::recv(client, chunk, sizeof chunk, 0);
            if (count <= 0)
                return {};
            assembler.Feed(chunk, size_t(count));
        }
        return payload;
    }
    uint32_t Register()
    {
        Send(kRegister);
        const Bytes confirmation = Receive();
        // The exact answer expected to kRegister. The ApplID itself is read from the session, not
        // from this answer.
        EXPECT_EQ(confirmation, (Bytes{0, 0, 0, 0, 0xF3, 0xFF, 0x01, 0x00, 0x00, 0x00}));
        return session->ApplId();
    }
    bool WaitFinished()
    {
        // Polls every 10 ms for up to 500 rounds, about 5 s, and returns the final state.
        for (int i = 0; i < 500 && !session->Finished(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return session->Finished();
    }
    std::string LastLog()
    {
        std::lock_guard<std::mutex> guard(logLock);
        return log.empty() ? std::string() : log.back();
    }
    std::string AllLog()
    {
        std::lock_guard<std::mutex> guard(logLock);
        std::string all;
        for (const std::string& line : log)
            all += line + "\n";
        return all;
    }
    static uint32_t WaitForPuts(uint32_t count)
    {
        // Up to 1000 rounds of 5 ms, about 5 s. It returns the count reached, so a caller
        // comparing with count also fails on too few puts.
        for (int i = 0; i < 1000 && VsimPutCount() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return VsimPutCount();
    }
    // A DATA_B3_REQ on NCCI 0x00010101 with its data inline.
    static Bytes DataB3Request(uint16_t handle, size_t size)
    {
        // A 22-byte header; the data length goes in bytes 16-17 and the handle in 18-19, low byte
        // first. For example, size 4000 gives 0xA0, 0x0F. The data follows, filled with 0x55.
        Bytes request = {22, 0, 0x63, 0, 0x86, 0x80, 4, 0, 1, 1, 1, 0, 0, 0, 0, 0,
                         uint8_t(size), uint8_t(size >> 8), uint8_t(handle), uint8_t(handle >> 8), 0, 0};
        request.resize(22 + size, 0x55);
        return request;
    }
    static int Info(const Bytes& confirmation)
    {
        // Reads bytes 14-15, low byte first, from a 16-byte confirmation; any other size gives -1,
        // which never equals a real value.
        return confirmation.size() == 16 ? confirmation[14] | confirmation[15] << 8 : -1;
    }

    TCapiDriverLibrary driver;
    std::unique_ptr<remote::TRemoteSession> session;
    int client = -1;
    remote::TFrameAssembler assembler;
    std::mutex logLock;
    std::vector<std::string> log;
};

TEST_F(RemoteSessionTest, RegistersAndRelaysMessagesBothWays)
{
    session->Start();
    const uint32_t applId = Register();
    ASSERT_NE(applId, 0u);
    EXPECT_EQ(VsimApplicationCount(), 1u);
    uint32_t sizes[4] = {};
    VsimRegisterParameters(&sizes[0], &sizes[1], &sizes[2], &sizes[3]);
    // sizes[0] is written but not checked here.
    EXPECT_EQ(sizes[1], 2u);
    EXPECT_EQ(sizes[2], 7u);
    EXPECT_EQ(sizes[3], 2048u);

    // A LISTEN_REQ with the client's own ApplID reaches the driver with the session's.
    Send({26, 0, 0x63, 0, 0x05, 0x80, 3, 0, 1, 0, 0, 0, 0xFF, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    for (int i = 0; i < 200 && VsimPutCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(VsimPutCount(), 1u);
    uint8_t put[64] = {};
    ASSERT_EQ(VsimGetPut(0, put, sizeof put), 26u);
    // Bytes 2-3 of the message the driver received carry the session's ApplID, whatever the client
    // put there.
    EXPECT_EQ(put[2] | put[3] << 8, int(applId));
    EXPECT_EQ(VsimViolationCount(), 0u);

    // An indication for the application travels as it stands.
    const Bytes indication = {14, 0, 0, 0, 0x02, 0x82, 5, 0, 1, 1, 0, 0, 0x10, 0};
    ASSERT_EQ(VsimInject(applId, indication.data(), uint32_t(indication.size())), 0u);
    Bytes expected = indication;
    // Only byte 2 of the expected copy is set, so this works while applId fits in one byte.
    expected[2] = uint8_t(applId);
    EXPECT_EQ(Receive(), expected);
}

TEST_F(RemoteSessionTest, AnswersQueriesWithoutRegistering)
{
    session->Start();
    VsimSetManufacturer("Remote Sim");
    Send({0, 0, 0, 0, 0xFA, 0xFF, 2, 0, 0, 0, 0, 0});
    const Bytes answer = Receive();
    // The manufacturer name starts at byte 9 and ends with a nul, which EXPECT_STREQ relies on.
    ASSERT_EQ(answer.size(), 73u);
    EXPECT_EQ(answer[4], 0xFB);
    EXPECT_STREQ(reinterpret_cast<const char*>(&answer[9]), "Remote Sim");
    EXPECT_EQ(session->ApplId(), 0u);
    // An ordinary message with nothing registered is dropped, not put.
    Send({12, 0, 1, 0, 0x05, 0x80, 3, 0, 1, 0, 0, 0});
    // The answer to this query comes after the session has read the message before it, so the put
    // count checked below is already settled.
    Send({0, 0, 0, 0, 0xFC, 0xFF, 3, 0, 0, 0, 0, 0});
    EXPECT_EQ(Receive()[4], 0xFD);
    EXPECT_EQ(VsimPutCount(), 0u);
}

TEST_F(RemoteSessionTest, SecondRegistrationOnOneConnectionIsRefused)
{
    session->Start();
    ASSERT_NE(Register(), 0u);
    Send(kRegister);
    const Bytes refused = Receive();
    ASSERT_EQ(refused.size(), 10u);
    // The refusal's info in bytes 8-9, low byte first; the driver still counts a single
    // application.
    EXPECT_EQ(refused[8] | refused[9] << 8, 0x1001);
    EXPECT_EQ(VsimApplicationCount(), 1u);
}

TEST_F(RemoteSessionTest, DataB3IndicationCarriesItsDataInline)
{
    session->Start();
    const uint32_t applId = Register();
    uint8_t data[5] = {0x11, 0x22, 0x33, 0x44, 0x55};
    Bytes indication = {30, 0, 0, 0, 0x86, 0x82, 9, 0, 1, 1, 1, 0, 0, 0, 0, 0, 5, 0, 4, 0, 0, 0};
    // The 64-bit pointer at bytes 22-29 points at this local array. The session copies those 5
    // octets inline after a 22-byte header with length 22, as in expected.
    const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(data));
    indication.resize(30);
    std::memcpy(&indication[22], &address, 8);
    ASSERT_EQ(VsimInject(applId, indication.data(), 30), 0u);
    const Bytes got = Receive();
    Bytes expected = {22, 0, uint8_t(applId), 0, 0x86, 0x82, 9, 0, 1, 1, 1, 0, 0, 0, 0, 0, 5, 0, 4, 0, 0, 0,
                      0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(got, expected);

    // The 32-bit form names no memory of this host: no data, length 0.
    Bytes shortForm(indication.begin(), indication.begin() + 22);
    shortForm[0] = 22;
    // The driver's 22-byte form has no 64-bit field. The test expects the data length at byte 16
    // to become 0 and no data to follow.
    shortForm[12] = 0x78;
    ASSERT_EQ(VsimInject(applId, shortForm.data(), 22), 0u);
    expected.resize(22);
    expected[16] = 0;
    EXPECT_EQ(Receive(), expected);
}

TEST_F(RemoteSessionTest, DataB3RequestReachesTheDriverBehindThe64BitPointerUntilConfirmed)
{
    session->Start();
    const uint32_t applId = Register();
    Bytes request = {22, 0, 0x63, 0, 0x86, 0x80, 4, 0, 1, 1, 1, 0, 0xEE, 0xEE, 0xEE, 0xEE, 3, 0, 7, 0, 0, 0};
    request.insert(request.end(), {0xA1, 0xB2, 0xC3});
    Send(request);
    for (int i = 0; i < 200 && VsimPutCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    uint8_t put[64] = {};
    // The 22-byte request plus 3 inline octets comes to the driver as 30 bytes: the header with
    // the 32-bit field zeroed, length 3 and handle 7, and a 64-bit pointer at 22. The block it
    // points to is still live, because the session keeps it until it is confirmed.
    ASSERT_EQ(VsimGetPut(0, put, sizeof put), 30u);
    EXPECT_EQ(put[0], 30);
    EXPECT_EQ(put[2] | put[3] << 8, int(applId));
    EXPECT_EQ(put[12] | put[13] | put[14] | put[15], 0) << "the 32-bit data field is 0";
    EXPECT_EQ(put[16], 3);
    EXPECT_EQ(put[18], 7);
    uint64_t address = 0;
    std::memcpy(&address, &put[22], 8);
    ASSERT_NE(address, 0u);
    const auto* block = reinterpret_cast<const uint8_t*>(uintptr_t(address));
    EXPECT_EQ(Bytes(block, block + 3), (Bytes{0xA1, 0xB2, 0xC3}));

    // The confirmation goes on to the client.
    const Bytes confirmation = {16, 0, 0, 0, 0x86, 0x81, 4, 0, 1, 1, 1, 0, 7, 0, 0, 0};
    // Handle 7 is at bytes 12-13. Once the confirmation passes on, the session may let the block
    // go.
    ASSERT_EQ(VsimInject(applId, confirmation.data(), 16), 0u);
    EXPECT_EQ(Receive()[5], 0x81);
}

// The driver reads a block until it confirms it: the server never frees one
// early. A handle still in flight is refused, and so is a block the driver
// did not take, whose handle is then free again.
TEST_F(RemoteSessionTest, DataB3RequestsTheDriverCannotTakeAreConfirmedWithTheirInfo)
{
    session->Start();
    Register();
    // Every request carries one octet of data, 0x55; only the handle changes.
    const auto request = [](uint8_t handle) {
        return Bytes{22, 0, 0x63, 0, 0x86, 0x80, 4, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0, handle, 0, 0, 0, 0x55};
    };
    const auto info = [](const Bytes& m) { return m.size() == 16 ? m[14] | m[15] << 8 : -1; };
    const auto waitForPuts = [](uint32_t count) {
        for (int i = 0; i < 200 && VsimPutCount() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return VsimPutCount();
    };

    Send(request(7));
    ASSERT_EQ(waitForPuts(1), 1u);
    // Handle 7 is still unconfirmed, so the session answers at once with a confirmation whose info
    // is 0x2007 and puts nothing more.
    Send(request(7));
    Bytes confirmation = Receive();
    ASSERT_EQ(confirmation.size(), 16u);
    EXPECT_EQ(confirmation[4], 0x86);
    EXPECT_EQ(confirmation[5], 0x81);
    EXPECT_EQ(confirmation[12], 7);
    EXPECT_EQ(info(confirmation), 0x2007) << "handle 7 is still in flight";
    EXPECT_EQ(VsimPutCount(), 1u);

    // The next put returns 0x2002. The session passes that back as the info of the confirmation
    // and does not hold the block.
    VsimSetResult(VsimPutMessage, 0x2002);
    Send(request(8));
    EXPECT_EQ(info(Receive()), 0x2002);
    VsimSetResult(VsimPutMessage, 0);
    // Handle 8 is used again: after the refused put it is no longer in flight, so this time it
    // reaches the driver.
    Send(request(8));
    EXPECT_EQ(waitForPuts(2), 2u) << "the refused block's handle is free again"; // a refused put is not logged
}

TEST_F(RemoteSessionTest, ClientClosingReleasesTheApplication)
{
    session->Start();
    const uint32_t applId = Register();
    ASSERT_NE(applId, 0u);
    // Messages still streaming to the client when it goes: the release must
    // wait until the message being forwarded is done with (under
    // AddressSanitizer, a release in between reads freed memory).
    const Bytes indication = {12, 0, 0, 0, 0x08, 0x82, 1, 0, 1, 1, 0, 0};
    // Two hundred indications queued for the client, so the session is likely still forwarding
    // when the socket closes.
    for (int i = 0; i < 200; ++i)
        VsimInject(applId, indication.data(), uint32_t(indication.size()));
    ::close(client);
    // Marks the descriptor as closed so TearDown does not close it a second time.
    client = -1;
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(VsimApplicationCount(), 0u);
    // Which thread notices first names the reason: the reader (closed) or the
    // pump (stopped reading); either way the application is released.
    EXPECT_NE(LastLog().find(", application " + std::to_string(applId) + " released"), std::string::npos)
        << LastLog();
}

TEST_F(RemoteSessionTest, MalformedFramingEndsTheSession)
{
    session->Start();
    ASSERT_NE(Register(), 0u);
    const uint8_t tooShort[] = {0x00, 0x05, 1, 2, 3};
    // Sent raw, without AppendFrame, so the session sees framing it cannot accept.
    ASSERT_EQ(::send(client, tooShort, sizeof tooShort, MSG_NOSIGNAL), 5);
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(VsimApplicationCount(), 0u);
    EXPECT_NE(LastLog().find("malformed framing"), std::string::npos) << LastLog();
}

TEST_F(RemoteSessionTest, MessageLongerThanItsFrameEndsTheSession)
{
    session->Start();
    ASSERT_NE(Register(), 0u);
    // The length in byte 0 says 40, but the frame carries only 12 bytes; the session ends and the
    // message is never put.
    Send({40, 0, 1, 0, 0x05, 0x80, 3, 0, 1, 0, 0, 0});
    ASSERT_TRUE(WaitFinished());
    EXPECT_NE(LastLog().find("malformed message"), std::string::npos) << LastLog();
    EXPECT_EQ(VsimPutCount(), 0u);
}

TEST_F(RemoteSessionTest, StallInTheMiddleOfAMessageEndsTheSession)
{
    // A partial message must be completed within 200 ms.
    session->SetStallTimeout(200);
    session->Start();
    ASSERT_NE(Register(), 0u);
    // Raw bytes that start a frame but do not finish it, and then nothing more, so the stall
    // time-out runs out.
    const uint8_t half[] = {0x00, 0x0E, 12, 0, 1};
    ASSERT_EQ(::send(client, half, sizeof half, MSG_NOSIGNAL), 5);
    ASSERT_TRUE(WaitFinished());
    EXPECT_NE(LastLog().find("stalled"), std::string::npos) << LastLog();
    EXPECT_EQ(VsimApplicationCount(), 0u);
}

TEST_F(RemoteSessionTest, IdleClientIsNotAStall)
{
    session->SetStallTimeout(100);
    session->Start();
    ASSERT_NE(Register(), 0u);
    // Four times the stall time-out passes with no bytes at all. The session stays open, since
    // only a message begun and left unfinished counts as a stall.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_FALSE(session->Finished());
}

// A thread the system cannot give refuses what needed it, nothing more.
std::atomic<int> g_threadsStarted{0};
// Which start StartOrFail fails, counting from 1; g_threadsStarted counts the calls made so far.
std::atomic<int> g_failingThread{0};

std::thread StartOrFail(std::function<void()> body)
{
    // Throws on the g_failingThread-th call only. Every call before and after it starts the thread
    // normally.
    if (++g_threadsStarted == g_failingThread.load())
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "no thread");
    return std::thread(std::move(body));
}

TEST_F(RemoteSessionTest, ReaderThatCannotStartRefusesTheSession)
{
    g_threadsStarted = 0;
    // The first start fails: the session's reader, which Start launches.
    g_failingThread = 1;
    session->SetThreadStarter(StartOrFail);
    EXPECT_FALSE(session->Start());
    EXPECT_TRUE(session->Finished());
    // Nothing arrives and the stream ends, so Receive returns empty because the connection is
    // closed.
    EXPECT_TRUE(Receive().empty()) << "the connection is closed";
    EXPECT_NE(LastLog().find("session 1 refused: cannot start its thread: no thread"), std::string::npos)
        << LastLog();
}

TEST_F(RemoteSessionTest, PumpThatCannotStartRefusesOnlyTheRegistration)
{
    g_threadsStarted = 0;
    // The first start (the reader) succeeds and the second fails; the test names it the pump,
    // started by the registration.
    g_failingThread = 2;
    session->SetThreadStarter(StartOrFail);
    ASSERT_TRUE(session->Start());
    Send(kRegister);
    const Bytes refused = Receive();
    ASSERT_EQ(refused.size(), 10u);
    // The refusal's info in bytes 8-9, low byte first, is 0x1008, and no ApplID is kept.
    EXPECT_EQ(refused[8] | refused[9] << 8, 0x1008);
    EXPECT_EQ(session->ApplId(), 0u);
    EXPECT_EQ(VsimApplicationCount(), 0u) << "the registration is released";
    const std::string line = AllLog();
    EXPECT_NE(line.find("session 1: cannot start a thread for application 1: no thread"), std::string::npos) << line;
    EXPECT_NE(line.find("; registration refused"), std::string::npos) << line;
    // The session carries on, and registers when a thread can be had.
    ASSERT_NE(Register(), 0u);
    EXPECT_FALSE(session->Finished());
}

// The registration says how many blocks a client keeps unconfirmed: its
// connections times blocks per connection, each at most its largest block.
TEST_F(RemoteSessionTest, DataB3BlocksKeptAreBoundedByTheRegistration)
{
    session->Start();
    const uint32_t applId = Register(); // 2 connections, 7 blocks, 2048 octets
    // The registration allows 2 connections × 7 blocks = 14 blocks. Handles 0 to 13, one octet
    // each, fill that exactly.
    for (uint16_t handle = 0; handle < 14; ++handle)
        Send(DataB3Request(handle, 1));
    ASSERT_EQ(WaitForPuts(14), 14u);
    // The 15th block goes over 14, so it is confirmed with 0x1103 and not put.
    Send(DataB3Request(14, 1));
    EXPECT_EQ(Info(Receive()), 0x1103) << "a busy queue";
    EXPECT_EQ(VsimPutCount(), 14u);

    // A confirmation makes room for one more.
    const Bytes confirmation = {16, 0, 0, 0, 0x86, 0x81, 4, 0, 1, 1, 1, 0, 0, 0, 0, 0};
    ASSERT_EQ(VsimInject(applId, confirmation.data(), 16), 0u);
    EXPECT_EQ(Receive()[5], 0x81);
    Send(DataB3Request(14, 1));
    EXPECT_EQ(WaitForPuts(15), 15u);
}

TEST_F(RemoteSessionTest, DataB3OctetsKeptAreBoundedByBlocksTimesTheLargestBlock)
{
    session->Start();
    Register(); // 14 blocks of 2048 octets: 28 672
    // 14 blocks × 2048 octets = 28 672 octets in all. Seven blocks of 4000 hold 28 000, within
    // both the block and the octet bound.
    for (uint16_t handle = 0; handle < 7; ++handle)
        Send(DataB3Request(handle, 4000));
    ASSERT_EQ(WaitForPuts(7), 7u);
    // 28 000 + 4000 = 32 000 goes over 28 672, so this is refused, even though only 8 of 14 blocks
    // would be held.
    Send(DataB3Request(7, 4000));
    EXPECT_EQ(Info(Receive()), 0x1103);
    // 28 000 + 672 = 28 672, exactly at the bound, and it is taken.
    Send(DataB3Request(8, 672));
    EXPECT_EQ(WaitForPuts(8), 8u) << "what still fits is taken";
}

TEST_F(RemoteSessionTest, DataB3DataKeptByAllSessionsIsBoundedAndReturnedOnRelease)
{
    // A ledger shared by sessions that bounds the data held by all of them at 100 octets; this
    // session is the only one on it.
    auto ledger = std::make_shared<remote::TSessionLedger>(100);
    session->SetLedger(ledger);
    session->Start();
    const uint32_t applId = Register();
    Send(DataB3Request(1, 60));
    ASSERT_EQ(WaitForPuts(1), 1u);
    EXPECT_EQ(ledger->BufferedData(), 60u);
    // 60 + 60 = 120 is over 100, so this is refused. Then 60 + 40 = 100 fits exactly.
    Send(DataB3Request(2, 60));
    EXPECT_EQ(Info(Receive()), 0x1103);
    Send(DataB3Request(3, 40));
    ASSERT_EQ(WaitForPuts(2), 2u);
    EXPECT_EQ(ledger->BufferedData(), 100u);
    // Confirms handle 1, freeing its 60 octets: 100 − 60 leaves 40.
    const Bytes confirmation = {16, 0, 0, 0, 0x86, 0x81, 4, 0, 1, 1, 1, 0, 1, 0, 0, 0};
    ASSERT_EQ(VsimInject(applId, confirmation.data(), 16), 0u);
    EXPECT_EQ(Receive()[5], 0x81);
    EXPECT_EQ(ledger->BufferedData(), 40u);
    session->ReleaseApplication();
    EXPECT_EQ(ledger->BufferedData(), 0u) << "a released application's blocks are let go";
}

TEST_F(RemoteSessionTest, ConnectionThatNeverRegistersIsClosed)
{
    // A client that has not registered within 250 ms is closed; the log expected below states it
    // as 0.25 s.
    session->SetRegisterTimeout(250);
    session->Start();
    // Queries are no registration.
    Send({0, 0, 0, 0, 0xFC, 0xFF, 3, 0, 0, 0, 0, 0});
    EXPECT_EQ(Receive()[4], 0xFD);
    ASSERT_TRUE(WaitFinished());
    EXPECT_NE(LastLog().find("session 1 ended: the client did not register within 0.25 s"), std::string::npos)
        << LastLog();
}

TEST_F(RemoteSessionTest, RegisteredClientIsNotTimedOut)
{
    session->SetRegisterTimeout(100);
    session->Start();
    ASSERT_NE(Register(), 0u);
    // Four times the register time-out passes after registering, and the session stays open.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_FALSE(session->Finished());
}

} // namespace
