#pragma once
// Signals that end or steer a command (SIGINT and SIGTERM end its event loop,
// SIGHUP reopens a recorder's files) reach it through a self-pipe, so that
// the work is done on the main thread: the handler only writes one byte.

#include <csignal>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QSocketNotifier;

class TSignalPipe {
public:
    TSignalPipe();
    TSignalPipe(const TSignalPipe&) = delete;
    TSignalPipe& operator=(const TSignalPipe&) = delete;
    ~TSignalPipe();

    // Creates the pipe and installs the handlers; false when that fails.
    // `onSignal` runs on the calling thread's event loop once per burst of
    // signals. Each signal has one pipe at a time.
    bool Install(std::function<void()> onSignal, std::initializer_list<int> watched = {SIGINT, SIGTERM});

private:
    void Drain();

    int m_fds[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
    // The signals handled and the actions they had before.
    std::vector<std::pair<int, struct sigaction>> m_old;
};
