// The blocking socket: error texts, connecting, cancelling, failed sends.
#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

#include "mail/ServerConnection.h"
#include "platform/HostLookup.h"
#include "tests/support/FakeOperatorUi.h"
#include "tests/support/ScriptedPeer.h"

namespace lorrow::test {
namespace {

// The last four rows probe outside the table. Zero and a negative number are no codes at all,
// 10000 lies below the first known code 10004, and 10072 falls in the gap between 10067 and 10093.
// Each must give "Unknown" and not the text of a neighbouring entry.
TEST(SocketErrorText, TableAndUnknown) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {{10004, "Interrupted system call"},
                 {10047, "Address family not supported by protocol family"},
                 {10054, "Connection reset by peer"},
                 {10055, "No buffer space is supported"},
                 {10067, "EPROCLIM returned"},
                 {10093, "Not initialized"},
                 {11001, "Host not found"},
                 {11004, "No data record available"},
                 {0, "Unknown"},
                 {10000, "Unknown"},
                 {10072, "Unknown"},
                 {-1, "Unknown"}};
    for (const Case& c : cases) {
        EXPECT_EQ(CServerConnection::SocketErrorText(c.code), c.text) << c.code;
    }
}

// Goes through both steps: SocketErrorCode turns an errno value into the numbering of the table,
// then SocketErrorDescription gives its text. The inputs are written as errno macros because their
// numbers differ between platforms.
TEST(SocketErrorCode, PosixErrorsMapByMeaning) {
    EXPECT_EQ(SocketErrorDescription(SocketErrorCode(ECONNREFUSED)), "Connection refused");
    EXPECT_EQ(SocketErrorDescription(SocketErrorCode(ECONNRESET)), "Connection reset by peer");
    EXPECT_EQ(SocketErrorDescription(SocketErrorCode(ETIMEDOUT)), "Connection timed out");
    EXPECT_EQ(SocketErrorDescription(SocketErrorCode(EHOSTUNREACH)), "Host is unreachable");
    EXPECT_EQ(SocketErrorDescription(SocketErrorCode(EPIPE)), "Can't send after socket shutdown");
}

TEST(BlockingSocket, ConnectsByNameAndReportsRefusalAndUnknownHosts) {
    CScriptedPeer peer;
    peer.Send("hello\r\n");
    peer.Start();
    CBlockingSocket socket;
    ASSERT_TRUE(socket.Create());
    // "localhost" may name ::1 first, where nothing listens: the next address
    // is tried.
    ASSERT_TRUE(socket.Connect("localhost", peer.Port()));
    char buffer[16];
    // Seven bytes: the five letters of the greeting plus CR and LF.
    EXPECT_EQ(socket.Receive(buffer, sizeof buffer), 7);
    socket.Close();

    CBlockingSocket refused;
    ASSERT_TRUE(refused.Create());
    // Port 1 on the loopback address is expected to have no listener, so the system refuses at
    // once. A service on that port would make this fail.
    EXPECT_FALSE(refused.Connect("127.0.0.1", 1));
    EXPECT_EQ(refused.LastError(), kErrConnRefused);

    CBlockingSocket unknown;
    ASSERT_TRUE(unknown.Create());
    // The .invalid top-level domain is reserved and has no hosts, so the lookup cannot succeed.
    // Without a reachable name server the resolver may report a temporary failure instead of a
    // definite "not found", hence the two codes accepted.
    EXPECT_FALSE(unknown.Connect("no-such-host.invalid", 25));
    EXPECT_TRUE(unknown.LastError() == 11001 || unknown.LastError() == 11002) << unknown.LastError();
}

// A socket whose hook cancels the wait, as the watchdog does.
class CCancellingSocket : public CBlockingSocket {
public:
    using CBlockingSocket::CBlockingSocket;
    // Counts over the socket's whole life and is not reset between calls, so a hook run during
    // Connect would count towards the third as well.
    int hookCalls = 0;

protected:
    void OnMessagePending() override {
        // The base hook runs first, so events are dispatched on the cancelling call too. That is
        // why the dispatch count equals hookCalls.
        CBlockingSocket::OnMessagePending();
        // Equality, not "at least": the cancel is issued once, on the third run.
        if (++hookCalls == 3) {
            CancelBlockingCall();
        }
    }
};

TEST(BlockingSocket, WaitsRunTheHookWhichCanCancel) {
    CScriptedPeer peer;
    peer.Silence(2000);
    peer.Start();
    CFakeOperatorUi ui;
    CCancellingSocket socket(&ui);
    ASSERT_TRUE(socket.Create());
    ASSERT_TRUE(socket.Connect("127.0.0.1", peer.Port()));
    char buffer[16];
    // The peer sends nothing, so Receive has no data to return and keeps waiting. The hook's third
    // run ends it with -1 and kErrInterrupted.
    EXPECT_EQ(socket.Receive(buffer, sizeof buffer), -1);
    EXPECT_EQ(socket.LastError(), kErrInterrupted);
    EXPECT_EQ(socket.hookCalls, 3);
    EXPECT_EQ(ui.dispatchCount, 3);  // the default hook runs the waiting events
}

// A name server that does not answer holds getaddrinfo far past any Time Out:
// the lookup is bounded by the deadline and can be cancelled like a wait, and
// the program's events run meanwhile.
TEST(BlockingSocket, ASlowNameLookupEndsAtTheDeadlineOrACancel) {
    CScriptedPeer peer;
    peer.Send("hello\r\n");
    peer.Start();
    // The delay stays in force for later lookups in the process, so the test sets it back to zero
    // at its end.
    testing::DelayHostLookups(std::chrono::seconds(30));
    CFakeOperatorUi ui;
    CBlockingSocket late(&ui);
    ASSERT_TRUE(late.Create());
    auto started = std::chrono::steady_clock::now();
    late.SetDeadline(started + std::chrono::milliseconds(300));
    EXPECT_FALSE(late.Connect("localhost", peer.Port()));
    EXPECT_TRUE(late.TimedOut());
    EXPECT_EQ(late.LastError(), kErrTimedOut);
    // Five seconds is generous slack over the 300 ms deadline on a loaded machine, yet far below
    // the 30 s lookup. Passing shows that Connect did not wait for the lookup to finish.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_GT(ui.dispatchCount, 0);

    // This socket has no deadline, so the error must come from the hook's cancel and not from a
    // time-out.
    CCancellingSocket cancelled(&ui);
    ASSERT_TRUE(cancelled.Create());
    EXPECT_FALSE(cancelled.Connect("localhost", peer.Port()));
    EXPECT_EQ(cancelled.LastError(), kErrInterrupted);

    // A numeric address needs no name server.
    CBlockingSocket numeric;
    // The 30 s delay is still in force and the deadline is again 300 ms, so success shows that the
    // address did not go through the delayed lookup.
    ASSERT_TRUE(numeric.Create());
    numeric.SetDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(300));
    EXPECT_TRUE(numeric.Connect("127.0.0.1", peer.Port()));
    testing::DelayHostLookups(std::chrono::milliseconds(0));
}

TEST(BlockingSocket, SendToAPeerThatHasGoneFailsWithoutASignal) {
    CScriptedPeer peer;
    peer.Close(true);
    peer.Start();
    CBlockingSocket socket;
    ASSERT_TRUE(socket.Create());
    ASSERT_TRUE(socket.Connect("127.0.0.1", peer.Port()));
    // Wait until the peer has finished its script, so that the sends below meet a connection
    // already closed at the other end.
    ASSERT_TRUE(peer.WaitDone());
    std::string block(1 << 16, 'x');
    bool sent = true;
    // The first sends may succeed because the system only buffers them. Up to 64 blocks of 65536
    // bytes, 4 MiB in all, give the failure time to show.
    for (int i = 0; i < 64 && sent; ++i) {
        sent = socket.Send(block);
    }
    // By default a write to a closed connection raises SIGPIPE, which ends the process, so
    // reaching this line already shows that no signal was delivered.
    EXPECT_FALSE(sent);
    EXPECT_TRUE(socket.LastError() == kErrConnReset || socket.LastError() == kErrShutdown)
        << socket.LastError();
}

}  // namespace
}  // namespace lorrow::test
