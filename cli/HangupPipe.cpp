/*
 * Turns SIGHUP into a callback on the Qt event loop. The signal handler writes one byte to one end
 * of a socket pair. A QSocketNotifier on the other end drains the bytes and calls onHangup.
 * g_hangupFd is the one link between the handler and the installed pair.
 */
#include "HangupPipe.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_hangupFd = -1;

void OnHangup(int)
{
    // write may change errno; the handler restores it so that the interrupted code sees its own
    // value.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_hangupFd, &byte, 1);
    errno = saved;
}

} // namespace

THangupPipe::THangupPipe() = default;

bool THangupPipe::Install(std::function<void()> onHangup)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds) != 0)
        return false;
    ::fcntl(m_fds[0], F_SETFL, O_NONBLOCK);
    ::fcntl(m_fds[1], F_SETFL, O_NONBLOCK);
    g_hangupFd = m_fds[1];
    struct sigaction action = {};
    action.sa_handler = OnHangup;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGHUP, &action, &m_old);
    m_notifier = std::make_unique<QSocketNotifier>(m_fds[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this, onHangup = std::move(onHangup)] {
        char bytes[16];
        // The read end is non-blocking, so draining stops once empty. Several hangups that came
        // close together give one onHangup call.
        while (::read(m_fds[0], bytes, sizeof bytes) > 0) {
        }
        onHangup();
    });
    return true;
}

THangupPipe::~THangupPipe()
{
    if (m_fds[0] < 0)
        return;
    m_notifier.reset();
    ::sigaction(SIGHUP, &m_old, nullptr);
    g_hangupFd = -1;
    ::close(m_fds[0]);
    ::close(m_fds[1]);
}
