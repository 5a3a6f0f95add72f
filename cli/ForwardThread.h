#pragma once
// The recorder's forwarding to the store runs on a thread of its own, so a
// store that is slow or gone never holds up the recording: it forwards what
// the folder holds about once a second, waits longer (up to half a minute)
// while the store fails, and forwards a last time when the recording ends.

#include "StoreForwarder.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class TForwardThread {
public:
    explicit TForwardThread(const TForwardSettings& settings) : m_forwarder(settings) {}
    ~TForwardThread() { Finish(); }

    // `say` is called on the forwarding thread.
    void Start(std::function<void(const QString&)> say);
    // Ends the thread, then forwards what is left; false when that failed.
    bool Finish();
    QString ErrorString() const { return m_forwarder.ErrorString(); }
    uint64_t Forwarded() const { return m_forwarder.Forwarded(); }

private:
    TStoreForwarder m_forwarder;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
};
