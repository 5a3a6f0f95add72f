/*
 * Runs the forwarder's Forward in a loop on a thread of its own. Finish wakes the thread through
 * the condition variable and joins it before the last Forward and the disconnect, so the forwarder
 * is never used by two threads at once.
 */
#include "ForwardThread.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr int kEveryMs = 1000;
constexpr int kLongestWaitMs = 30000;

} // namespace

void TForwardThread::Start(std::function<void(const QString&)> say)
{
    m_forwarder.OnMessage = std::move(say);
    m_thread = std::thread([this] {
        int waitMs = kEveryMs;
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            lock.unlock();
            const bool ok = m_forwarder.Forward();
            lock.lock();
            // After a failed pass the wait doubles (2000, 4000, 8000 ms…) up to 30000 ms. One
            // success sets it back to 1000 ms.
            waitMs = ok ? kEveryMs : std::min(waitMs * 2, kLongestWaitMs);
            m_wake.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return m_stop; });
        }
    });
}

bool TForwardThread::Finish()
{
    if (!m_thread.joinable())
        return true;
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    const bool ok = m_forwarder.Forward();
    m_forwarder.Disconnect();
    return ok;
}
