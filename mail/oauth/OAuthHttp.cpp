#include "mail/oauth/OAuthHttp.h"

#include <curl/curl.h>

#include <cstdlib>
#include <mutex>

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
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        why = "the HTTP library could not start";
        return false;
    }
    std::string body = FormBody(fields);
    CBody collected{&answer.body};
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(timeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // The mail connections trust OpenSSL's default paths, which follow
    // SSL_CERT_FILE; libcurl has a bundle path of its own, so it is told.
    if (const char* bundle = std::getenv("SSL_CERT_FILE"); bundle != nullptr && *bundle != '\0') {
        curl_easy_setopt(curl, CURLOPT_CAINFO, bundle);
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &collected);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // The log is in its file before the program waits on the network.
    FlushPendingWrites();
    CURLcode code = curl_easy_perform(curl);
    bool ok = code == CURLE_OK;
    if (ok) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    } else if (collected.tooLong) {
        why = "the answer of " + HostOfUrl(url) + " is longer than any token answer";
    } else {
        why = "no answer from " + HostOfUrl(url) + ": " +
              (error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(code)));
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return ok;
}

}  // namespace lorrow
