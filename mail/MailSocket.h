// CMailSocket - the server socket, watched by the time-out watchdog.
//
// The watchdog is process-wide: one timer and one time-out flag serve every
// wait, since only one wait for a mail server runs at a time. Every wait is
// wrapped the same way: StartTimer with the "Time Out" seconds, the blocking
// call, read TimedOut(), StopTimer. When the timer runs out while a call of a
// CMailSocket waits, the socket's pending-message hook cancels the call, sets
// the flag and shows "Lorrow timeout waiting for mail server"; the cancelled
// call returns a failure and its caller sees the flag. The connection decides
// how long each wait may take (what is left of its reply's time).
#pragma once

#include "platform/OperatorUi.h"
#include "platform/Socket.h"

namespace lorrow {

class CWatchdog {
public:
    static constexpr const char* kTimeoutText = "Lorrow timeout waiting for mail server";

    // StartTimer - clears the flag and starts the timer (replacing a running
    // one).
    static void StartTimer(int seconds);
    // StartTimerFor - the same for a time in milliseconds (at least 0).
    static void StartTimerFor(long long milliseconds);
    // StopTimer - clears the flag and stops the timer.
    static void StopTimer();
    static bool TimedOut();
    // Expired - the timer runs and its time has come.
    static bool Expired();
    // Fire - takes the expired timer off (it fires once) and sets the flag.
    static void Fire();
};

class CMailSocket : public CBlockingSocket {
public:
    explicit CMailSocket(COperatorUi& ui) : CBlockingSocket(&ui), ui_(ui) {}

protected:
    void OnMessagePending() override;

private:
    COperatorUi& ui_;
};

}  // namespace lorrow
