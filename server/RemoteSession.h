#pragma once
// One client connection of the remote-CAPI server: its own registration on
// the driver, a reader that relays what the client sends (control requests
// answered, messages put to the driver), and a pump that relays what the
// driver delivers for the application back to the client.

#include "CapiDriverLibrary.h"
#include "RemoteFraming.h"
#include "SessionLedger.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace remote {

// How long a client may stall in the middle of a message.
inline constexpr int kStallTimeoutMs = 10000;
// How long a connection may stay open without registering an application.
inline constexpr int kRegisterTimeoutMs = 30000;

class TRemoteSession {
public:
    using TLog = std::function<void(const std::string& line)>;
    // Starts a thread of the session; may throw std::system_error (as
    // std::thread does when the system has no thread to give).
    using TThreadStarter = std::function<std::thread(std::function<void()>)>;

    // Takes the connected socket; the driver must outlive the session.
    TRemoteSession(int socket, const TCapiEntryPoints& driver, int number, std::string peer, TLog log);
    ~TRemoteSession();
    TRemoteSession(const TRemoteSession&) = delete;
    TRemoteSession& operator=(const TRemoteSession&) = delete;

    // A client that stalls longer than this in the middle of a message is dropped.
    void SetStallTimeout(int milliseconds) { m_stallTimeoutMs = milliseconds; }
    // A connection that has not registered this long after it opened is
    // dropped; 0 waits for ever.
    void SetRegisterTimeout(int milliseconds) { m_registerTimeoutMs = milliseconds; }
    // Set before Start: shared with the server's other sessions (by default
    // the session has one of its own).
    void SetLedger(std::shared_ptr<TSessionLedger> ledger) { m_ledger = std::move(ledger); }
    void SetThreadStarter(TThreadStarter starter) { m_startThread = std::move(starter); }
    // Starts the reader; a session whose thread cannot start is refused
    // (the connection closed, Finished true) and false is returned.
    bool Start();
    // Ends the connection; the reader then releases the application.
    void Stop();
    bool Finished() const { return m_finished.load(); }

    // One payload from the client, as the reader handles it: false ends the
    // session (a malformed message). Public for tests and fuzzing.
    bool HandlePayload(const std::vector<uint8_t>& payload);
    // The application this session registered, 0 when none.
    uint32_t ApplId() const { return m_applId.load(); }
    // Ends the registration and the pump; the reader does this when it ends.
    void ReleaseApplication();

private:
    void ReadLoop();
    int PollTimeout(std::chrono::steady_clock::time_point stallStart, std::chrono::steady_clock::time_point opened,
                    bool& registerDue) const;
    void PumpLoop(uint32_t applId);
    void Forward(uint32_t applId, const uint8_t* message);
    bool Send(const std::vector<uint8_t>& payload);
    void Register(const std::vector<uint8_t>& request);
    void PutDataB3(std::vector<uint8_t>& message, const uint8_t* data, uint32_t count);
    uint16_t KeepBlock(uint32_t ncci, uint16_t handle, const uint8_t* data, uint32_t size, const uint8_t*& block);
    void DropBlock(uint32_t ncci, uint16_t handle);
    void DropAllBlocksLocked();
    std::string Name() const { return "session " + std::to_string(m_number); }

    int m_socket;
    const TCapiEntryPoints& m_driver;
    const int m_number;
    const std::string m_peer;
    TLog m_log;
    int m_stallTimeoutMs = kStallTimeoutMs;
    int m_registerTimeoutMs = kRegisterTimeoutMs;
    std::shared_ptr<TSessionLedger> m_ledger;
    TThreadStarter m_startThread;
    std::thread m_reader;
    std::thread m_pump;
    std::atomic<uint32_t> m_applId{0};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_broken{false};
    std::atomic<bool> m_foreignReported{false};
    bool m_registered = false; // read and written by the reader only
    std::mutex m_sendLock;
    TFrameAssembler m_assembler;
    std::vector<uint8_t> m_frame;
    // Data of DATA_B3_REQs in flight, by NCCI and data handle, until their
    // DATA_B3_CONF: the driver reads it from our memory until then.
    std::mutex m_blocksLock;
    // Held by the pump from fetching a message until it has been forwarded:
    // the driver's copy lives only until the application is released.
    std::mutex m_fetchLock;
    std::map<std::pair<uint32_t, uint16_t>, std::vector<uint8_t>> m_blocks;
    // The registration's own bounds on the blocks kept: connections times
    // blocks per connection, each at most the largest block it may send.
    size_t m_maxBlocks = 0;
    size_t m_maxBlockOctets = 0;
    size_t m_blockOctets = 0;
};

} // namespace remote
