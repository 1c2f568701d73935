/*
 * Plays the server side of one TLS connection on a background thread, keeping OpenSSL away from
 * the socket: the session reads and writes two memory BIOs, and Pump carries the bytes between
 * them and the descriptor. That separation is what lets the peer pace its output byte by byte. Run
 * accepts the client, then drives the handshake and later reads through Exchange, which calls Pump
 * whenever OpenSSL cannot go on. A stop flag shared with the destructor is checked between waits.
 * Options must be set before the thread starts, since it reads them without a lock.
 */
#include "tests/support/TlsPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "tests/support/SendAll.h"

namespace lorrow::test {

CTestCertificate::CTestCertificate(long fromDays, long toDays) {
    key_ = EVP_EC_gen("P-256");
    certificate_ = X509_new();
    // The version field counts from zero, so 2 means X.509 v3, which extensions require.
    X509_set_version(certificate_, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate_), 7);
    X509_gmtime_adj(X509_getm_notBefore(certificate_), fromDays * 86400);
    X509_gmtime_adj(X509_getm_notAfter(certificate_), toDays * 86400);
    X509_set_pubkey(certificate_, key_);
    X509_NAME* name = X509_get_subject_name(certificate_);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("test"), -1,
                               -1, 0);
    // Issuer equal to subject, with the signature made by its own key, makes the certificate
    // self-signed.
    X509_set_issuer_name(certificate_, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate_, certificate_, nullptr, nullptr, 0);
    X509_EXTENSION* alternative =
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
    X509_add_ext(certificate_, alternative, -1);
    // X509_add_ext stored a copy, so this one is still ours to free.
    X509_EXTENSION_free(alternative);
    // Signing comes last because the signature covers every field set above.
    X509_sign(certificate_, key_, EVP_sha256());
}

CTestCertificate::~CTestCertificate() {
    X509_free(certificate_);
    EVP_PKEY_free(key_);
}

std::string CTestCertificate::Fingerprint() const {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    X509_digest(certificate_, EVP_sha256(), digest, &length);
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // Room for a colon, two hex digits and the terminating NUL; the 32 digest bytes give 32 *
        // 2 + 31 = 95 characters in all.
        char pair[4];
        std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : ":%02X", digest[i]);
        text += pair;
    }
    return text;
}

void CTestCertificate::WritePem(const std::string& path) const {
    FILE* file = std::fopen(path.c_str(), "w");
    PEM_write_X509(file, certificate_);
    std::fclose(file);
}

// The temporary certificate lives until the delegated constructor returns, by which time the
// fingerprint has been copied out.
CTlsPeer::CTlsPeer(Trickle trickle, std::string greeting, int pauseMilliseconds)
    : CTlsPeer(*std::make_unique<CTestCertificate>(-1, 30), trickle, std::move(greeting), pauseMilliseconds) {
}

CTlsPeer::CTlsPeer(const CTestCertificate& certificate, Trickle trickle, std::string greeting,
                   int pauseMilliseconds)
    : trickle_(trickle), greeting_(std::move(greeting)), pause_(pauseMilliseconds) {
    fingerprint_ = certificate.Fingerprint();
    context_ = SSL_CTX_new(TLS_server_method());
    // The context keeps its own references to both.
    SSL_CTX_use_certificate(context_, certificate.Get());
    SSL_CTX_use_PrivateKey(context_, certificate.Key());
    // No session tickets: the server's last flight is its handshake alone.
    SSL_CTX_set_num_tickets(context_, 0);

    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(listen_, reinterpret_cast<sockaddr*>(&address), size);
    ::listen(listen_, 1);
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size);
    // The bind asked for port 0, so the number the kernel chose is known only after getsockname.
    // The socket already listens, so a client may connect before Start and wait in the backlog.
    port_ = ntohs(address.sin_port);
}

// The thread uses both the listening socket and the context, so it must be joined before either is
// released.
CTlsPeer::~CTlsPeer() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    ::close(listen_);
    SSL_CTX_free(context_);
}

CTlsPeer& CTlsPeer::Renegotiate() {
    renegotiate_ = true;
    // TLS 1.3 has no renegotiation, so the session must not settle on it.
    SSL_CTX_set_max_proto_version(context_, TLS1_2_VERSION);
    return *this;
}

void CTlsPeer::Start() {
    thread_ = std::thread([this] { Run(); });
}

// Empties the output BIO first, then waits at most 20 ms for input. A quiet client still gives
// true, so callers loop and the stop flag is seen regularly.
bool CTlsPeer::Pump(ssl_st* ssl, int fd, bool slowly) {
    BIO* output = SSL_get_wbio(ssl);
    char buffer[4096];
    while (BIO_ctrl_pending(output) > 0) {
        // When slow, each byte gets its own send and pause: at 10 ms, 1000 bytes take at least 10
        // seconds.
        int got = BIO_read(output, buffer, slowly ? 1 : static_cast<int>(sizeof buffer));
        if (got <= 0 || !SendAll(fd, std::string_view(buffer, static_cast<size_t>(got)))) {
            return false;
        }
        if (slowly) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause_));
        }
        if (stop_) {
            return false;
        }
    }
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, 20) > 0) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return false;  // the client has gone
        }
        BIO_write(SSL_get_rbio(ssl), buffer, static_cast<int>(n));
    }
    return !stop_;
}

bool CTlsPeer::Exchange(ssl_st* ssl, int fd, bool slowly, bool handshake) {
    for (;;) {
        char byte;
        int result = handshake ? SSL_do_handshake(ssl) : SSL_read(ssl, &byte, 1);
        if (result == 1 && handshake) {
            // The handshake's last bytes may still sit in the output BIO when OpenSSL reports
            // completion, so they are sent before returning.
            return Pump(ssl, fd, slowly);
        }
        if (result == 1) {
            continue;  // a byte read: keep reading
        }
        int error = SSL_get_error(ssl, result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            Pump(ssl, fd, false);  // the alert, if any
            return false;
        }
        if (!Pump(ssl, fd, slowly)) {
            return false;
        }
    }
}

void CTlsPeer::Run() {
    pollfd waiting{listen_, POLLIN, 0};
    // Waiting in 50 ms slices lets the destructor end a peer that no client ever reached.
    while (!stop_ && ::poll(&waiting, 1, 50) == 0) {
    }
    if (stop_) {
        return;
    }
    int fd = ::accept(listen_, nullptr, nullptr);
    SSL* ssl = SSL_new(context_);
    BIO* input = BIO_new(BIO_s_mem());
    BIO* output = BIO_new(BIO_s_mem());
    // An empty input BIO has to mean "try again", so that Exchange sees SSL_ERROR_WANT_READ and
    // pumps; a zero would look like the end of the stream.
    BIO_set_mem_eof_return(input, -1);
    // The session now owns both BIOs, and SSL_free releases them with it.
    SSL_set_bio(ssl, input, output);
    SSL_set_accept_state(ssl);
    if (Exchange(ssl, fd, trickle_ == Trickle::Handshake, true)) {
        SSL_write(ssl, greeting_.data(), static_cast<int>(greeting_.size()));
        bool delivered = Pump(ssl, fd, trickle_ == Trickle::Greeting);
        if (delivered && renegotiate_ && SSL_renegotiate(ssl) == 1) {
            // The request goes out; a client that takes it runs a second
            // handshake, which completes inside the server's next read.
            SSL_do_handshake(ssl);
            bool answered = Pump(ssl, fd, false);
            while (answered && SSL_renegotiate_pending(ssl) == 1) {
                char byte;
                int result = SSL_read(ssl, &byte, 1);
                int error = SSL_get_error(ssl, result);
                answered =
                    (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) && Pump(ssl, fd, false);
                if (!answered) {
                    Pump(ssl, fd, false);  // the alert that ends it
                }
            }
            if (answered) {
                // Set before the reply goes out, so a client that has read the reply finds
                // Renegotiated() already true.
                renegotiated_ = true;
                const char reply[] = "+OK renegotiated\r\n";
                SSL_write(ssl, reply, sizeof reply - 1);
                Pump(ssl, fd, false);
            }
        }
        // Until the client closes.
        Exchange(ssl, fd, false, false);
    }
    SSL_free(ssl);
    ::close(fd);
}

}  // namespace lorrow::test
