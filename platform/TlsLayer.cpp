#include "platform/TlsLayer.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <cstdio>

namespace lorrow {

namespace {

// IsAddress - `host` is a dotted IPv4 or an IPv6 address, not a name.
bool IsAddress(const std::string& host) {
    unsigned char buffer[16];
    return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// OpenSslReason - the reason of the oldest queued OpenSSL error, emptied.
std::string OpenSslReason() {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return "the connection ended during the TLS exchange";
    }
    const char* reason = ERR_reason_error_string(code);
    if (reason == nullptr) {
        return "error " + std::to_string(code);
    }
    // What a plain-text answer looks like to the record layer: most often
    // the security chosen does not fit the port.
    if (std::string(reason) == "wrong version number" || std::string(reason) == "packet length too long") {
        return std::string("the server does not answer in TLS (") + reason +
               "); check the port and the security chosen for it";
    }
    return reason;
}

// FingerprintOf - the SHA-256 of `certificate` (DER) as upper-case hex pairs
// joined by ':'; empty when it cannot be made.
std::string FingerprintOf(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (certificate == nullptr || X509_digest(certificate, EVP_sha256(), digest, &length) != 1) {
        return {};
    }
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : ":%02X", digest[i]);
        text += pair;
    }
    return text;
}

}  // namespace

int CTlsLayer::VerifyCallback(int preverified, x509_store_ctx_st* store) {
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* layer = ssl != nullptr ? static_cast<CTlsLayer*>(SSL_get_app_data(ssl)) : nullptr;
    return layer != nullptr && layer->Judge(preverified == 1, store) ? 1 : 0;
}

bool CTlsLayer::Judge(bool preverified, x509_store_ctx_st* store) {
    // The certificate the chain is built for: the server's own.
    seenFingerprint_ = FingerprintOf(X509_STORE_CTX_get0_cert(store));
    if (preverified) {
        return true;
    }
    if (!pin_.empty() && NormalisedFingerprint(seenFingerprint_) == pin_) {
        return true;  // the one certificate the operator chose to trust
    }
    certificateRefused_ = true;
    failure_ = "The certificate of " + host_ +
               " is not trusted: " + VerifyReason(X509_STORE_CTX_get_error(store)) +
               ". SHA-256 fingerprint: " + seenFingerprint_;
    return false;
}

CTlsLayer::~CTlsLayer() {
    End();
}

void CTlsLayer::End() {
    if (ssl_ != nullptr) {
        SSL_free(ssl_);  // frees both memory buffers too
        ssl_ = nullptr;
    }
    if (context_ != nullptr) {
        SSL_CTX_free(context_);
        context_ = nullptr;
    }
}

void CTlsLayer::Fail(const std::string& reason) {
    failure_ = "TLS with " + host_ + " failed: " + reason;
}

bool CTlsLayer::Begin(const std::string& host, const std::string& pinnedFingerprint) {
    End();
    host_ = host;
    pin_ = NormalisedFingerprint(pinnedFingerprint);
    failure_.clear();
    seenFingerprint_.clear();
    certificateRefused_ = false;
    ERR_clear_error();
    context_ = SSL_CTX_new(TLS_client_method());
    if (context_ == nullptr) {
        Fail(OpenSslReason());
        return false;
    }
    SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
    // A TLS 1.2 server may not swap the session (and its certificate) under
    // a connection that has been checked: a request to renegotiate is
    // refused. TLS 1.3 has no renegotiation.
    SSL_CTX_set_options(context_, SSL_OP_NO_RENEGOTIATION);
    // Every certificate the server shows, in any handshake, goes through
    // Judge: the chain and the name, or the pinned fingerprint. A refusal
    // ends the handshake there, described by host, reason and fingerprint.
    // CheckPeer looks again once the handshake is done.
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, &CTlsLayer::VerifyCallback);
    if (SSL_CTX_set_default_verify_paths(context_) != 1) {
        Fail("the system's certificate store cannot be read (" + OpenSslReason() + ")");
        End();
        return false;
    }
    ssl_ = SSL_new(context_);
    BIO* input = BIO_new(BIO_s_mem());
    BIO* output = BIO_new(BIO_s_mem());
    if (ssl_ == nullptr || input == nullptr || output == nullptr) {
        BIO_free(input);
        BIO_free(output);
        Fail(OpenSslReason());
        End();
        return false;
    }
    // An empty input buffer means "wait for more", not the end of the stream.
    BIO_set_mem_eof_return(input, -1);
    SSL_set_bio(ssl_, input, output);
    SSL_set_app_data(ssl_, this);
    bool named = false;
    if (IsAddress(host)) {
        named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host.c_str()) == 1;
    } else {
        // SNI: servers with several names pick the certificate by it.
        named = SSL_set_tlsext_host_name(ssl_, host.c_str()) == 1 && SSL_set1_host(ssl_, host.c_str()) == 1;
    }
    if (!named) {
        Fail("the host name \"" + host + "\" cannot be checked (" + OpenSslReason() + ")");
        End();
        return false;
    }
    SSL_set_connect_state(ssl_);
    return true;
}

CTlsLayer::Step CTlsLayer::Handshake() {
    if (ssl_ == nullptr) {
        Fail("no session");
        return Step::Failed;
    }
    ERR_clear_error();
    int result = SSL_do_handshake(ssl_);
    if (result == 1) {
        return CheckPeer() ? Step::Done : Step::Failed;
    }
    int error = SSL_get_error(ssl_, result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        return Step::NeedInput;
    }
    if (!certificateRefused_) {
        Fail(OpenSslReason());  // a refused certificate has said why already
    }
    ERR_clear_error();
    return Step::Failed;
}

bool CTlsLayer::CheckPeer() {
    X509* certificate = SSL_get0_peer_certificate(ssl_);
    if (certificate == nullptr) {
        Fail("the server sent no certificate");
        return false;
    }
    long result = SSL_get_verify_result(ssl_);
    if (result == X509_V_OK) {
        return true;
    }
    std::string fingerprint = Fingerprint();
    if (!pin_.empty() && NormalisedFingerprint(fingerprint) == pin_) {
        return true;
    }
    certificateRefused_ = true;
    failure_ = "The certificate of " + host_ + " is not trusted: " + VerifyReason(result) +
               ". SHA-256 fingerprint: " + fingerprint;
    return false;
}

long CTlsLayer::Read(char* buffer, std::size_t size) {
    if (ssl_ == nullptr) {
        Fail("no session");
        return -2;
    }
    ERR_clear_error();
    size_t done = 0;
    if (SSL_read_ex(ssl_, buffer, size, &done) == 1) {
        return static_cast<long>(done);
    }
    int error = SSL_get_error(ssl_, 0);
    if (error == SSL_ERROR_ZERO_RETURN) {
        return 0;
    }
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        return -1;
    }
    if (!certificateRefused_) {
        Fail(OpenSslReason());
    }
    ERR_clear_error();
    return -2;
}

bool CTlsLayer::Write(std::string_view data) {
    if (ssl_ == nullptr) {
        Fail("no session");
        return false;
    }
    ERR_clear_error();
    // The output is a memory buffer: a write completes at once.
    while (!data.empty()) {
        size_t done = 0;
        if (SSL_write_ex(ssl_, data.data(), data.size(), &done) != 1) {
            Fail(OpenSslReason());
            return false;
        }
        data.remove_prefix(done);
    }
    return true;
}

std::string CTlsLayer::TakeOutput() {
    std::string bytes;
    if (ssl_ == nullptr) {
        return bytes;
    }
    BIO* output = SSL_get_wbio(ssl_);
    size_t pending = BIO_ctrl_pending(output);
    if (pending > 0) {
        bytes.resize(pending);
        int got = BIO_read(output, bytes.data(), static_cast<int>(pending));
        bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    return bytes;
}

bool CTlsLayer::HasOutput() const {
    return ssl_ != nullptr && BIO_ctrl_pending(SSL_get_wbio(ssl_)) > 0;
}

void CTlsLayer::GiveInput(const char* data, std::size_t size) {
    if (ssl_ != nullptr && size > 0) {
        BIO_write(SSL_get_rbio(ssl_), data, static_cast<int>(size));
    }
}

void CTlsLayer::Shutdown() {
    if (ssl_ != nullptr && SSL_is_init_finished(ssl_)) {
        ERR_clear_error();
        SSL_shutdown(ssl_);
        ERR_clear_error();
    }
}

std::string CTlsLayer::Fingerprint() const {
    X509* certificate = ssl_ != nullptr ? SSL_get0_peer_certificate(ssl_) : nullptr;
    // A refused certificate never becomes the session's: the one judged.
    return certificate != nullptr ? FingerprintOf(certificate) : seenFingerprint_;
}

std::string CTlsLayer::NormalisedFingerprint(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

std::string CTlsLayer::VerifyReason(long result) {
    switch (result) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return "the certificate has expired";
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return "the certificate is not valid yet";
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
            return "the certificate is self-signed";
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
            return "the certificate chain ends in a self-signed certificate that is not trusted";
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            return "the certificate is signed by an unknown authority";
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return "the certificate is for another host name";
        case X509_V_ERR_CERT_REVOKED:
            return "the certificate has been revoked";
        default:
            return X509_verify_cert_error_string(result);
    }
}

}  // namespace lorrow
