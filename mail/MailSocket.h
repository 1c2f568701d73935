// CMailSocket - the server socket, watched by its time-out watchdog.
//
// Each connection's socket has its own watchdog: nothing is shared between
// connections, so an operation that runs while another waits (a Test
// Settings started from an event dispatched inside a cycle's wait, say)
// cannot stop or replace the waiting one's timer. Every wait is wrapped the
// same way: StartTimer with what the wait may take, the blocking call, read
// TimedOut(), StopTimer. The timer is the socket's deadline: every poll of
// the call waits at most for the time left, also while the server keeps it
// busy with a byte now and then (see CBlockingSocket), so "Time Out" bounds
// TLS records and handshakes as it bounds plain replies. When it runs out
// the call shows "Lorrow timeout waiting for mail server" and returns a
// failure; its caller sees TimedOut(). The connection decides how long each
// wait may take (what is left of its reply's time).
#pragma once

#include "platform/OperatorUi.h"
#include "platform/Socket.h"

namespace lorrow {

class CMailSocket : public CBlockingSocket {
public:
    static constexpr const char* kTimeoutText = "Lorrow timeout waiting for mail server";

    explicit CMailSocket(COperatorUi& ui) : CBlockingSocket(&ui), ui_(ui) {}

    // StartTimer - the calls that follow may take `milliseconds` from now
    // (at least 0), in all.
    void StartTimer(long long milliseconds);
    // StopTimer - the calls wait as long as it takes again.
    void StopTimer() { ClearDeadline(); }

protected:
    // OnTimedOut - the watchdog's message (modal: the call returns its
    // failure after the box).
    void OnTimedOut() override;

private:
    COperatorUi& ui_;
};

}  // namespace lorrow
