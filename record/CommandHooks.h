#pragma once
// Runs an operator's command for an event (a call ended, an alert) through
// the shell: the event as JSON on standard input, its main values in
// environment variables. Commands run beside the recording, never in its
// way: a few at once, each ended after its time limit, and events beyond a
// short queue are dropped and counted rather than held.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <cstdint>
#include <deque>
#include <list>
#include <memory>

class QProcess;

class TCommandHooks {
public:
    static constexpr int kRunningLimit = 4;
    static constexpr size_t kQueueLimit = 256;
    static constexpr int kTimeLimitMs = 30000;

    explicit TCommandHooks(const QString& command, int timeLimitMs = kTimeLimitMs);
    ~TCommandHooks();
    TCommandHooks(const TCommandHooks&) = delete;
    TCommandHooks& operator=(const TCommandHooks&) = delete;

    bool Enabled() const { return !m_command.isEmpty(); }
    // values: NAME=VALUE pairs for the environment.
    void Run(const QByteArray& json, const QProcessEnvironment& values);
    uint64_t Dropped() const { return m_dropped; }
    uint64_t TimedOut() const { return m_timedOut; }
    int Running() const { return int(m_running.size()); }
    // Waits up to timeMs for the commands under way (at the end of a recording).
    void Wait(int timeMs);

private:
    struct TEvent {
        QByteArray Json;
        QProcessEnvironment Values;
    };
    void StartNext();

    QString m_command;
    int m_timeLimitMs;
    std::deque<TEvent> m_queue;
    std::list<std::unique_ptr<QProcess>> m_running;
    uint64_t m_dropped = 0;
    uint64_t m_timedOut = 0;
};
