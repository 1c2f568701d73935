// COAuthAccount - the access token a login uses, kept fresh.
//
// Before every OAuth login (so before a cycle's, a digest's and Test
// Settings' logins) FreshToken reads LRWOAuth.dat and refreshes an access
// token that has less than 5 minutes or less than half of its lifetime
// left. A refresh that brings a new refresh token (rotation) is saved to
// LRWOAuth.dat before the old one is forgotten; if that save fails, the
// operation stops (the new pair is lost with it, and the next start says to
// sign in again, which is the worst case a kill at that moment leaves too).
//
// A refresh the endpoint refuses while the old access token is still valid
// lets this operation use the old one and logs that a sign-in is due; once
// it has expired, the operation ends with a message that says to sign in
// again and why. RefreshNow is for a server that refused the token: one
// refresh, whatever its time.
#pragma once

#include <string>

#include "core/EngineContext.h"
#include "mail/oauth/OAuthClient.h"

namespace lorrow {

// The advice every "sign in again" message ends with.
inline constexpr const char* kSignInAgain = "Sign in again: Setup, \"Sign in...\", or \"lorrow-cli signin\".";

class COAuthAccount {
public:
    explicit COAuthAccount(CEngineContext& context) : context_(context) {}

    // FreshToken - the access token to log in with. False with `why`, a
    // whole sentence for the failure report.
    bool FreshToken(std::string& token, std::string& why);
    // RefreshNow - a new access token after a server refused the last one.
    bool RefreshNow(std::string& token, std::string& why);

    // NeedsRefresh - less than 5 minutes or less than half of the lifetime
    // left at `now`.
    static bool NeedsRefresh(const COAuthTokens& tokens, std::time_t now);

private:
    // Refresh - one refresh of `tokens`, saved. `mayKeepOld`: a refusal
    // while the old token is still valid keeps it.
    bool Refresh(COAuthTokens& tokens, bool mayKeepOld, std::string& why);

    CEngineContext& context_;
};

}  // namespace lorrow
