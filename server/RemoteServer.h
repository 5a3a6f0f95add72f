#pragma once
// The remote-CAPI server: listens on one TCP address and serves a loaded
// CAPI driver library to every connection, each with its own session.

#include "CapiDriverLibrary.h"
#include "RemoteSession.h"
#include "SessionLedger.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace remote {

// What one server allows; a server on a network needs every one of them.
struct TServerLimits {
    int MaxSessions = 64;
    int MaxSessionsPerPeer = 16; // sessions from one peer address
    int RegisterTimeoutMs = kRegisterTimeoutMs; // 0: none
    // How long accepting pauses when the system has no descriptor to give.
    int AcceptBackoffMs = 1000;
    size_t MaxBufferedData = kDefaultMaxBufferedData;
};

class TRemoteServer {
public:
    TRemoteServer(const TCapiEntryPoints& driver, TRemoteSession::TLog log, TServerLimits limits = {});
    ~TRemoteServer();
    TRemoteServer(const TRemoteServer&) = delete;
    TRemoteServer& operator=(const TRemoteServer&) = delete;

    // Binds and listens; an empty result, or the error text.
    std::string Listen(const std::string& address, uint16_t port);
    // The port actually bound (port 0 asks the system for one).
    uint16_t Port() const { return m_port; }
    // Accepts and serves until the stop descriptor becomes readable.
    void Run(int stopDescriptor);
    // For tests: how sessions start their threads, and how often accept was called.
    void SetThreadStarter(TRemoteSession::TThreadStarter starter) { m_startThread = std::move(starter); }
    uint64_t AcceptCalls() const { return m_acceptCalls.load(); }

private:
    void Accept();
    void ReapFinished();
    // Why a connection from the peer may not open a session; empty when it may.
    std::string Refusal(const std::string& peerAddress) const;

    const TCapiEntryPoints& m_driver;
    TRemoteSession::TLog m_log;
    const TServerLimits m_limits;
    std::shared_ptr<TSessionLedger> m_ledger;
    TRemoteSession::TThreadStarter m_startThread;
    std::atomic<uint64_t> m_acceptCalls{0};
    std::chrono::steady_clock::time_point m_acceptPausedUntil;
    int m_listener = -1;
    uint16_t m_port = 0;
    int m_nextNumber = 1;
    struct TEntry {
        std::string PeerAddress;
        std::unique_ptr<TRemoteSession> Session;
    };
    std::vector<TEntry> m_sessions;
};

// Splits "ADDR:PORT" (ADDR may be empty for the default); false when malformed.
bool ParseListenAddress(const std::string& text, std::string& address, uint16_t& port);
// True for addresses that only this host can reach.
bool IsLoopbackAddress(const std::string& address);

} // namespace remote
