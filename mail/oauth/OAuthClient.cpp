#include "mail/oauth/OAuthClient.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace lorrow {

namespace {

// Printable - a text from the network for a message: control bytes shown as
// "?", cut to a sensible length.
std::string Printable(std::string text) {
    constexpr size_t kLimit = 300;
    if (text.size() > kLimit) {
        text = text.substr(0, kLimit) + "...";
    }
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return text;
}

std::string TextOf(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

long long NumberOf(const nlohmann::json& object, const char* key, long long fallback) {
    auto found = object.find(key);
    if (found == object.end()) {
        return fallback;
    }
    if (found->is_number_integer()) {
        return found->get<long long>();
    }
    // Some endpoints send numbers as strings.
    if (found->is_string()) {
        std::string digits = found->get<std::string>();
        if (!digits.empty() && digits.size() < 10 &&
            digits.find_first_not_of("0123456789") == std::string::npos) {
            return std::stoll(digits);
        }
    }
    return fallback;
}

}  // namespace

CTokenResult COAuthClient::TokenRequest(FormFields fields) const {
    CTokenResult result;
    fields.emplace_back("client_id", endpoints_.clientId);
    if (!endpoints_.clientSecret.empty()) {
        fields.emplace_back("client_secret", endpoints_.clientSecret);
    }
    CHttpAnswer answer;
    if (!PostForm(endpoints_.tokenUrl, fields, timeoutSeconds_, answer, result.why)) {
        return result;
    }
    result.answered = true;
    nlohmann::json body = nlohmann::json::parse(answer.body, nullptr, false);
    if (!body.is_object()) {
        result.why = "the token endpoint answered HTTP " + std::to_string(answer.status) + " without JSON";
        return result;
    }
    result.error = Printable(TextOf(body, "error"));
    if (answer.status == 200 && result.error.empty()) {
        result.accessToken = TextOf(body, "access_token");
        result.refreshToken = TextOf(body, "refresh_token");
        result.expiresIn = NumberOf(body, "expires_in", 3600);
        if (result.accessToken.empty()) {
            result.why = "the token endpoint's answer holds no access token";
            return result;
        }
        result.granted = true;
        return result;
    }
    if (result.error.empty()) {
        result.error = "HTTP " + std::to_string(answer.status);
    }
    std::string description = Printable(TextOf(body, "error_description"));
    result.why = result.error + (description.empty() ? "" : ": " + description);
    return result;
}

CTokenResult COAuthClient::Refresh(const std::string& refreshToken) const {
    return TokenRequest(
        {{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}, {"scope", endpoints_.scopes}});
}

CTokenResult COAuthClient::ExchangeCode(const std::string& code, const std::string& verifier,
                                        const std::string& redirectUri) const {
    return TokenRequest({{"grant_type", "authorization_code"},
                         {"code", code},
                         {"code_verifier", verifier},
                         {"redirect_uri", redirectUri}});
}

CTokenResult COAuthClient::PollDevice(const std::string& deviceCode) const {
    return TokenRequest(
        {{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"}, {"device_code", deviceCode}});
}

bool COAuthClient::StartDevice(CDeviceStart& start, std::string& why) const {
    if (endpoints_.deviceUrl.empty()) {
        why = endpoints_.noDeviceReason;
        return false;
    }
    CHttpAnswer answer;
    if (!PostForm(endpoints_.deviceUrl, {{"client_id", endpoints_.clientId}, {"scope", endpoints_.scopes}},
                  timeoutSeconds_, answer, why)) {
        return false;
    }
    nlohmann::json body = nlohmann::json::parse(answer.body, nullptr, false);
    if (!body.is_object()) {
        why = "the device endpoint answered HTTP " + std::to_string(answer.status) + " without JSON";
        return false;
    }
    start.deviceCode = TextOf(body, "device_code");
    start.userCode = Printable(TextOf(body, "user_code"));
    start.verificationUri = Printable(TextOf(body, "verification_uri"));
    if (start.verificationUri.empty()) {
        start.verificationUri = Printable(TextOf(body, "verification_url"));
    }
    start.interval = static_cast<int>(std::clamp<long long>(NumberOf(body, "interval", 5), 1, 60));
    start.expiresIn = static_cast<int>(std::clamp<long long>(NumberOf(body, "expires_in", 900), 1, 3600));
    if (answer.status != 200 || start.deviceCode.empty() || start.userCode.empty() ||
        start.verificationUri.empty()) {
        std::string error = Printable(TextOf(body, "error"));
        std::string description = Printable(TextOf(body, "error_description"));
        why = "the device endpoint gave no code" + (error.empty() ? "" : ": " + error) +
              (description.empty() ? "" : ": " + description);
        return false;
    }
    return true;
}

void COAuthClient::Apply(const CTokenResult& result, std::time_t now, COAuthTokens& tokens) {
    tokens.accessToken = result.accessToken;
    if (!result.refreshToken.empty()) {
        tokens.refreshToken = result.refreshToken;
    }
    tokens.receivedAt = now;
    tokens.expiresAt = now + static_cast<std::time_t>(std::max<long long>(result.expiresIn, 0));
}

}  // namespace lorrow
