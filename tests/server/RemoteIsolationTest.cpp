// Sessions of one server never reach each other's application, whatever the
// driver does: a driver that hands one application id out twice, or delivers
// a message for another application, is caught by the server. The simulated
// controller does neither, so these tests wrap it in one that does.

#include "CapiDriverLibrary.h"
#include "RemoteFraming.h"
#include "RemoteSession.h"
#include "SessionLedger.h"
#include "SimSteering.h"

#include <gtest/gtest.h>

#include <QString>

#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kRegister = {0x00, 0x00, 0x00, 0x00, 0xF2, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x00,
                         0x00, 0x00, 0x08, 0x02, 0x00, 0x07, 0x00, 0x00, 0x08, 0x02};

// The wrappers are plain functions, so they reach the simulator's real entry points through this
// global.
TCapiEntryPoints g_sim;
// Zero turns each fault off; they are atomic because the test sets them while a session may call
// the wrappers at the same time.
std::atomic<uint32_t> g_reusedId{0};      // CAPI_REGISTER hands this out again
std::atomic<uint32_t> g_foreignApplId{0}; // CAPI_GET_MESSAGE labels messages so

// While g_reusedId is set, the wrapper reports success with that id and registers nothing in the
// simulator, so its application count stays unchanged.
uint32_t FaultyRegister(uint32_t bufferSize, uint32_t connections, uint32_t blocks, uint32_t blockSize, uint32_t* applId)
{
    if (const uint32_t reused = g_reusedId.load()) {
        *applId = reused;
        return 0;
    }
    return g_sim.CAPI_REGISTER(bufferSize, connections, blocks, blockSize, applId);
}

// On success with a foreign id set, octets 2 and 3 of the fetched message are overwritten with the
// id, low octet first, so the message looks addressed to another application.
uint32_t FaultyGetMessage(uint32_t applId, void** message)
{
    const uint32_t result = g_sim.CAPI_GET_MESSAGE(applId, message);
    if (const uint32_t foreign = g_foreignApplId.load(); result == 0 && foreign != 0) {
        auto* bytes = static_cast<uint8_t*>(*message);
        bytes[2] = uint8_t(foreign);
        bytes[3] = uint8_t(foreign >> 8);
    }
    return result;
}

// The test's end of a socket pair; Session serves the other end.
struct TClient {
    int Socket = -1;
    std::unique_ptr<remote::TRemoteSession> Session;
    remote::TFrameAssembler Assembler;

    // The payload is wrapped by AppendFrame; MSG_NOSIGNAL keeps a closed peer from raising
    // SIGPIPE, and the ASSERT returns from this function on a short send.
    void Send(const Bytes& payload)
    {
        Bytes frame;
        remote::AppendFrame(frame, payload.data(), payload.size());
        ASSERT_EQ(::send(Socket, frame.data(), frame.size(), MSG_NOSIGNAL), ssize_t(frame.size()));
    }
    // Assembler keeps unread bytes between calls, so a chunk holding several frames yields them on
    // later calls; 10 s of silence, a close or an error gives an empty payload.
    Bytes Receive()
    {
        Bytes payload;
        while (!Assembler.Next(payload)) {
            pollfd descriptor = {Socket, POLLIN, 0};
            if (::poll(&descriptor, 1, 10000) <= 0)
                return {};
            uint8_t chunk[4096];
            const ssize_t count = ::recv(Socket, chunk, sizeof chunk, 0);
            if (count <= 0)
                return {};
            Assembler.Feed(chunk, size_t(count));
        }
        return payload;
    }
    int RegisterInfo()
    {
        Send(kRegister);
        const Bytes confirmation = Receive();
        // Only a 10-octet reply counts: octets 8 and 9 form the value low first, e.g. 08 10 gives
        // 0x1008; any other size gives -1.
        return confirmation.size() == 10 ? confirmation[8] | confirmation[9] << 8 : -1;
    }
};

class RemoteIsolationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uint32_t error = 0;
        ASSERT_EQ(library.Load(QStringLiteral(VESSIK_SIM_LIBRARY), error), TCapiDriverLibrary::TLoadResult::Loaded);
        g_sim = library.Entry();
        // The table is copied whole and then two entries swapped, so sessions go through the
        // faulty wrappers and reach the simulator directly for everything else.
        driver = g_sim;
        driver.CAPI_REGISTER = FaultyRegister;
        driver.CAPI_GET_MESSAGE = FaultyGetMessage;
        // The globals outlive each test, so they are cleared here.
        g_reusedId = 0;
        g_foreignApplId = 0;
        // Reset both here and in TearDown, so each test starts and ends with a fresh simulator.
        VsimReset();
    }
    void TearDown() override
    {
        for (TClient& client : clients) {
            // Each session is destroyed before the test's end of its pair is closed.
            client.Session.reset();
            ::close(client.Socket);
        }
        VsimReset();
    }
    TClient& Connect(int number)
    {
        int pair[2] = {-1, -1};
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        // A list, so references handed out by Connect stay valid as further clients are added.
        TClient& client = clients.emplace_back();
        client.Socket = pair[0];
        // The log callback takes a lock because Log() may read the text while a session is writing
        // to it.
        client.Session = std::make_unique<remote::TRemoteSession>(pair[1], driver, number, "test",
                                                                  [this](const std::string& line) {
                                                                      std::lock_guard<std::mutex> guard(logLock);
                                                                      log += line + "\n";
                                                                  });
        client.Session->SetLedger(ledger);
        client.Session->Start();
        return client;
    }
    std::string Log()
    {
        std::lock_guard<std::mutex> guard(logLock);
        return log;
    }

    TCapiDriverLibrary library;
    TCapiEntryPoints driver;
    // One ledger shared by every session; through it session 2 finds that session 1 holds the id.
    std::shared_ptr<remote::TSessionLedger> ledger = std::make_shared<remote::TSessionLedger>();
    std::list<TClient> clients;
    std::mutex logLock;
    std::string log;
};

TEST_F(RemoteIsolationTest, ApplicationIdHandedOutTwiceIsRefusedAndNotReleased)
{
    TClient& first = Connect(1);
    ASSERT_EQ(first.RegisterInfo(), 0);
    const uint32_t applId = first.Session->ApplId();
    ASSERT_NE(applId, 0u);

    // From here, the next registration is handed the first session's id again.
    g_reusedId = applId;
    TClient& second = Connect(2);
    // The second registration must be refused with 0x1008 and leave the session without an
    // application.
    EXPECT_EQ(second.RegisterInfo(), 0x1008);
    EXPECT_EQ(second.Session->ApplId(), 0u);
    EXPECT_NE(Log().find("session 2: the driver handed out application " + std::to_string(applId)
                         + ", which session 1 holds; registration refused"),
              std::string::npos)
        << Log();
    // Ending the second session must not release the id, so the simulator still counts one
    // application.
    second.Session.reset();
    EXPECT_EQ(VsimApplicationCount(), 1u) << "the second session's end did not release the first's application";

    // The first client still gets its messages.
    const Bytes indication = {12, 0, 0, 0, 0x08, 0x82, 1, 0, 1, 1, 0, 0};
    ASSERT_EQ(VsimInject(applId, indication.data(), uint32_t(indication.size())), 0u);
    const Bytes got = first.Receive();
    ASSERT_EQ(got.size(), 12u);
    EXPECT_EQ(got[4], 0x08);
}

TEST_F(RemoteIsolationTest, MessageLabelledForAnotherApplicationIsNotForwarded)
{
    TClient& client = Connect(1);
    ASSERT_EQ(client.RegisterInfo(), 0);
    const uint32_t applId = client.Session->ApplId();
    const Bytes foreign = {12, 0, 0, 0, 0x08, 0x82, 1, 0, 1, 1, 0, 0};
    // Every message fetched from now on is labelled for applId + 1.
    g_foreignApplId = applId + 1;
    ASSERT_EQ(VsimInject(applId, foreign.data(), uint32_t(foreign.size())), 0u);
    // The pump has fetched it once the card's queue is empty; the next one is the client's own.
    for (int i = 0; i < 1000 && VsimQueuedCount(applId) > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(VsimQueuedCount(applId), 0u);
    // Waits until the drop is logged, so the fault is only turned off once the foreign message has
    // been handled; turned off sooner, it would also have to be proven that the foreign message
    // was never relabelled back.
    for (int i = 0; i < 1000 && Log().find("dropped") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    g_foreignApplId = 0;
    const Bytes own = {12, 0, 0, 0, 0x02, 0x82, 2, 0, 1, 1, 0, 0};
    ASSERT_EQ(VsimInject(applId, own.data(), uint32_t(own.size())), 0u);
    const Bytes got = client.Receive();
    ASSERT_EQ(got.size(), 12u);
    EXPECT_EQ(got[4], 0x02) << "the first message forwarded is the client's own";
    // The client's own message keeps its label: octets 2 and 3, low first, equal applId.
    EXPECT_EQ(got[2] | got[3] << 8, int(applId));
    EXPECT_NE(Log().find("session 1: the driver delivered a message for application " + std::to_string(applId + 1)
                         + " to application " + std::to_string(applId) + "; dropped"),
              std::string::npos)
        << Log();
}

} // namespace
