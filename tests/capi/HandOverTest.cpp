/*
 * Tests TMainThreadHandOver, which runs one piece of work on its owner thread on behalf of
 * whatever thread calls Run. On the owner thread, Run does the work directly. From another thread,
 * Run blocks until the owner does the work, either from its event loop or from an explicit
 * Service, or until Cancel releases it without the work being done. The last test exhausts file
 * descriptors during construction and expects the work to reach the owner anyway.
 */
#include "MainThreadHandOver.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

TEST(HandOver, RequestOnTheOwnerThreadRunsAtOnce)
{
    int runs = 0;
    // Built on the test thread, which the later check on workThread shows to be the owner.
    TMainThreadHandOver handOver([&] { ++runs; });
    handOver.Run();
    EXPECT_EQ(runs, 1);
    // Service with nothing pending does not run the work a second time.
    handOver.Service(); // nothing pending
    EXPECT_EQ(runs, 1);
}

TEST(HandOver, OtherThreadWaitsUntilTheOwnerHasRunTheWork)
{
    std::atomic<int> runs{0};
    std::atomic<bool> returned{false};
    std::thread::id workThread;
    TMainThreadHandOver handOver([&] {
        workThread = std::this_thread::get_id();
        ++runs;
    });
    std::thread asker([&] {
        handOver.Run();
        returned = true;
    });
    // Served by the event loop of the owner.
    while (!returned)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    asker.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(runs.load(), 1);
    // The work ran on the test thread, not on the asker.
    EXPECT_EQ(workThread, std::this_thread::get_id());
}

TEST(HandOver, OwnerCanServeWithoutItsEventLoop)
{
    std::atomic<int> runs{0};
    TMainThreadHandOver handOver([&] { ++runs; });
    std::atomic<bool> returned{false};
    std::thread asker([&] {
        handOver.Run();
        returned = true;
    });
    while (!returned) {
        // Explicit Service calls take the place of the event loop.
        handOver.Service();
        QThread::yieldCurrentThread();
    }
    asker.join();
    EXPECT_EQ(runs.load(), 1);
}

TEST(HandOver, CancelReleasesTheWaitingThread)
{
    std::atomic<int> runs{0};
    TMainThreadHandOver handOver([&] { ++runs; });
    std::atomic<bool> returned{false};
    std::thread asker([&] {
        handOver.Run();
        returned = true;
    });
    while (!handOver.Pending()) // the request is made; the owner never serves it
        QThread::yieldCurrentThread();
    EXPECT_FALSE(returned);
    // Cancel wakes the blocked asker without running the work, so runs stays 0.
    handOver.Cancel();
    asker.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(runs.load(), 0);
    handOver.Run(); // on the owner thread it still runs directly
    EXPECT_EQ(runs.load(), 1);
}

// Takes every free file descriptor while it lives, so that creating an
// event descriptor fails.
class TDescriptorsExhausted {
public:
    TDescriptorsExhausted()
    {
        getrlimit(RLIMIT_NOFILE, &m_limit);
        rlimit low = m_limit;
        // Lowers the soft limit to at most 256, so filling the descriptor table takes few opens.
        low.rlim_cur = std::min<rlim_t>(m_limit.rlim_cur, 256);
        setrlimit(RLIMIT_NOFILE, &low);
        for (;;) {
            // Opens until open fails, at which point no descriptor is free.
            const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                break;
            m_taken.push_back(fd);
        }
    }
    ~TDescriptorsExhausted()
    {
        for (int fd : m_taken)
            close(fd);
        // Closing every taken descriptor and restoring the original limit makes descriptors
        // available again once the object is gone.
        setrlimit(RLIMIT_NOFILE, &m_limit);
    }

private:
    rlimit m_limit = {};
    std::vector<int> m_taken;
};

TEST(HandOver, WithoutAnEventDescriptorTheOwnerStillRunsTheWork)
{
    std::atomic<int> runs{0};
    std::unique_ptr<TMainThreadHandOver> handOver;
    {
        TDescriptorsExhausted exhausted;
        // Only the construction happens while descriptors are exhausted. They are released again
        // before Run is called.
        handOver = std::make_unique<TMainThreadHandOver>([&] { ++runs; });
    }
    std::atomic<bool> returned{false};
    std::thread asker([&] {
        handOver->Run();
        returned = true;
    });
    // The work must still reach the owner through its event loop, even though no event descriptor
    // was created.
    while (!returned)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    asker.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(runs.load(), 1);
}

} // namespace
