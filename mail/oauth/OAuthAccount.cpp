#include "mail/oauth/OAuthAccount.h"

#include "platform/Clock.h"

namespace lorrow {

bool COAuthAccount::NeedsRefresh(const COAuthTokens& tokens, std::time_t now) {
    constexpr std::time_t kMargin = 5 * 60;
    std::time_t left = tokens.expiresAt - now;
    std::time_t lifetime = tokens.expiresAt - tokens.receivedAt;
    return left < kMargin || left * 2 < lifetime;
}

bool COAuthAccount::FreshToken(std::string& token, std::string& why) {
    COAuthTokens tokens;
    if (!COAuthTokenStore::Load(tokens, why)) {
        why = "The OAuth sign-in cannot be used: " + why + ". " + kSignInAgain;
        return false;
    }
    if (tokens.accessToken.empty() && tokens.refreshToken.empty()) {
        why = std::string("Lorrow is not signed in (LRWOAuth.dat holds no token). ") + kSignInAgain;
        return false;
    }
    if (NeedsRefresh(tokens, CurrentTime()) && !Refresh(tokens, true, why)) {
        return false;
    }
    token = tokens.accessToken;
    return true;
}

bool COAuthAccount::RefreshNow(std::string& token, std::string& why) {
    COAuthTokens tokens;
    if (!COAuthTokenStore::Load(tokens, why)) {
        why = "The OAuth sign-in cannot be used: " + why + ". " + kSignInAgain;
        return false;
    }
    if (!Refresh(tokens, false, why)) {
        return false;
    }
    token = tokens.accessToken;
    return true;
}

bool COAuthAccount::Refresh(COAuthTokens& tokens, bool mayKeepOld, std::string& why) {
    const std::time_t now = CurrentTime();
    const bool oldValid = !tokens.accessToken.empty() && tokens.expiresAt > now;
    if (tokens.refreshToken.empty()) {
        if (mayKeepOld && oldValid) {
            return true;
        }
        why = std::string(oldValid ? "The OAuth access token was refused"
                                   : "The OAuth access token has expired") +
              " and no refresh token is held. " + kSignInAgain;
        return false;
    }
    COAuthEndpoints endpoints;
    if (!EndpointsFor(context_.settings, endpoints, why)) {
        why = "The OAuth token cannot be refreshed: " + why + ".";
        return false;
    }
    context_.Log("Refreshing the OAuth access token at " + HostOfUrl(endpoints.tokenUrl));
    COAuthClient client(endpoints, context_.settings.timeOut);
    CTokenResult result = client.Refresh(tokens.refreshToken);
    if (!result.granted) {
        std::string what = result.answered ? "the token endpoint refused the refresh (" + result.why + ")"
                                           : "the token endpoint could not be reached (" + result.why + ")";
        if (mayKeepOld && oldValid) {
            context_.LogAlways("The OAuth token was not refreshed: " + what +
                               "; the current token is used for now. A sign-in is due. " + kSignInAgain);
            return true;
        }
        why = result.answered ? "The OAuth sign-in has ended: " + what + ". " + kSignInAgain
                              : "The OAuth token could not be refreshed: " + what + ".";
        return false;
    }
    COAuthClient::Apply(result, now, tokens);
    // The new refresh token is on disk before the old one goes out of use.
    if (!COAuthTokenStore::Save(tokens, why)) {
        why = "The refreshed OAuth token could not be kept: " + why + ". " + kSignInAgain;
        return false;
    }
    context_.Log(std::string("OAuth access token refreshed") +
                 (result.refreshToken.empty() ? "" : "; the new refresh token is kept"));
    return true;
}

}  // namespace lorrow
