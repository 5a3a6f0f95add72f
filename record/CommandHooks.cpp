/*
 * Runs the configured shell command once per event without holding up the caller. Run queues each
 * event, and StartNext launches queued events while fewer than kRunningLimit processes run. When a
 * process finishes or fails to start, it leaves m_running and the next event starts, so the queue
 * drains without polling. Each process has a single-shot timer that kills it at the time limit.
 * Wait and the destructor end whatever is still running.
 */
#include "CommandHooks.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTimer>
#include <QCoreApplication>

#include <algorithm>

TCommandHooks::TCommandHooks(const QString& command, int timeLimitMs) : m_command(command), m_timeLimitMs(timeLimitMs)
{
}

TCommandHooks::~TCommandHooks()
{
    for (auto& process : m_running) {
        // Disconnecting first keeps the finish handler from erasing from m_running while this loop
        // walks it.
        process->disconnect();
        process->kill();
        process->waitForFinished(1000);
    }
}

void TCommandHooks::Run(const QByteArray& json, const QProcessEnvironment& values)
{
    if (!Enabled())
        return;
    // A full queue drops the event and counts it rather than growing without bound.
    if (m_queue.size() >= kQueueLimit) {
        ++m_dropped;
        return;
    }
    m_queue.push_back({json, values});
    StartNext();
}

void TCommandHooks::StartNext()
{
    while (!m_queue.empty() && int(m_running.size()) < kRunningLimit) {
        TEvent event = std::move(m_queue.front());
        m_queue.pop_front();
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The event's values are laid over the recorder's own environment, replacing any variable
        // of the same name.
        environment.insert(event.Values);
        process->setProcessEnvironment(environment);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcess* raw = process.get();
        // The timer is a child of the process, so it is deleted along with it.
        auto* limit = new QTimer(raw);
        limit->setSingleShot(true);
        QObject::connect(limit, &QTimer::timeout, raw, [this, raw] {
            ++m_timedOut;
            raw->kill();
        });
        const auto done = [this, raw] {
            for (auto it = m_running.begin(); it != m_running.end(); ++it) {
                if (it->get() == raw) {
                    // The process is released from its unique_ptr and deleted later, because this
                    // runs inside one of its own signals.
                    it->release()->deleteLater();
                    m_running.erase(it);
                    break;
                }
            }
            StartNext();
        };
        QObject::connect(raw, &QProcess::finished, raw, done);
        // Only FailedToStart is handled here, because that error is not followed by finished;
        // errors such as a crash are followed by finished, which already calls done.
        QObject::connect(raw, &QProcess::errorOccurred, raw, [raw, done](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                done();
        });
        QObject::connect(raw, &QProcess::started, raw, [raw, json = event.Json] {
            // Closing stdin after the JSON lets the command read to end of input.
            raw->write(json);
            raw->closeWriteChannel();
        });
        m_running.push_back(std::move(process));
        raw->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), m_command});
        limit->start(m_timeLimitMs);
    }
}

void TCommandHooks::Wait(int timeMs)
{
    const QDeadlineTimer deadline(timeMs);
    while ((!m_running.empty() || !m_queue.empty()) && !deadline.hasExpired()) {
        if (!m_running.empty())
            m_running.front()->waitForFinished(int(std::max<qint64>(1, std::min<qint64>(100, deadline.remainingTime()))));
        QCoreApplication::processEvents();
    }
}
