/*
 * Keeps the latest SIGTERM or SIGINT in one process-wide flag, which the handler sets and the
 * waits poll. Nothing here resets it, so after a stop request each later sleep returns false
 * without waiting.
 */
#include "cli/StopSignal.h"

#include <signal.h>
#include <time.h>

#include <cerrno>

#include "platform/PendingWrites.h"

namespace lorrow::cli {

namespace {

volatile sig_atomic_t g_stopSignal = 0;

void NoteStop(int signal) {
    g_stopSignal = signal;
}

}  // namespace

void InstallStopSignals() {
    struct sigaction action = {};
    action.sa_handler = NoteStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

bool StopRequested() {
    return g_stopSignal != 0;
}

int StopSignalNumber() {
    return g_stopSignal;
}

bool SleepUnlessStopped(long long milliseconds) {
    // 1500 ms becomes 1 s and 500000000 ns; the nanosecond part must stay below one second.
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    FlushPendingWrites();
    while (!StopRequested()) {
        // When interrupted, nanosleep stores the remaining time in `left`, so a signal that asks
        // no stop does not lengthen the period.
        if (::nanosleep(&left, &left) == 0) {
            return true;
        }
        if (errno != EINTR) {
            return !StopRequested();
        }
    }
    return false;
}

}  // namespace lorrow::cli
