// CPendingRequests - subscription requests waiting for their owner's reply,
// and the little that the list remembers between cycles to keep its replies
// few: when each address last had a WHO refusal.
//
// A request names one address and one of the four actions, carries a random
// token (128 bits from the kernel's random source, in 32 upper-case hex
// digits) that the owner's reply must hold, and expires 7 days after it was
// made. At most one request exists per address and action.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace lorrow {

enum class RequestAction { Subscribe, SubscribeDigest, Unsubscribe, UnsubscribeDigest };

// ActionName - "SUBSCRIBE", "SUBSCRIBE DIGEST", "UNSUBSCRIBE" or
// "UNSUBSCRIBE DIGEST"; ActionFromName reverses it (false for another text).
const char* ActionName(RequestAction action);
bool ActionFromName(std::string_view name, RequestAction& action);
bool IsDigestAction(RequestAction action);
bool IsSubscribeAction(RequestAction action);

inline constexpr std::time_t kRequestLifetime = 7 * 24 * 60 * 60;
inline constexpr std::time_t kReplyPause = 24 * 60 * 60;
inline constexpr size_t kTokenLength = 32;

struct CPendingRequest {
    std::string token;
    std::string address;
    RequestAction action = RequestAction::Subscribe;
    std::time_t requested = 0;  // when it was first asked for
    std::time_t mailed = 0;     // when its confirmation was last mailed; 0: not yet
    bool operator==(const CPendingRequest&) const = default;
};

struct CWhoRefusal {
    std::string address;
    std::time_t when = 0;
    bool operator==(const CWhoRefusal&) const = default;
};

class CPendingRequests {
public:
    std::vector<CPendingRequest> requests;  // oldest first
    std::vector<CWhoRefusal> whoRefusals;

    bool operator==(const CPendingRequests&) const = default;

    // FindToken - the request whose token is `token`, or nullptr.
    CPendingRequest* FindToken(std::string_view token);
    // Find - the request of `address` (any letter case) for `action`.
    CPendingRequest* Find(std::string_view address, RequestAction action);
    // RemoveToken - drops the request with that token; false when none.
    bool RemoveToken(std::string_view token);
    // TokenIn - the token of a request that `text` holds, or "": each run of
    // exactly 32 hex digits (either case) is looked up.
    std::string TokenIn(std::string_view text) const;
    // Expire - drops requests older than kRequestLifetime and WHO refusals
    // older than kReplyPause, as of `now`.
    void Expire(std::time_t now);
    // RefusedWhoSince - true when `address` had a WHO refusal after `since`.
    bool RefusedWhoSince(std::string_view address, std::time_t since) const;
    void NoteWhoRefusal(std::string_view address, std::time_t when);
};

// TokenCandidates - each run of exactly 32 hex digits in `text`, upper-cased,
// in order.
std::vector<std::string> TokenCandidates(std::string_view text);
// IsToken - 32 upper-case hex digits.
bool IsToken(std::string_view text);
// NewRequestToken - a fresh token from getrandom(2); false (with `error`)
// when the kernel gives no random bytes.
bool NewRequestToken(std::string& token, std::string& error);

}  // namespace lorrow
