// OpenSslOnDemand - the OpenSSL functions the program calls (the TLS layer
// under the socket, the OAuth sign-in's random bytes and digest), each
// forwarding to libssl.so.3 / libcrypto.so.3 loaded at the first call rather
// than linked. Linked, the two libraries cost every start of the desktop
// program and of lorrow-cli a few milliseconds of mapping and relocating,
// while only a check or a sign-in ever uses them. Each function is looked up
// once, under OpenSSL's own name, in the library that holds it.
//
// When a library cannot be loaded (or lacks a function), nothing crashes: the
// calls that begin a TLS session (TLS_client_method, SSL_CTX_new) fail, and
// the error queue then gives the reason, which the TLS layer reports as it
// reports any OpenSSL failure; RAND_bytes still gives the kernel's random
// bytes (getrandom), and a digest that cannot be made fails with an empty
// result.
#include <dlfcn.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/random.h>

#include <cerrno>
#include <string>

namespace {

enum class Library { Ssl, Crypto };

struct CLoaded {
    void* ssl = nullptr;
    void* crypto = nullptr;
    std::string problem;  // why OpenSSL cannot be used; empty when it can
};

void* Open(const char* name, std::string& problem) {
    void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr && problem.empty()) {
        const char* reason = ::dlerror();
        problem = std::string("the TLS library ") + name + " cannot be loaded" +
                  (reason != nullptr ? std::string(": ") + reason : std::string());
    }
    return library;
}

// Loaded - both libraries, loaded once for the life of the process.
const CLoaded& Loaded() {
    static const CLoaded loaded = [] {
        CLoaded made;
        made.crypto = Open("libcrypto.so.3", made.problem);
        made.ssl = Open("libssl.so.3", made.problem);
        return made;
    }();
    return loaded;
}

// Real - the library's own function `name`, or nullptr.
template <typename F>
F Real(Library library, const char* name) {
    const CLoaded& loaded = Loaded();
    void* handle = library == Library::Ssl ? loaded.ssl : loaded.crypto;
    return handle != nullptr ? reinterpret_cast<F>(::dlsym(handle, name)) : nullptr;
}

// A code no OpenSSL error has, for the reason that OpenSSL is not there.
constexpr unsigned long kNotLoadedError = ~0UL;
thread_local bool notLoadedQueued = false;

void QueueNotLoaded() {
    notLoadedQueued = true;
}

}  // namespace

// Each forwarder: its real function, looked up at the first call, then
// called with the same arguments; `failed` when there is none.
#define LORROW_FORWARD(library, result, name, parameters, arguments, failed)       \
    extern "C" result name parameters {                                            \
        static const auto real = Real<decltype(&::name)>(Library::library, #name); \
        if (real == nullptr) {                                                     \
            QueueNotLoaded();                                                      \
            return failed;                                                         \
        }                                                                          \
        return real arguments;                                                     \
    }
#define LORROW_FORWARD_VOID(library, name, parameters, arguments)                  \
    extern "C" void name parameters {                                              \
        static const auto real = Real<decltype(&::name)>(Library::library, #name); \
        if (real != nullptr) {                                                     \
            real arguments;                                                        \
        }                                                                          \
    }

// libcrypto: memory BIOs, the error queue, digests, certificates.
LORROW_FORWARD(Crypto, long, BIO_ctrl, (BIO * b, int cmd, long larg, void* parg), (b, cmd, larg, parg), 0)
LORROW_FORWARD(Crypto, size_t, BIO_ctrl_pending, (BIO * b), (b), 0)
LORROW_FORWARD(Crypto, int, BIO_free, (BIO * a), (a), 0)
LORROW_FORWARD(Crypto, BIO*, BIO_new, (const BIO_METHOD* type), (type), nullptr)
LORROW_FORWARD(Crypto, int, BIO_read, (BIO * b, void* data, int length), (b, data, length), -1)
LORROW_FORWARD(Crypto, const BIO_METHOD*, BIO_s_mem, (void), (), nullptr)
LORROW_FORWARD(Crypto, int, BIO_write, (BIO * b, const void* data, int length), (b, data, length), -1)
LORROW_FORWARD(Crypto, const EVP_MD*, EVP_sha256, (void), (), nullptr)
LORROW_FORWARD(Crypto, int, X509_digest,
               (const X509* data, const EVP_MD* type, unsigned char* md, unsigned int* length),
               (data, type, md, length), 0)
LORROW_FORWARD(Crypto, X509*, X509_STORE_CTX_get0_cert, (const X509_STORE_CTX* context), (context), nullptr)
LORROW_FORWARD(Crypto, int, X509_STORE_CTX_get_error, (const X509_STORE_CTX* context), (context), 0)
LORROW_FORWARD(Crypto, void*, X509_STORE_CTX_get_ex_data, (const X509_STORE_CTX* context, int index),
               (context, index), nullptr)
LORROW_FORWARD(Crypto, int, X509_VERIFY_PARAM_set1_ip_asc, (X509_VERIFY_PARAM * param, const char* address),
               (param, address), 0)
LORROW_FORWARD(Crypto, const char*, X509_verify_cert_error_string, (long n), (n), "certificate error")
// The test mail stack's token signature and encoding, which programs built
// with it take from here as well.
LORROW_FORWARD(Crypto, int, EVP_EncodeBlock, (unsigned char* t, const unsigned char* f, int n), (t, f, n), -1)
LORROW_FORWARD(Crypto, unsigned char*, EVP_Q_mac,
               (OSSL_LIB_CTX * context, const char* name, const char* properties, const char* subalgorithm,
                const OSSL_PARAM* params, const void* key, size_t keyLength, const unsigned char* data,
                size_t dataLength, unsigned char* out, size_t outSize, size_t* outLength),
               (context, name, properties, subalgorithm, params, key, keyLength, data, dataLength, out,
                outSize, outLength),
               nullptr)

extern "C" void ERR_clear_error(void) {
    static const auto real = Real<decltype(&::ERR_clear_error)>(Library::Crypto, "ERR_clear_error");
    notLoadedQueued = false;
    if (real != nullptr) {
        real();
    }
}

extern "C" unsigned long ERR_get_error(void) {
    static const auto real = Real<decltype(&::ERR_get_error)>(Library::Crypto, "ERR_get_error");
    if (notLoadedQueued) {
        notLoadedQueued = false;
        return kNotLoadedError;
    }
    return real != nullptr ? real() : 0;
}

extern "C" const char* ERR_reason_error_string(unsigned long e) {
    static const auto real =
        Real<decltype(&::ERR_reason_error_string)>(Library::Crypto, "ERR_reason_error_string");
    if (e == kNotLoadedError) {
        const std::string& problem = Loaded().problem;
        return problem.empty() ? "the TLS library lacks a function" : problem.c_str();
    }
    return real != nullptr ? real(e) : nullptr;
}

extern "C" int RAND_bytes(unsigned char* buffer, int count) {
    static const auto real = Real<decltype(&::RAND_bytes)>(Library::Crypto, "RAND_bytes");
    if (real != nullptr) {
        return real(buffer, count);
    }
    // The kernel's generator, which OpenSSL itself draws on.
    for (int done = 0; done < count;) {
        ssize_t got = ::getrandom(buffer + done, static_cast<size_t>(count - done), 0);
        if (got < 0 && errno != EINTR) {
            return 0;
        }
        done += got > 0 ? static_cast<int>(got) : 0;
    }
    return 1;
}

extern "C" int EVP_Digest(const void* data, size_t count, unsigned char* md, unsigned int* size,
                          const EVP_MD* type, ENGINE* impl) {
    static const auto real = Real<decltype(&::EVP_Digest)>(Library::Crypto, "EVP_Digest");
    if (real == nullptr || type == nullptr) {
        if (size != nullptr) {
            *size = 0;
        }
        return 0;
    }
    return real(data, count, md, size, type, impl);
}

// libssl: the client context and session.
LORROW_FORWARD(Ssl, const SSL_METHOD*, TLS_client_method, (void), (), nullptr)
LORROW_FORWARD(Ssl, long, SSL_CTX_ctrl, (SSL_CTX * context, int cmd, long larg, void* parg),
               (context, cmd, larg, parg), 0)
LORROW_FORWARD_VOID(Ssl, SSL_CTX_free, (SSL_CTX * context), (context))
LORROW_FORWARD(Ssl, SSL_CTX*, SSL_CTX_new, (const SSL_METHOD* method), (method), nullptr)
LORROW_FORWARD(Ssl, int, SSL_CTX_set_default_verify_paths, (SSL_CTX * context), (context), 0)
LORROW_FORWARD(Ssl, uint64_t, SSL_CTX_set_options, (SSL_CTX * context, uint64_t options), (context, options),
               0)
LORROW_FORWARD_VOID(Ssl, SSL_CTX_set_verify, (SSL_CTX * context, int mode, SSL_verify_cb callback),
                    (context, mode, callback))
LORROW_FORWARD(Ssl, long, SSL_ctrl, (SSL * ssl, int cmd, long larg, void* parg), (ssl, cmd, larg, parg), 0)
LORROW_FORWARD(Ssl, int, SSL_do_handshake, (SSL * ssl), (ssl), -1)
LORROW_FORWARD_VOID(Ssl, SSL_free, (SSL * ssl), (ssl))
LORROW_FORWARD(Ssl, X509_VERIFY_PARAM*, SSL_get0_param, (SSL * ssl), (ssl), nullptr)
LORROW_FORWARD(Ssl, X509*, SSL_get0_peer_certificate, (const SSL* ssl), (ssl), nullptr)
LORROW_FORWARD(Ssl, int, SSL_get_error, (const SSL* ssl, int code), (ssl, code), SSL_ERROR_SSL)
LORROW_FORWARD(Ssl, void*, SSL_get_ex_data, (const SSL* ssl, int index), (ssl, index), nullptr)
LORROW_FORWARD(Ssl, int, SSL_get_ex_data_X509_STORE_CTX_idx, (void), (), -1)
LORROW_FORWARD(Ssl, BIO*, SSL_get_rbio, (const SSL* ssl), (ssl), nullptr)
LORROW_FORWARD(Ssl, long, SSL_get_verify_result, (const SSL* ssl), (ssl), X509_V_ERR_UNSPECIFIED)
LORROW_FORWARD(Ssl, BIO*, SSL_get_wbio, (const SSL* ssl), (ssl), nullptr)
LORROW_FORWARD(Ssl, int, SSL_is_init_finished, (const SSL* ssl), (ssl), 0)
LORROW_FORWARD(Ssl, SSL*, SSL_new, (SSL_CTX * context), (context), nullptr)
LORROW_FORWARD(Ssl, int, SSL_read_ex, (SSL * ssl, void* buffer, size_t count, size_t* read),
               (ssl, buffer, count, read), 0)
LORROW_FORWARD(Ssl, int, SSL_set1_host, (SSL * ssl, const char* host), (ssl, host), 0)
LORROW_FORWARD_VOID(Ssl, SSL_set_bio, (SSL * ssl, BIO* input, BIO* output), (ssl, input, output))
LORROW_FORWARD_VOID(Ssl, SSL_set_connect_state, (SSL * ssl), (ssl))
LORROW_FORWARD(Ssl, int, SSL_set_ex_data, (SSL * ssl, int index, void* data), (ssl, index, data), 0)
LORROW_FORWARD(Ssl, int, SSL_shutdown, (SSL * ssl), (ssl), -1)
LORROW_FORWARD(Ssl, int, SSL_write_ex, (SSL * ssl, const void* buffer, size_t count, size_t* written),
               (ssl, buffer, count, written), 0)
