#include "mail/oauth/OAuthHttp.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdlib>

#include "mail/oauth/OAuthEndpoints.h"
#include "platform/PendingWrites.h"

namespace lorrow {

namespace {

struct CBody {
    std::string* text;
    bool tooLong = false;
};

size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<CBody*>(user);
    size_t bytes = size * count;
    if (body->text->size() + bytes > kAnswerLimit) {
        body->tooLong = true;
        return 0;  // ends the transfer
    }
    body->text->append(data, bytes);
    return bytes;
}

// CCurl - libcurl, loaded at the first request rather than linked: it brings
// a score of libraries (Kerberos, LDAP, SSH, RTMP, GnuTLS...) whose loading
// would lengthen every start of the program, while only a list that signs in
// with OAuth ever makes a request. Set up once, for the life of the process.
struct CCurl {
    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_setopt) setopt = nullptr;
    decltype(&::curl_easy_perform) perform = nullptr;
    decltype(&::curl_easy_getinfo) getinfo = nullptr;
    decltype(&::curl_easy_strerror) errorText = nullptr;
    decltype(&::curl_easy_cleanup) cleanup = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
    std::string problem;  // why libcurl cannot be used; empty when it can
};

constexpr const char* kCurlLibrary = "libcurl.so.4";

template <typename F>
void Resolve(void* library, const char* name, F& function, std::string& problem) {
    function = reinterpret_cast<F>(::dlsym(library, name));
    if (function == nullptr && problem.empty()) {
        problem = std::string("the HTTP library ") + kCurlLibrary + " has no " + name;
    }
}

CCurl LoadCurl() {
    CCurl curl;
    void* library = ::dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = ::dlerror();
        curl.problem = std::string("the HTTP library ") + kCurlLibrary + " cannot be loaded" +
                       (reason != nullptr ? std::string(": ") + reason : std::string());
        return curl;
    }
    std::string& problem = curl.problem;
    Resolve(library, "curl_global_init", curl.globalInit, problem);
    Resolve(library, "curl_easy_init", curl.easyInit, problem);
    Resolve(library, "curl_easy_setopt", curl.setopt, problem);
    Resolve(library, "curl_easy_perform", curl.perform, problem);
    Resolve(library, "curl_easy_getinfo", curl.getinfo, problem);
    Resolve(library, "curl_easy_strerror", curl.errorText, problem);
    Resolve(library, "curl_easy_cleanup", curl.cleanup, problem);
    Resolve(library, "curl_slist_append", curl.slistAppend, problem);
    Resolve(library, "curl_slist_free_all", curl.slistFreeAll, problem);
    if (problem.empty() && curl.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        problem = "the HTTP library could not start";
    }
    return curl;
}

// Curl - the loaded library (thread-safe: a function-local static).
const CCurl& Curl() {
    static const CCurl curl = LoadCurl();
    return curl;
}

}  // namespace

std::string FormEncode(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : value) {
        auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

std::string FormBody(const FormFields& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        body += (body.empty() ? "" : "&") + FormEncode(name) + "=" + FormEncode(value);
    }
    return body;
}

bool PostForm(const std::string& url, const FormFields& fields, int timeoutSeconds, CHttpAnswer& answer,
              std::string& why) {
    answer = CHttpAnswer{};
    if (!AllowedEndpoint(url, why)) {
        return false;
    }
    const CCurl& api = Curl();
    if (!api.problem.empty()) {
        why = api.problem;
        return false;
    }
    CURL* curl = api.easyInit();
    if (curl == nullptr) {
        why = "the HTTP library could not start";
        return false;
    }
    std::string body = FormBody(fields);
    CBody collected{&answer.body};
    char error[CURL_ERROR_SIZE] = {};
    api.setopt(curl, CURLOPT_URL, url.c_str());
    api.setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
    api.setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    api.setopt(curl, CURLOPT_NOSIGNAL, 1L);
    api.setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    api.setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    api.setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(timeoutSeconds));
    api.setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    api.setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // The mail connections trust OpenSSL's default paths, which follow
    // SSL_CERT_FILE; libcurl has a bundle path of its own, so it is told.
    if (const char* bundle = std::getenv("SSL_CERT_FILE"); bundle != nullptr && *bundle != '\0') {
        api.setopt(curl, CURLOPT_CAINFO, bundle);
    }
    api.setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    api.setopt(curl, CURLOPT_WRITEDATA, &collected);
    api.setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_slist* headers = api.slistAppend(nullptr, "Accept: application/json");
    api.setopt(curl, CURLOPT_HTTPHEADER, headers);
    // The log is in its file before the program waits on the network.
    FlushPendingWrites();
    CURLcode code = api.perform(curl);
    bool ok = code == CURLE_OK;
    if (ok) {
        api.getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    } else if (collected.tooLong) {
        why = "the answer of " + HostOfUrl(url) + " is longer than any token answer";
    } else {
        why = "no answer from " + HostOfUrl(url) + ": " +
              (error[0] != '\0' ? std::string(error) : std::string(api.errorText(code)));
    }
    api.slistFreeAll(headers);
    api.cleanup(curl);
    return ok;
}

}  // namespace lorrow
