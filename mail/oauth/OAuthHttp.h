// OAuthHttp - the HTTP requests of the sign-in: form posts to the token and
// device endpoints (RFC 6749 section 4, RFC 8628 section 3), through libcurl.
//
// Only https, or http to a loopback host (see AllowedEndpoint); no redirect
// is followed. The server's certificate is verified against the trust the
// mail connections use: the system store, or the bundle SSL_CERT_FILE names.
// Each request is bounded by `timeoutSeconds` ("Time Out") as a whole. The
// answer is bounded too (kAnswerLimit): a token endpoint's answer is small.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lorrow {

struct CHttpAnswer {
    long status = 0;
    std::string body;
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

// FormEncode - application/x-www-form-urlencoded escaping of one value.
std::string FormEncode(std::string_view value);
// FormBody - the fields joined as "name=value&...".
std::string FormBody(const FormFields& fields);

// PostForm - POSTs `fields` to `url`. True when an HTTP answer came (of any
// status); false with `why` when none did (refused address, host not found,
// TLS, time-out, an over-long answer).
bool PostForm(const std::string& url, const FormFields& fields, int timeoutSeconds, CHttpAnswer& answer,
              std::string& why);

inline constexpr size_t kAnswerLimit = 1u << 20;

}  // namespace lorrow
