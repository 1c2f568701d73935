// The shared pieces of the OAuth tests on the real stack: starting the
// stack with the tests' authorization server, settings that sign in there,
// and reading back what the server saw and what the token store holds.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "core/Settings.h"
#include "mail/oauth/OAuthTokenStore.h"
#include "tests/support/MailStack.h"

namespace lorrow::test {

// StartWithAuthorization - "" once the stack and its authorization server
// run, else why not.
inline std::string StartWithAuthorization(CMailStack& stack) {
    std::string why = stack.Start();
    return why.empty() ? stack.StartAuthorizationServer() : why;
}

// UseTestAuthorization - `s` signs in at the tests' authorization server.
inline void UseTestAuthorization(CSettings& s) {
    s.oauthProvider = 3;
    s.oauthClientId = "lorrow-test";
    s.oauthTokenUrl = CMailStack::AuthorizationUrl("/token");
    s.oauthAuthorizeUrl = CMailStack::AuthorizationUrl("/authorize");
    s.oauthDeviceUrl = CMailStack::AuthorizationUrl("/device");
    s.oauthScopes = "mail offline_access";
}

// AuthorizationServerState - what the authorization server has seen; an
// empty object before it has written its first state (a fresh server saves
// its state with its first answer).
inline nlohmann::json AuthorizationServerState() {
    std::string text = CMailStack::AuthorizationState();
    return text.empty() ? nlohmann::json::object() : nlohmann::json::parse(text);
}

// StoredTokens - LRWOAuth.dat as the token store reads it.
inline COAuthTokens StoredTokens() {
    COAuthTokens tokens;
    std::string why;
    EXPECT_TRUE(COAuthTokenStore::Load(tokens, why)) << why;
    return tokens;
}

}  // namespace lorrow::test
