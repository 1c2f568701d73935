#include "platform/WorkerThread.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <memory>
#include <semaphore>
#include <system_error>

namespace lorrow {

namespace {

// CPlacement - what the caller and the new thread share while it is placed:
// the thread waits at the gate until the caller has moved it, then widens
// its cores again to those the caller may use.
struct CPlacement {
    std::binary_semaphore gate{0};
    cpu_set_t allowed{};
    bool moved = false;
};

// OtherCores - the cores the caller may use without the one it runs on;
// false when there is no other (or the system says none).
bool OtherCores(const cpu_set_t& allowed, cpu_set_t& others) {
    int current = ::sched_getcpu();
    if (current < 0 || current >= CPU_SETSIZE || !CPU_ISSET(current, &allowed) || CPU_COUNT(&allowed) < 2) {
        return false;
    }
    others = allowed;
    CPU_CLR(current, &others);
    return true;
}

}  // namespace

bool StartWorkerThread(std::thread& worker, std::function<void()> work) {
    auto placement = std::make_shared<CPlacement>();
    bool known = ::sched_getaffinity(0, sizeof placement->allowed, &placement->allowed) == 0;
    // The new thread inherits the mask in force when it is made.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    bool started = true;
    try {
        worker = std::thread([placement, work = std::move(work)] {
            placement->gate.acquire();
            if (placement->moved) {
                ::sched_setaffinity(0, sizeof placement->allowed, &placement->allowed);
            }
            work();
        });
    } catch (const std::system_error&) {
        started = false;
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (started) {
        // Still waiting at the gate, most likely on this core's queue: moved
        // from it before it first runs. Without a move it simply starts
        // where the scheduler put it.
        cpu_set_t others;
        placement->moved = known && OtherCores(placement->allowed, others) &&
                           ::pthread_setaffinity_np(worker.native_handle(), sizeof others, &others) == 0;
        placement->gate.release();
    }
    return started;
}

}  // namespace lorrow
