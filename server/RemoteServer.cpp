/*
 * Accepts TCP connections on one IPv4 listener and gives each a session, within limits on the
 * total and per-peer session counts. Listen must come before Run. Run polls the stop descriptor
 * and the listener, joins finished sessions on each wake-up, and calls Accept when a connection
 * waits. All sessions share one ledger sized by the buffered-data limit. When accept fails for
 * lack of resources, accepting pauses for a backoff while the stop descriptor is still watched.
 */
#include "RemoteServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace remote {

namespace {

// A client that stops reading for this long is dropped rather than letting
// its messages pile up in the driver.
constexpr int kSendTimeoutSeconds = 10;

// Gives the dotted IPv4 text of the peer, which serves both in log lines and as the key for the
// per-peer count.
std::string PeerAddress(const sockaddr_in& peer)
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    return text;
}

// accept failed for want of a descriptor or memory: the connection waits in
// the backlog and the listener stays readable, so trying again at once spins.
bool OutOfResources(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

} // namespace

bool ParseListenAddress(const std::string& text, std::string& address, uint16_t& port)
{
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 >= text.size())
        return false;
    const std::string portText = text.substr(colon + 1);
    if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long value = std::stoul(portText);
    if (value > 0xFFFF)
        return false;
    address = text.substr(0, colon);
    port = uint16_t(value);
    in_addr parsed = {};
    return address.empty() || ::inet_pton(AF_INET, address.c_str(), &parsed) == 1;
}

bool IsLoopbackAddress(const std::string& address)
{
    in_addr parsed = {};
    if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1)
        return false;
    return (ntohl(parsed.s_addr) >> 24) == 127;
}

TRemoteServer::TRemoteServer(const TCapiEntryPoints& driver, TRemoteSession::TLog log, TServerLimits limits)
    : m_driver(driver), m_log(std::move(log)), m_limits(limits),
      m_ledger(std::make_shared<TSessionLedger>(limits.MaxBufferedData))
{
}

TRemoteServer::~TRemoteServer()
{
    for (auto& entry : m_sessions)
        entry.Session->Stop();
    m_sessions.clear(); // each joins its threads and releases its application
    if (m_listener >= 0)
        ::close(m_listener);
}

std::string TRemoteServer::Listen(const std::string& address, uint16_t port)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return std::strerror(errno);
    // SO_REUSEADDR lets the port be bound again at once after a restart, even while old
    // connections on it are still closing.
    const int yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1)
        return "not an IPv4 address: " + address;
    if (::bind(m_listener, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0
        || ::listen(m_listener, 16) != 0)
        return std::strerror(errno);
    socklen_t size = sizeof local;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&local), &size);
    m_port = ntohs(local.sin_port);
    return {};
}

void TRemoteServer::Run(int stopDescriptor)
{
    for (;;) {
        // Wake now and then to join sessions that have ended; while accepting
        // pauses, watch only the stop descriptor.
        int timeout = 1000;
        const auto now = std::chrono::steady_clock::now();
        const bool paused = now < m_acceptPausedUntil;
        // One millisecond is added so the poll does not wake just before the pause ends and then
        // loop with a zero timeout.
        if (paused)
            timeout = int(std::min<int64_t>(
                timeout, std::chrono::duration_cast<std::chrono::milliseconds>(m_acceptPausedUntil - now).count() + 1));
        pollfd descriptors[2] = {{stopDescriptor, POLLIN, 0}, {m_listener, POLLIN, 0}};
        // While paused, only the stop descriptor is polled, so a connection waiting in the backlog
        // cannot keep waking the loop.
        const int ready = ::poll(descriptors, paused ? 1 : 2, timeout);
        if (ready < 0 && errno != EINTR)
            return;
        // Any event on the stop descriptor ends Run, an error or hang-up as well as readability.
        if (descriptors[0].revents != 0)
            return;
        // This runs on every wake, a timeout included, so ended sessions are removed within about
        // a second.
        ReapFinished();
        if (!paused && (descriptors[1].revents & POLLIN))
            Accept();
    }
}

void TRemoteServer::Accept()
{
    sockaddr_in peer = {};
    socklen_t size = sizeof peer;
    ++m_acceptCalls;
    const int connection = ::accept4(m_listener, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
    if (connection < 0) {
        // Other accept failures return without a pause.
        if (OutOfResources(errno)) {
            m_log(std::string("cannot accept a connection: ") + std::strerror(errno) + "; accepting again in "
                  + std::to_string(m_limits.AcceptBackoffMs) + " ms");
            m_acceptPausedUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_limits.AcceptBackoffMs);
        }
        return;
    }
    const std::string address = PeerAddress(peer);
    const std::string peerName = address + ":" + std::to_string(ntohs(peer.sin_port));
    // The limits are checked against the sessions kept so far, including finished ones that have
    // not yet been reaped.
    if (const std::string refusal = Refusal(address); !refusal.empty()) {
        m_log("connection from " + peerName + " refused: " + refusal);
        ::close(connection);
        return;
    }
    const int yes = 1;
    ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    // A send that blocks longer than this fails, and the session treats a failed send as the
    // client gone.
    timeval timeout = {kSendTimeoutSeconds, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    std::unique_ptr<TRemoteSession> session;
    try {
        session = std::make_unique<TRemoteSession>(connection, m_driver, m_nextNumber++, peerName, m_log);
    } catch (const std::exception& error) {
        m_log("connection from " + peerName + " refused: " + error.what());
        ::close(connection);
        return;
    }
    session->SetRegisterTimeout(m_limits.RegisterTimeoutMs);
    session->SetLedger(m_ledger);
    if (m_startThread)
        session->SetThreadStarter(m_startThread);
    // A session whose thread could not start has closed its connection; it
    // is reaped with the finished ones.
    session->Start();
    m_sessions.push_back({address, std::move(session)});
}

std::string TRemoteServer::Refusal(const std::string& peerAddress) const
{
    // For example, with the default of 64, a new connection is refused while 64 entries remain.
    if (int(m_sessions.size()) >= m_limits.MaxSessions)
        return "the most sessions allowed are open (--max-sessions " + std::to_string(m_limits.MaxSessions) + ")";
    const auto fromPeer = std::count_if(m_sessions.begin(), m_sessions.end(),
                                        [&](const TEntry& entry) { return entry.PeerAddress == peerAddress; });
    if (int(fromPeer) >= m_limits.MaxSessionsPerPeer)
        return "the most sessions allowed from " + peerAddress + " are open (--max-per-peer "
            + std::to_string(m_limits.MaxSessionsPerPeer) + ")";
    return {};
}

void TRemoteServer::ReapFinished()
{
    // Erasing an entry destroys its session, which joins its threads, so this call blocks until
    // they end.
    std::erase_if(m_sessions, [](const TEntry& entry) { return entry.Session->Finished(); });
}

} // namespace remote
