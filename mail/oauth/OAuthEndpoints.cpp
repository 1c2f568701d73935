#include "mail/oauth/OAuthEndpoints.h"

#include <arpa/inet.h>

#include <cctype>

namespace lorrow {

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

}  // namespace

bool IsLoopbackHost(std::string_view host) {
    std::string name = Lower(host);
    if (name == "localhost" || name == "localhost.") {
        return true;
    }
    in_addr v4{};
    if (::inet_pton(AF_INET, name.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    return ::inet_pton(AF_INET6, name.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::string HostOfUrl(std::string_view url) {
    size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) {
        return {};
    }
    std::string_view rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    size_t at = rest.rfind('@');
    if (at != std::string_view::npos) {
        rest = rest.substr(at + 1);
    }
    if (!rest.empty() && rest[0] == '[') {
        size_t close = rest.find(']');
        return std::string(
            rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    }
    return std::string(rest.substr(0, rest.find(':')));
}

bool AllowedEndpoint(std::string_view url, std::string& why) {
    std::string lower = Lower(url.substr(0, 8));
    std::string host = HostOfUrl(url);
    if (host.empty()) {
        why = "the address " + std::string(url) + " is not an absolute http or https address";
        return false;
    }
    if (lower.rfind("https://", 0) == 0) {
        return true;
    }
    if (lower.rfind("http://", 0) == 0 && IsLoopbackHost(host)) {
        return true;
    }
    why = "the address " + std::string(url) + " is not https (only a loopback address may use http)";
    return false;
}

bool EndpointsFor(const CSettings& settings, COAuthEndpoints& endpoints, std::string& why) {
    endpoints = COAuthEndpoints{};
    endpoints.clientId = settings.oauthClientId;
    endpoints.clientSecret = settings.oauthClientSecret;
    switch (OAuthProviderOf(settings.oauthProvider)) {
        case OAuthProvider::Microsoft: {
            const std::string base = "https://login.microsoftonline.com/common/oauth2/v2.0/";
            endpoints.providerName = "Microsoft";
            endpoints.authorizeUrl = base + "authorize";
            endpoints.tokenUrl = base + "token";
            endpoints.deviceUrl = base + "devicecode";
            endpoints.scopes =
                "https://outlook.office.com/POP.AccessAsUser.All https://outlook.office.com/SMTP.Send "
                "offline_access";
            endpoints.redirectHost = "localhost";
            break;
        }
        case OAuthProvider::Google:
            endpoints.providerName = "Google";
            endpoints.authorizeUrl = "https://accounts.google.com/o/oauth2/v2/auth";
            endpoints.tokenUrl = "https://oauth2.googleapis.com/token";
            endpoints.scopes = "https://mail.google.com/";
            endpoints.noDeviceReason =
                "Google does not allow its mail scope in the device sign-in; sign in through the browser "
                "instead";
            break;
        case OAuthProvider::Other:
            endpoints.providerName = "the provider";
            endpoints.authorizeUrl = settings.oauthAuthorizeUrl;
            endpoints.tokenUrl = settings.oauthTokenUrl;
            endpoints.deviceUrl = settings.oauthDeviceUrl;
            endpoints.scopes = settings.oauthScopes;
            endpoints.noDeviceReason = "no \"OAuth Device URL\" is set";
            break;
        case OAuthProvider::None:
            why = "no OAuth provider is chosen (Setup, \"OAuth Provider\")";
            return false;
    }
    if (endpoints.clientId.empty()) {
        why = "no \"OAuth Client ID\" is set (Setup)";
        return false;
    }
    if (endpoints.tokenUrl.empty()) {
        why = "no \"OAuth Token URL\" is set (Setup)";
        return false;
    }
    for (const std::string* url : {&endpoints.authorizeUrl, &endpoints.tokenUrl, &endpoints.deviceUrl}) {
        if (!url->empty() && !AllowedEndpoint(*url, why)) {
            return false;
        }
    }
    return true;
}

}  // namespace lorrow
