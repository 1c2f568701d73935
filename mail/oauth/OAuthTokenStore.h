// COAuthTokenStore - the OAuth 2.0 tokens in "LRWOAuth.dat".
//
// The file lives in the working folder, readable by its owner only (0600),
// and is always replaced atomically: written to a temporary beside it,
// synced, renamed over it, the folder synced. A refresh that brought a new
// refresh token is saved before the caller forgets the old one, so after a
// kill the file holds either the old pair or the new one, never a mixture.
// The tokens reach no other file, the log or a message.
//
// The file is a small JSON object: "account", "access_token",
// "refresh_token", "expires_at" and "received_at" (seconds since the epoch).
#pragma once

#include <ctime>
#include <string>

namespace lorrow {

struct COAuthTokens {
    std::string account;  // the mail account signed in for
    std::string accessToken;
    std::string refreshToken;
    std::time_t expiresAt = 0;   // when the access token ends
    std::time_t receivedAt = 0;  // when it was handed out
};

class COAuthTokenStore {
public:
    static constexpr const char* kFileName = "LRWOAuth.dat";

    // Load - the tokens of the file. True with empty tokens when there is
    // no file (nobody signed in); false with `why` when it cannot be read or
    // is damaged.
    static bool Load(COAuthTokens& tokens, std::string& why);
    // Save - replaces the file with `tokens` (0600, atomic, synced). False
    // with `why`; the previous file is then left as it was.
    static bool Save(const COAuthTokens& tokens, std::string& why);
};

}  // namespace lorrow
