#include "mail/MailSocket.h"

#include <chrono>

namespace lorrow {

namespace {
using Clock = std::chrono::steady_clock;

// The one watchdog timer: running while `running`, due at `due`.
bool g_running = false;
Clock::time_point g_due;
bool g_timedOut = false;
}  // namespace

void CWatchdog::StartTimer(int seconds) {
    StartTimerFor(static_cast<long long>(seconds) * 1000);
}

void CWatchdog::StartTimerFor(long long milliseconds) {
    g_timedOut = false;
    g_running = true;
    g_due = Clock::now() + std::chrono::milliseconds(milliseconds > 0 ? milliseconds : 0);
}

void CWatchdog::StopTimer() {
    g_timedOut = false;
    g_running = false;
}

bool CWatchdog::TimedOut() {
    return g_timedOut;
}

bool CWatchdog::Expired() {
    return g_running && Clock::now() >= g_due;
}

void CWatchdog::Fire() {
    g_running = false;
    g_timedOut = true;
}

void CMailSocket::OnMessagePending() {
    if (CWatchdog::Expired() && IsBlocking()) {
        CWatchdog::Fire();
        CancelBlockingCall();
        // Modal: the wait resumes only to return its failure after the box.
        ui_.ShowTimedMessage(CWatchdog::kTimeoutText, "");
        return;
    }
    CBlockingSocket::OnMessagePending();
}

}  // namespace lorrow
