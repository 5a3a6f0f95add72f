#pragma once
// SIGHUP for long-running commands, through a self-pipe like SIGINT and
// SIGTERM: the handler writes one byte and the event loop does the work.

#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

class THangupPipe {
public:
    THangupPipe();
    THangupPipe(const THangupPipe&) = delete;
    THangupPipe& operator=(const THangupPipe&) = delete;
    ~THangupPipe();

    bool Install(std::function<void()> onHangup);

private:
    int m_fds[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_old = {};
};
