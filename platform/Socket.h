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
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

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

class CBlockingSocket {
public:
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
    // count, 0 when the peer closed the connection, -1 on an error or a
    // cancelled wait (LastError set).
    long Receive(char* buffer, std::size_t size);
    // ShutDown - ends the connection in both directions (after a TLS
    // close-notify, when a session runs).
    void ShutDown();
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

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

private:
    // SendAll - the sending loop behind Send.
    bool SendAll(std::string_view data);
    enum class Wait { Ready, Cancelled, Failed };
    // WaitFor - polls for `events` in short slices, calling the hook between
    // slices, until ready or cancelled.
    Wait WaitFor(short events);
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
void ClearPortRedirects();
}  // namespace testing

}  // namespace lorrow
