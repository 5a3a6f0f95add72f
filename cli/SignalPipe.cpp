/*
 * Turns signals into event-loop work. Install creates a nonblocking socket pair and points each
 * watched signal's handler at its write end. A socket notifier on the read end drains the pending
 * bytes and runs the callback on the main thread. The destructor restores the earlier actions and
 * then closes both ends.
 */
#include "SignalPipe.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The write end of the self-pipe of each signal, by its number.
int g_signalFds[NSIG];

void OnSignal(int signal)
{
    // write may change errno, so restoring it leaves the interrupted code's errno as it was.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalFds[signal], &byte, 1);
    errno = saved;
}

} // namespace

TSignalPipe::TSignalPipe() = default;

bool TSignalPipe::Install(std::function<void()> onSignal, std::initializer_list<int> watched)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds) != 0)
        return false;
    ::fcntl(m_fds[0], F_SETFL, O_NONBLOCK);
    ::fcntl(m_fds[1], F_SETFL, O_NONBLOCK);
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : watched) {
        g_signalFds[signal] = m_fds[1];
        m_old.push_back({signal, {}});
        ::sigaction(signal, &action, &m_old.back().second);
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fds[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this, onSignal = std::move(onSignal)] {
        Drain();
        onSignal();
    });
    return true;
}

void TSignalPipe::Drain()
{
    char bytes[16];
    // Reads until the nonblocking socket reports no more data, so several signals that arrive
    // together produce one callback.
    while (::read(m_fds[0], bytes, sizeof bytes) > 0) {
    }
}

TSignalPipe::~TSignalPipe()
{
    if (m_fds[0] < 0)
        return;
    m_notifier.reset();
    for (const auto& [signal, old] : m_old) {
        ::sigaction(signal, &old, nullptr);
        g_signalFds[signal] = -1;
    }
    ::close(m_fds[0]);
    ::close(m_fds[1]);
}
