#include "platform/WorkerThread.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>

namespace lorrow {

bool StartWorkerThread(std::thread& worker, std::function<void()> work) {
    // The new thread inherits the mask in force when it is made.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    bool started = true;
    try {
        worker = std::thread(std::move(work));
    } catch (const std::system_error&) {
        started = false;
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}

}  // namespace lorrow
