// CBlockingSocket - a blocking TCP stream socket that keeps the program alive
// while it waits.
//
// Connect, Send and Receive block until they complete, but they wait in short
// poll slices and call OnMessagePending() between slices (by default: run the
// operator interface's waiting events), so timers and commands of the program
// still run during a wait. A handler that runs there may call
// CancelBlockingCall(): the waiting call then returns a failure with
// kErrInterrupted as its last error.
//
// Errors are reported as the socket error numbers of SocketErrorText's table
// (10004 "Interrupted system call" ... 11004 "No data record available");
// POSIX errno values and resolver errors are mapped onto them by meaning.
// Sending to a peer that has gone away is an error (never a signal).
//
// StartTls puts a TLS session (CTlsLayer) under the connection: from the
// first byte, or on an open plain connection after STARTTLS / STLS. From then
// on Send and Receive carry the session's bytes; the handshake and every wait
// of the session run in the same poll slices as a plain wait.
//
// A deadline (SetDeadline) bounds every call that follows, whatever the peer
// does: each poll waits at most for the time left, and the time is looked at
// before every receive and send below the call too. So a peer that trickles
// one byte at a time cannot hold a TLS receive or handshake, which need a
// whole record before they return, past the deadline. A call that runs out
// of time calls OnTimedOut() once and fails with kErrTimedOut (TimedOut()).
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct addrinfo;

namespace lorrow {

class COperatorUi;
class CTlsLayer;

// A few of the error numbers, for the code that tests for them.
inline constexpr int kErrInterrupted = 10004;
inline constexpr int kErrNotSocket = 10038;
inline constexpr int kErrConnReset = 10054;
inline constexpr int kErrNotConnected = 10057;
inline constexpr int kErrShutdown = 10058;
inline constexpr int kErrTimedOut = 10060;
inline constexpr int kErrConnRefused = 10061;
inline constexpr int kErrHostNotFound = 11001;
// A TLS failure (handshake, certificate, session): TlsFailureText() says why.
inline constexpr int kErrTls = 12001;

// SocketErrorCode - the socket error number for a POSIX errno value (0 for 0).
int SocketErrorCode(int errnoValue);
// ResolverErrorCode - the socket error number for a getaddrinfo result.
int ResolverErrorCode(int gaiResult, int errnoValue);
// SocketErrorDescription - the text of a socket error number; "Unknown" for
// any number not in the table, 0 included.
std::string SocketErrorDescription(int code);
// IsLoopbackAddress - `numeric` (a dotted IPv4 or an IPv6 address) is one of
// this machine's loopback addresses: 127.0.0.0/8, ::1, or 127.0.0.0/8 mapped
// into IPv6. False for anything else, host names included.
bool IsLoopbackAddress(const std::string& numeric);

class CBlockingSocket {
public:
    using Clock = std::chrono::steady_clock;

    // `ui` runs the waiting events between poll slices; may be null.
    explicit CBlockingSocket(COperatorUi* ui = nullptr);
    virtual ~CBlockingSocket();
    CBlockingSocket(const CBlockingSocket&) = delete;
    CBlockingSocket& operator=(const CBlockingSocket&) = delete;

    // Create - makes the stream socket. False (LastError set) on failure.
    bool Create();
    // Connect - resolves `host` (a name or a dotted address) and connects to
    // `port`, trying each address the name has in turn. False with LastError
    // set when every address failed or the wait was cancelled.
    bool Connect(const std::string& host, int port);
    // Send - hands every byte to the socket. False with LastError on failure.
    bool Send(std::string_view data);
    // Receive - waits for data and takes at most `size` bytes. Returns the
    // count, 0 when the peer closed the connection, -1 on an error, a
    // cancelled wait or a passed deadline (LastError set).
    long Receive(char* buffer, std::size_t size);
    // AcknowledgeAtOnce - the replies that come next are acknowledged as
    // they are read instead of after the delayed-acknowledgement time. A
    // server that writes each reply of a pipelined group on its own, without
    // TCP_NODELAY, holds the second until the first is acknowledged; with a
    // delayed acknowledgement every group would wait for that timer.
    void AcknowledgeAtOnce();
    // ShutDown - ends the connection in both directions (after a TLS
    // close-notify, when a session runs).
    void ShutDown();
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // PeerIsLoopback - the connection was made to a loopback address (see
    // IsLoopbackAddress). A host name is judged by the address it resolved
    // to and was connected to, not by its spelling: "localhost", or any name
    // that resolves to 127.0.0.1, is loopback; a name that resolves to a
    // network address is not, whatever it is called. False when not connected.
    bool PeerIsLoopback() const { return peerLoopback_; }

    // SetDeadline - every call from now on fails with kErrTimedOut once
    // `deadline` has passed, however busy the peer keeps it; ClearDeadline
    // lets the calls wait as long as it takes again.
    void SetDeadline(Clock::time_point deadline);
    void ClearDeadline();
    // TimedOut - the last call failed because its deadline passed.
    bool TimedOut() const { return timedOut_; }

    // StartTls - runs the TLS handshake on the open connection, checking the
    // peer's certificate for `host` (see CTlsLayer; `pinnedFingerprint` may
    // be empty). False with LastError kErrTls and TlsFailureText set, or with
    // a socket error when the connection failed or the wait was cancelled.
    bool StartTls(const std::string& host, const std::string& pinnedFingerprint);
    bool TlsActive() const;
    // PeerFingerprint - the SHA-256 fingerprint of the certificate of the
    // last TLS handshake, also after it was refused and the connection
    // closed; empty without one.
    std::string PeerFingerprint() const;
    const std::string& TlsFailureText() const { return tlsFailure_; }
    // TlsCertificateRefused - the last StartTls failed on the certificate.
    bool TlsCertificateRefused() const { return certificateRefused_; }
    // HasUnreadBytes - bytes have arrived that nobody has read yet (checked
    // without waiting); before a TLS handshake any such byte was injected.
    bool HasUnreadBytes();

    // CancelBlockingCall - makes the call that is waiting now return a
    // failure; does nothing when no call waits.
    void CancelBlockingCall();
    bool IsBlocking() const { return blocking_; }

    int LastError() const { return lastError_; }

protected:
    // OnMessagePending - called between poll slices of every wait. The default
    // runs the operator interface's waiting events.
    virtual void OnMessagePending();
    // OnTimedOut - called once when a call gives up on its deadline, before
    // it returns its failure. The default does nothing.
    virtual void OnTimedOut() {}

private:
    // SendAll - the sending loop behind Send.
    bool SendAll(std::string_view data);
    enum class Wait { Ready, Cancelled, Failed };
    // WaitFor - polls for `events` in short slices, calling the hook between
    // slices, until ready, cancelled or past the deadline (Failed).
    Wait WaitFor(short events);
    // What one slice of a wait saw: the awaited thing, nothing yet, or a
    // failure (LastError set).
    enum class Slice { Ready, Quiet, Failed };
    // WaitInSlices - the loop behind every wait: `waitOneSlice(ms)` waits at
    // most ms; between quiet slices the held writes go out and the hook
    // runs, until ready, cancelled or past the deadline.
    template <typename WaitOneSlice>
    Wait WaitInSlices(WaitOneSlice waitOneSlice);
    // Late - the deadline has passed: marks the call timed out (calling
    // OnTimedOut the first time) and returns true.
    bool Late();
    // SliceMilliseconds - how long the next poll may wait.
    int SliceMilliseconds() const;
    // BeginCall - the state every public call starts from.
    void BeginCall();
    // LookUp - resolves `host` into `found` (freed with freeaddrinfo),
    // waiting in slices like a poll; false with LastError set on failure.
    bool LookUp(const std::string& host, const std::string& service, const addrinfo& hints, addrinfo*& found);
    bool ConnectOne(const void* address, unsigned length, int family);
    bool MakeSocket(int family);
    // ReceiveRaw - the plain socket, below any TLS session (SendAll is the
    // sending side).
    long ReceiveRaw(char* buffer, std::size_t size);
    // FlushTls - sends what the session has queued.
    bool FlushTls();
    long ReceiveTls(char* buffer, std::size_t size);

    COperatorUi* ui_;
    int fd_ = -1;
    int family_ = 0;
    int lastError_ = 0;
    bool blocking_ = false;
    bool cancelled_ = false;
    bool peerLoopback_ = false;
    bool hasDeadline_ = false;
    Clock::time_point deadline_{};
    bool timedOut_ = false;
    // A send went out since the last read from the socket.
    bool answerAwaited_ = false;
    std::unique_ptr<CTlsLayer> tls_;
    std::string tlsFailure_;
    std::string peerFingerprint_;  // kept after the session ends
    bool certificateRefused_ = false;
};

namespace testing {
// RedirectPort - from now on, a connect to port `from` goes to port `to`
// instead (on the same host), so tests can play servers on unprivileged
// ports. `to` 0 removes the redirection.
void RedirectPort(int from, int to);
// RedirectAddress - from now on, a connect to the numeric address `from` (as
// a host name resolves, or as given) goes to the numeric address `to`
// instead, while the connection still counts as made to `from`: a test can
// play a server on another host on this machine. Empty `to` removes it.
void RedirectAddress(const std::string& from, const std::string& to);
// ClearPortRedirects - removes every port and address redirection.
void ClearPortRedirects();
}  // namespace testing

}  // namespace lorrow
