// COAuthSignIn - signing in once, in the browser or with a device code.
//
// The browser flow (RFC 8252, authorization code with PKCE S256, RFC 7636):
// a listener on 127.0.0.1 on a free port takes the redirect, the front end
// opens the address (or prints it), and the answer's `state` must equal the
// one sent: a redirect with a wrong or missing `state` gets an error page
// and its code is never exchanged, and the listener waits on. The device
// flow (RFC 8628): the front end shows the code and the address, and the
// token endpoint is polled at the given interval (longer after
// "slow_down"), until a token, "expired_token", "access_denied" or the end
// of the code's life. Either waits at most kTimeoutSeconds, and stops when
// the front end says so. The tokens go to LRWOAuth.dat for the account.
#pragma once

#include <ctime>
#include <string>

#include "core/Settings.h"
#include "mail/oauth/OAuthClient.h"

namespace lorrow {

// COAuthSignInUi - what a sign-in asks of the front end.
class COAuthSignInUi {
public:
    virtual ~COAuthSignInUi() = default;
    // OpenAddress - the address to sign in at (the browser flow).
    virtual void OpenAddress(const std::string& url) = 0;
    // ShowDeviceCode - the code to enter at `uri` (the device flow).
    virtual void ShowDeviceCode(const std::string& uri, const std::string& code) = 0;
    // KeepWaiting - called about every tenth of a second while waiting; the
    // front end dispatches its events here. False: the operator gave up.
    virtual bool KeepWaiting() = 0;
};

// CSignInState - what LRWOAuth.dat holds, for the Setup page and
// "lorrow-cli signin --status".
struct CSignInState {
    bool signedIn = false;  // a refresh token, or an access token not expired
    std::string account;
    std::time_t expiresAt = 0;
    bool refreshHeld = false;
    std::string problem;  // the file cannot be read
};
CSignInState ReadSignInState(std::time_t now);
// SignInStateText - one line: the account, the token's expiry, the refresh.
std::string SignInStateText(const CSignInState& state, std::time_t now);
// SignInAccount - the account the sign-in is for ("User ID" when POP3 uses
// OAuth, else the SMTP account).
std::string SignInAccount(const CSettings& settings);

class COAuthSignIn {
public:
    static constexpr int kTimeoutSeconds = 300;

    COAuthSignIn(const CSettings& settings, COAuthSignInUi& ui) : settings_(settings), ui_(ui) {}

    // WithBrowser / WithDevice - true once signed in and saved; `message`
    // says what happened either way.
    bool WithBrowser(std::string& message);
    bool WithDevice(std::string& message);

    // The PKCE pieces, for the tests: a verifier of 43 characters and its
    // S256 challenge (base64url without padding).
    static std::string MakeVerifier();
    static std::string ChallengeOf(const std::string& verifier);

private:
    bool Save(const CTokenResult& result, std::string& message);
    // Wait - waits `seconds` in short steps; false when the front end gave up.
    bool Wait(int seconds);

    const CSettings& settings_;
    COAuthSignInUi& ui_;
};

}  // namespace lorrow
