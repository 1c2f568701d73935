// CTestCertificate and CTlsPeer - a TLS server on a loopback port for tests,
// with a made-up certificate, that can hold a client's waits with a trickle:
// its bytes on the wire go out one at a time.
//
// CTlsPeer listens on 127.0.0.1 on an ephemeral port (Port()) from
// construction, with the certificate given (by default a current
// self-signed one for 127.0.0.1; Fingerprint() to pin it), and serves one
// connection from its own thread once Start() is called. How it plays:
//
//  * Trickle::None - the handshake, then `greeting`, at full speed.
//  * Trickle::Handshake - every byte of its handshake goes out alone,
//    `pauseMilliseconds` apart: the client's handshake waits for records
//    that take many seconds to arrive.
//  * Trickle::Greeting - the handshake at full speed, then `greeting` in one
//    TLS record, trickled the same way.
//  * Renegotiate() - TLS 1.2 at most; after the greeting it asks the client
//    to renegotiate, and sends "+OK renegotiated\r\n" only if a second
//    handshake completed (Renegotiated()).
//
// After that it reads until the client closes; the thread ends then, when
// the handshake fails, or when the peer is destroyed.
#pragma once

#include <atomic>
#include <string>
#include <thread>

struct evp_pkey_st;
struct ssl_ctx_st;
struct ssl_st;
struct x509_st;

namespace lorrow::test {

// CTestCertificate - a self-signed certificate for 127.0.0.1 (an EC key),
// valid from `fromDays` to `toDays` days from now.
class CTestCertificate {
public:
    CTestCertificate(long fromDays, long toDays);
    ~CTestCertificate();
    CTestCertificate(const CTestCertificate&) = delete;
    CTestCertificate& operator=(const CTestCertificate&) = delete;

    x509_st* Get() const { return certificate_; }
    evp_pkey_st* Key() const { return key_; }
    // Fingerprint - its SHA-256, as the client shows it.
    std::string Fingerprint() const;
    // WritePem - the certificate alone, as a bundle OpenSSL can trust.
    void WritePem(const std::string& path) const;

private:
    evp_pkey_st* key_ = nullptr;
    x509_st* certificate_ = nullptr;
};

class CTlsPeer {
public:
    enum class Trickle { None, Handshake, Greeting };

    explicit CTlsPeer(Trickle trickle, std::string greeting = "+OK\r\n", int pauseMilliseconds = 10);
    CTlsPeer(const CTestCertificate& certificate, Trickle trickle, std::string greeting = "+OK\r\n",
             int pauseMilliseconds = 10);
    ~CTlsPeer();
    CTlsPeer(const CTlsPeer&) = delete;
    CTlsPeer& operator=(const CTlsPeer&) = delete;

    // Renegotiate - see above; before Start.
    CTlsPeer& Renegotiate();
    void Start();

    int Port() const { return port_; }
    const std::string& Fingerprint() const { return fingerprint_; }
    bool Renegotiated() const { return renegotiated_; }

private:
    void Run();
    // Pump - sends what the session wants sent (trickled when `slowly`) and
    // takes what has arrived; false once the client is gone or the peer stops.
    bool Pump(ssl_st* ssl, int fd, bool slowly);
    // Exchange - runs the handshake until it completes (true), or with
    // `handshake` false reads until the client closes or fails (false).
    bool Exchange(ssl_st* ssl, int fd, bool slowly, bool handshake);

    Trickle trickle_;
    std::string greeting_;
    int pause_;
    bool renegotiate_ = false;
    ssl_ctx_st* context_ = nullptr;
    std::string fingerprint_;
    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> renegotiated_{false};
};

}  // namespace lorrow::test
