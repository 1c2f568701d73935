// CTlsLayer - the client side of one TLS session, without a socket of its own.
//
// OpenSSL works on two memory buffers here: the bytes it wants sent are taken
// out with TakeOutput, the bytes received are handed in with GiveInput. The
// socket that owns the layer moves them with its own non-blocking sends and
// receives, so every wait of the handshake, of a read and of a write stays in
// the socket's poll loop (pending-message hook, watchdog, cancel).
//
// Security: TLS 1.2 or newer; SNI for a host name (not for an address); the
// peer's chain checked against the system's CA store (OpenSSL's default
// verify paths, so SSL_CERT_FILE / SSL_CERT_DIR point it elsewhere) and its
// name or address checked against the host connected to. A certificate that
// fails either check is refused unless its SHA-256 fingerprint equals the
// pinned one given to Begin: a pin adds exactly that one certificate, nothing
// else. A refusal is described by FailureText(): host, reason, fingerprint.
// The check runs in OpenSSL's verification of every certificate the server
// sends, so no handshake of the session gets past it; renegotiation is
// refused altogether (a TLS 1.2 server that asks for it is told no, and
// most then end the session: the read that meets it fails).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct ssl_ctx_st;
struct ssl_st;
struct x509_store_ctx_st;

namespace lorrow {

class CTlsLayer {
public:
    CTlsLayer() = default;
    ~CTlsLayer();
    CTlsLayer(const CTlsLayer&) = delete;
    CTlsLayer& operator=(const CTlsLayer&) = delete;

    // Begin - a new session for `host` (a name or a dotted address), with an
    // optional pinned fingerprint (as Fingerprint() writes it; case and
    // colons do not matter). False with FailureText set when OpenSSL cannot
    // make one (no CA store, say).
    bool Begin(const std::string& host, const std::string& pinnedFingerprint);

    enum class Step {
        Done,       // the handshake is complete and the peer is trusted
        NeedInput,  // send TakeOutput(), then receive and GiveInput()
        Failed,     // FailureText() says why
    };
    // Handshake - advances the handshake as far as the input allows.
    Step Handshake();

    // Read - decrypted bytes: the count, 0 when the peer ended the session,
    // -1 when more input is needed (after sending TakeOutput()), -2 on an
    // error (FailureText set).
    long Read(char* buffer, std::size_t size);
    // Write - encrypts `data` into the output buffer; false on an error.
    bool Write(std::string_view data);

    // TakeOutput - the bytes OpenSSL wants sent, emptied from the buffer.
    std::string TakeOutput();
    bool HasOutput() const;
    // GiveInput - bytes received from the peer.
    void GiveInput(const char* data, std::size_t size);
    // Shutdown - queues the close-notify alert (send TakeOutput() after).
    void Shutdown();
    void End();
    bool Active() const { return ssl_ != nullptr; }

    // Fingerprint - the SHA-256 of the peer's certificate (DER), as upper-case
    // hex pairs joined by ':'; empty before the peer has sent one.
    std::string Fingerprint() const;
    const std::string& FailureText() const { return failure_; }
    // CertificateRefused - the failure was the peer's certificate (not the
    // connection or the protocol): a pin could accept it.
    bool CertificateRefused() const { return certificateRefused_; }

    // NormalisedFingerprint - `text` without colons and blanks, upper case.
    static std::string NormalisedFingerprint(std::string_view text);
    // VerifyReason - plain words for an X509 verification result.
    static std::string VerifyReason(long result);

private:
    bool CheckPeer();
    void Fail(const std::string& reason);
    // VerifyCallback - OpenSSL's verification hook: hands each result to
    // the session's Judge.
    static int VerifyCallback(int preverified, x509_store_ctx_st* store);
    // Judge - whether the certificate being verified is trusted: it verified
    // (`preverified`), or it is the pinned one. Keeps its fingerprint and,
    // on a refusal, the reason.
    bool Judge(bool preverified, x509_store_ctx_st* store);

    ssl_ctx_st* context_ = nullptr;
    ssl_st* ssl_ = nullptr;
    std::string host_;
    std::string pin_;
    std::string failure_;
    // The fingerprint of the last certificate judged, for a refused one.
    std::string seenFingerprint_;
    bool certificateRefused_ = false;
};

}  // namespace lorrow
