#include "mail/oauth/OAuthTokenStore.h"

#include <nlohmann/json.hpp>

#include "platform/Files.h"

namespace lorrow {

namespace {

std::string ReasonText(int reason) {
    return "file error " + std::to_string(reason);
}

}  // namespace

bool COAuthTokenStore::Load(COAuthTokens& tokens, std::string& why) {
    tokens = COAuthTokens{};
    if (!FileExists(kFileName)) {
        return true;
    }
    std::string text;
    int reason = 0;
    if (!ReadWholeFile(kFileName, text, &reason)) {
        why = std::string(kFileName) + " cannot be read (" + ReasonText(reason) + ")";
        return false;
    }
    nlohmann::json stored = nlohmann::json::parse(text, nullptr, false);
    if (!stored.is_object()) {
        why = std::string(kFileName) + " is damaged";
        return false;
    }
    auto text_of = [&](const char* key) {
        auto found = stored.find(key);
        return found != stored.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    auto number_of = [&](const char* key) {
        auto found = stored.find(key);
        return found != stored.end() && found->is_number_integer() ? found->get<std::time_t>() : 0;
    };
    tokens.account = text_of("account");
    tokens.accessToken = text_of("access_token");
    tokens.refreshToken = text_of("refresh_token");
    tokens.expiresAt = number_of("expires_at");
    tokens.receivedAt = number_of("received_at");
    return true;
}

bool COAuthTokenStore::Save(const COAuthTokens& tokens, std::string& why) {
    nlohmann::json stored = {
        {"account", tokens.account},
        {"access_token", tokens.accessToken},
        {"refresh_token", tokens.refreshToken},
        {"expires_at", static_cast<long long>(tokens.expiresAt)},
        {"received_at", static_cast<long long>(tokens.receivedAt)},
    };
    int reason = 0;
    // forceMode: a file someone made readable to others gets 0600 back.
    if (!ReplaceFileAtomically(kFileName, stored.dump(1) + "\n", &reason, 0600, true)) {
        why = std::string(kFileName) + " cannot be written (" + ReasonText(reason) + ")";
        return false;
    }
    return true;
}

}  // namespace lorrow
