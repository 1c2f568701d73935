// Background workers: where they start and what they receive.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <thread>

#include "platform/WorkerThread.h"

namespace lorrow {
namespace {

// Restores the test thread's cores when the test ends.
class CCoresKept {
public:
    CCoresKept() { ::sched_getaffinity(0, sizeof kept_, &kept_); }
    ~CCoresKept() { ::sched_setaffinity(0, sizeof kept_, &kept_); }
    const cpu_set_t& Kept() const { return kept_; }

private:
    cpu_set_t kept_{};
};

TEST(WorkerThreadTest, AWorkerStartsOnAnotherCoreThenMayRunOnEveryCoreOfItsMaker) {
    CCoresKept kept;
    // Two cores the test may use: the maker is held to them.
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&two) < 2; ++cpu) {
        if (CPU_ISSET(cpu, &kept.Kept())) {
            CPU_SET(cpu, &two);
        }
    }
    if (CPU_COUNT(&two) < 2) {
        GTEST_SKIP() << "one core only";
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof two, &two), 0);

    // The maker may itself move between the two cores at any moment, which
    // this test cannot hold still: most starts, not all, are checked to
    // land on the other core. Left to the scheduler, a worker started on
    // the maker's core nearly every time (it ran once the maker waited).
    constexpr int kStarts = 20;
    int elsewhere = 0;
    for (int round = 0; round < kStarts; ++round) {
        SCOPED_TRACE(round);
        int started = -1;
        cpu_set_t widened;
        CPU_ZERO(&widened);
        std::thread worker;
        int maker = ::sched_getcpu();
        ASSERT_TRUE(StartWorkerThread(worker, [&] {
            started = ::sched_getcpu();
            ::sched_getaffinity(0, sizeof widened, &widened);
        }));
        worker.join();
        elsewhere += started != maker ? 1 : 0;
        EXPECT_TRUE(CPU_ISSET(started, &two));
        EXPECT_TRUE(CPU_EQUAL(&widened, &two));
    }
    EXPECT_GE(elsewhere, kStarts * 3 / 4);
}

TEST(WorkerThreadTest, AWorkerRunsWithEverySignalBlocked) {
    std::thread worker;
    sigset_t seen;
    sigemptyset(&seen);
    ASSERT_TRUE(StartWorkerThread(worker, [&] { ::pthread_sigmask(SIG_BLOCK, nullptr, &seen); }));
    worker.join();
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGALRM}) {
        EXPECT_EQ(sigismember(&seen, signal), 1) << signal;
    }
    // The maker's own mask is as it was.
    sigset_t own;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &own);
    EXPECT_EQ(sigismember(&own, SIGTERM), 0);
}

}  // namespace
}  // namespace lorrow
