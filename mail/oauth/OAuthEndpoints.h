// COAuthEndpoints - where a provider signs in and hands out tokens.
//
// The presets of "OAuth Provider" hold the endpoints and scopes of the two
// providers we know (Microsoft's "common" tenant, for personal and work
// accounts; Google); "other" takes them from the "OAuth ... URL" and "OAuth
// Scopes" keys. Every endpoint must be https, except one on a loopback
// address, which may be http (local servers, tests): a token or a code
// never crosses a network in clear.
#pragma once

#include <string>
#include <string_view>

#include "core/Settings.h"

namespace lorrow {

struct COAuthEndpoints {
    std::string providerName;  // for messages: "Microsoft", "Google", "the provider"
    std::string authorizeUrl;
    std::string tokenUrl;
    std::string deviceUrl;  // empty: no device flow
    std::string scopes;     // blank-separated
    // Why the device flow is not offered, when deviceUrl is empty.
    std::string noDeviceReason;
    // The host name of the loopback redirect (Microsoft registers
    // "http://localhost"; RFC 8252 section 7.3 prefers the address).
    std::string redirectHost = "127.0.0.1";
    std::string clientId;
    std::string clientSecret;
};

// EndpointsFor - the endpoints of the configured provider. False with `why`
// when no provider, no client ID or (for "other") no token URL is set, or an
// endpoint is neither https nor on a loopback host.
bool EndpointsFor(const CSettings& settings, COAuthEndpoints& endpoints, std::string& why);

// IsLoopbackHost - "localhost", an address of 127.0.0.0/8, or ::1.
bool IsLoopbackHost(std::string_view host);
// HostOfUrl - the host part of an absolute URL ("[...]" stripped for IPv6).
std::string HostOfUrl(std::string_view url);
// AllowedEndpoint - https, or http to a loopback host. False with `why`.
bool AllowedEndpoint(std::string_view url, std::string& why);

}  // namespace lorrow
