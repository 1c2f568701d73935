// COAuthClient - the requests to a provider's token and device endpoints.
//
// Refresh (RFC 6749 section 6), the authorization code exchange with its
// PKCE verifier (RFC 7636), and the device authorization grant (RFC 8628):
// its start and each poll. Answers are read as JSON; an error answer gives
// its "error" code and "error_description" text, made printable.
#pragma once

#include <ctime>
#include <string>

#include "mail/oauth/OAuthEndpoints.h"
#include "mail/oauth/OAuthHttp.h"
#include "mail/oauth/OAuthTokenStore.h"

namespace lorrow {

// CTokenResult - what a token request gave.
struct CTokenResult {
    bool answered = false;  // an answer came (else `why` says what failed)
    bool granted = false;   // tokens came
    std::string error;      // the endpoint's error code ("invalid_grant", ...)
    std::string why;        // the text for a message: the error's own description, or the failure
    std::string accessToken;
    std::string refreshToken;  // empty when the endpoint kept the old one
    long long expiresIn = 0;   // seconds
};

// CDeviceStart - the answer that starts a device sign-in.
struct CDeviceStart {
    std::string deviceCode;
    std::string userCode;
    std::string verificationUri;
    int interval = 5;     // seconds between polls
    int expiresIn = 900;  // seconds
};

class COAuthClient {
public:
    COAuthClient(COAuthEndpoints endpoints, int timeoutSeconds)
        : endpoints_(std::move(endpoints)), timeoutSeconds_(timeoutSeconds) {}

    const COAuthEndpoints& Endpoints() const { return endpoints_; }

    CTokenResult Refresh(const std::string& refreshToken) const;
    CTokenResult ExchangeCode(const std::string& code, const std::string& verifier,
                              const std::string& redirectUri) const;
    // StartDevice - false with `why` when the endpoint gave no device code.
    bool StartDevice(CDeviceStart& start, std::string& why) const;
    CTokenResult PollDevice(const std::string& deviceCode) const;

    // Apply - the granted tokens onto `tokens` (a refresh token kept when
    // the answer brought none), received at `now`.
    static void Apply(const CTokenResult& result, std::time_t now, COAuthTokens& tokens);

private:
    CTokenResult TokenRequest(FormFields fields) const;

    COAuthEndpoints endpoints_;
    int timeoutSeconds_;
};

}  // namespace lorrow
