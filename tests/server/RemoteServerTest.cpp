// The remote-CAPI server in this process on a loopback port: what it does
// when a thread or a descriptor cannot be had, and the limits on sessions.
// Every test waits for an outcome (a log line, an answer, a closed
// connection) under a generous guard, never for a time.

#include "CapiDriverLibrary.h"
#include "RemoteFraming.h"
#include "SimSteering.h"
// The server's own header, not the process fixture beside this file.
#include <RemoteServer.h>

#include <gtest/gtest.h>

#include <QString>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;
// Upper bound in milliseconds for each wait on an outcome: a poll for an answer or a close, or a
// wait for a log line. A passing test goes on as soon as the outcome arrives, so this value only
// limits how long a failing test can hang.
constexpr int kGuardMs = 20000;

// Runs a TRemoteServer over the simulated driver on a thread of its own. Each test calls Serve
// once, then judges the server by the answers it gives, the connections it closes and the lines it
// logs.
class RemoteServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uint32_t error = 0;
        ASSERT_EQ(driver.Load(QStringLiteral(VESSIK_SIM_LIBRARY), error), TCapiDriverLibrary::TLoadResult::Loaded);
        VsimReset();
        // Writing a byte to stopPipe[1] makes stopPipe[0] readable, and that is how TearDown ends
        // Run; the descriptor is handed to Run in Serve.
        ASSERT_EQ(::pipe2(stopPipe, O_CLOEXEC), 0);
    }
    void TearDown() override
    {
        // The runner is stopped and joined before server.reset(), because the runner thread still
        // calls into *server. If Serve never started the runner, joinable is false and nothing is
        // written to the pipe.
        if (runner.joinable()) {
            const char byte = 1;
            EXPECT_EQ(::write(stopPipe[1], &byte, 1), 1);
            runner.join();
        }
        for (int client : clients)
            ::close(client);
        server.reset();
        ::close(stopPipe[0]);
        ::close(stopPipe[1]);
        VsimReset();
    }
    void Serve(const remote::TServerLimits& limits, remote::TRemoteSession::TThreadStarter starter = {})
    {
        server = std::make_unique<remote::TRemoteServer>(
            driver.Entry(),
            [this](const std::string& line) {
                std::lock_guard<std::mutex> guard(logLock);
                log += line + "\n";
                logChanged.notify_all();
            },
            limits);
        if (starter)
            server->SetThreadStarter(std::move(starter));
        // Port 0 lets the system pick a free port, which ConnectNow reads back through Port(). An
        // empty string means Listen succeeded. A failed ASSERT leaves only Serve, so the runner is
        // not started.
        ASSERT_EQ(server->Listen("127.0.0.1", 0), "");
        runner = std::thread([this] { server->Run(stopPipe[0]); });
    }
    // A socket connected to the server from the given loopback address.
    int Connect(const char* from = "127.0.0.1", bool connect = true)
    {
        // Each socket is stored in clients, so TearDown closes it even when an expectation fails
        // halfway.
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_GE(client, 0);
        clients.push_back(client);
        sockaddr_in local = {};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        EXPECT_EQ(::bind(client, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0) << from;
        if (connect) {
            EXPECT_TRUE(ConnectNow(client));
        }
        return client;
    }
    bool ConnectNow(int client)
    {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(server->Port());
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        return ::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    // Asks for the CAPI version and waits for the answer: the session serves.
    static bool Served(int client)
    {
        const Bytes query = {0, 0, 0, 0, 0xFC, 0xFF, 3, 0, 0, 0, 0, 0};
        Bytes frame;
        remote::AppendFrame(frame, query.data(), query.size());
        if (::send(client, frame.data(), frame.size(), MSG_NOSIGNAL) != ssize_t(frame.size()))
            return false;
        remote::TFrameAssembler assembler;
        Bytes payload;
        // Reads until the assembler yields one whole payload, with every wait bounded by kGuardMs.
        // A timeout, an error or an end of stream counts as not served.
        while (!assembler.Next(payload)) {
            pollfd descriptor = {client, POLLIN, 0};
            if (::poll(&descriptor, 1, kGuardMs) <= 0)
                return false;
            uint8_t chunk[256];
            const ssize_t count = ::recv(client, chunk, sizeof chunk, 0);
            if (count <= 0)
                return false;
            assembler.Feed(chunk, size_t(count));
        }
        return payload.size() > 4 && payload[4] == 0xFD;
    }
    // The server closed the connection without a word.
    static bool Closed(int client)
    {
        pollfd descriptor = {client, POLLIN, 0};
        uint8_t byte = 0;
        // A close shows as readable with recv giving 0 (orderly end) or -1 (for example a reset).
        // Arriving data, or nothing within kGuardMs, counts as not closed.
        return ::poll(&descriptor, 1, kGuardMs) == 1 && ::recv(client, &byte, 1, 0) <= 0;
    }
    bool WaitForLog(const std::string& text)
    {
        std::unique_lock<std::mutex> guard(logLock);
        // The predicate is checked under logLock before the first wait, so a line logged before
        // this call is found at once.
        return logChanged.wait_for(guard, std::chrono::milliseconds(kGuardMs),
                                   [&] { return log.find(text) != std::string::npos; });
    }
    std::string Log()
    {
        std::lock_guard<std::mutex> guard(logLock);
        return log;
    }

    TCapiDriverLibrary driver;
    std::unique_ptr<remote::TRemoteServer> server;
    std::thread runner;
    int stopPipe[2] = {-1, -1};
    std::vector<int> clients;
    std::mutex logLock;
    std::condition_variable logChanged;
    std::string log;
};

// Counts calls to the test's thread starter across the whole process; the test sets it back to 0
// first.
std::atomic<int> g_threadsStarted{0};

TEST_F(RemoteServerTest, ThreadThatCannotStartRefusesOnlyThatConnection)
{
    g_threadsStarted = 0;
    // The first thread start throws, as the system does when it has no thread to give. Every later
    // start runs the body normally.
    Serve({}, [](std::function<void()> body) {
        if (++g_threadsStarted == 1)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "no thread");
        return std::thread(std::move(body));
    });
    const int refused = Connect();
    EXPECT_TRUE(Closed(refused));
    EXPECT_TRUE(WaitForLog("session 1 refused: cannot start its thread: no thread")) << Log();
    // The second connection gets the second start, which succeeds; it shows that one failure
    // refuses only its own connection.
    const int next = Connect();
    EXPECT_TRUE(Served(next)) << Log();
}

TEST_F(RemoteServerTest, SessionsAreLimitedInAllAndPerPeerAddress)
{
    remote::TServerLimits limits;
    limits.MaxSessions = 2;
    limits.MaxSessionsPerPeer = 1;
    Serve(limits);
    const int first = Connect("127.0.0.1");
    ASSERT_TRUE(Served(first));
    EXPECT_TRUE(Closed(Connect("127.0.0.1")));
    EXPECT_TRUE(WaitForLog("refused: the most sessions allowed from 127.0.0.1 are open (--max-per-peer 1)")) << Log();
    // A new peer address passes the per-peer check, which brings the total to 2, the limit.
    ASSERT_TRUE(Served(Connect("127.0.0.2")));
    // This is a third session in all against MaxSessions 2, so it is refused even though its peer
    // has none open.
    EXPECT_TRUE(Closed(Connect("127.0.0.3")));
    EXPECT_TRUE(WaitForLog("refused: the most sessions allowed are open (--max-sessions 2)")) << Log();
    EXPECT_TRUE(Served(first)) << "refusals leave the open sessions be";

    // A session that ends makes room.
    ::shutdown(first, SHUT_RDWR);
    ASSERT_TRUE(WaitForLog("session 1 ended"));
    bool served = false;
    // A refused attempt is closed and Served returns false, so the loop connects again, up to 100
    // times, until the freed slot is taken.
    for (int attempt = 0; attempt < 100 && !served; ++attempt)
        served = Served(Connect("127.0.0.1"));
    EXPECT_TRUE(served) << Log();
}

// Takes every descriptor the process may still open, then gives them back.
class TDescriptorsTaken {
public:
    // Lowers the soft descriptor limit just above the lowest free number, then dups until dup
    // fails, so every number below the limit is in use. Accept then fails for want of a
    // descriptor.
    TDescriptorsTaken()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        // dup returns the lowest free number. Closing it at once keeps the number only as a
        // yardstick.
        const int probe = ::dup(0);
        ::close(probe);
        rlimit lowered = m_saved;
        // For example, if probe is 9 the limit becomes 25, and the loop takes every free number up
        // to 24, so only a few dups are needed whatever the hard limit is.
        lowered.rlim_cur = rlim_t(probe + 16);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (int taken = ::dup(0); taken >= 0; taken = ::dup(0))
            m_taken.push_back(taken);
    }
    ~TDescriptorsTaken() { GiveBack(); }
    void GiveBack()
    {
        // Closes the taken descriptors first, then restores the saved limit. The destructor calls
        // this again after an explicit call; by then the vector is empty and the limit is only set
        // back once more.
        for (int taken : m_taken)
            ::close(taken);
        m_taken.clear();
        ::setrlimit(RLIMIT_NOFILE, &m_saved);
    }

private:
    rlimit m_saved = {};
    std::vector<int> m_taken;
};

// With no descriptor to accept with, the connection waits in the backlog and
// the listener stays readable: accept is tried again after a pause, not at
// once in a loop, and the open sessions are served meanwhile.
TEST_F(RemoteServerTest, AcceptWithoutDescriptorsPausesAndOpenSessionsAreServed)
{
    remote::TServerLimits limits;
    // A pause of ten minutes means a second attempt cannot come within the test, so any further
    // accept call would have to be a retry made too early.
    limits.AcceptBackoffMs = 600000;
    Serve(limits);
    const int open = Connect();
    ASSERT_TRUE(Served(open));
    // Counts accept calls so far: one, for the open session.
    ASSERT_EQ(server->AcceptCalls(), 1u);
    // The socket is made, and a descriptor spent on it, before they are all taken. Only the
    // connect happens after that.
    const int waiting = Connect("127.0.0.1", false);
    TDescriptorsTaken taken;
    // The kernel completes the connection into the listener's backlog even though the server
    // cannot accept it.
    ASSERT_TRUE(ConnectNow(waiting));
    ASSERT_TRUE(WaitForLog("cannot accept a connection: Too many open files; accepting again in 600000 ms")) << Log();
    // Fifty round trips on the open session while the listener stays readable. Each round passes
    // only if the server keeps serving instead of spinning on accept.
    for (int round = 0; round < 50; ++round)
        ASSERT_TRUE(Served(open)) << "round " << round;
    // Two calls: the one for the open session and the single one that failed. The pause kept any
    // more from being made.
    EXPECT_EQ(server->AcceptCalls(), 2u) << "accept was retried while it could not succeed";
}

TEST_F(RemoteServerTest, AcceptResumesAfterThePause)
{
    remote::TServerLimits limits;
    // A short pause, so the retry after the descriptors come back happens well within kGuardMs.
    limits.AcceptBackoffMs = 20;
    Serve(limits);
    const int waiting = Connect("127.0.0.1", false);
    TDescriptorsTaken taken;
    ASSERT_TRUE(ConnectNow(waiting));
    ASSERT_TRUE(WaitForLog("cannot accept a connection: Too many open files")) << Log();
    // With descriptors free again, the next attempt after the pause accepts the waiting
    // connection, and its query is answered.
    taken.GiveBack();
    EXPECT_TRUE(Served(waiting)) << Log();
}

} // namespace
