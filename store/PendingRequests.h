// CPendingRequests - subscription requests waiting for their owner's reply,
// and the little that the list remembers between cycles to keep its replies
// few: when each address last had a WHO refusal.
//
// A request names one address and one of the four actions, carries a random
// token (128 bits from the kernel's random source, in 32 upper-case hex
// digits) that the owner's reply must hold, and expires 7 days after it was
// made. At most one request exists per address and action, and at most
// kMaxPendingRequests wait at once: a flood of forged requests cannot grow
// the file, or each cycle's work, without bound.
//
// Lookups by token, by address and action, and of WHO and confirmation
// refusals by address
// go through an index, so that a cycle's lookups cost time in proportion to
// the requests plus the lookups, whatever their number (a file of an earlier
// version may hold more than the bound). The index follows the two vectors
// as CMemberIndex follows a list: entries appended with Add (or
// NoteWhoRefusal, NoteConfirmRefusal) are taken in at once; a vector changed in any other way is
// indexed again when its size differs, and every hit is checked against the
// entry it names. A request's token, address and action are never changed in
// place.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>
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
inline constexpr size_t kMaxPendingRequests = 1000;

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
    // When each address was last told that its confirmation named no
    // pending request (the same record as a WHO refusal).
    std::vector<CWhoRefusal> confirmRefusals;

    bool operator==(const CPendingRequests& other) const {
        return requests == other.requests && whoRefusals == other.whoRefusals &&
               confirmRefusals == other.confirmRefusals;
    }

    // FindToken - the request whose token is `token`, or nullptr.
    CPendingRequest* FindToken(std::string_view token);
    // Find - the request of `address` (any letter case) for `action`.
    CPendingRequest* Find(std::string_view address, RequestAction action);
    // Full - kMaxPendingRequests (or more) wait: no request is added.
    bool Full() const { return requests.size() >= kMaxPendingRequests; }
    // Add - appends `request` (the newest) and gives it back; nullptr, and
    // nothing added, when Full.
    CPendingRequest* Add(const CPendingRequest& request);
    // RemoveToken - drops the request with that token; false when none.
    bool RemoveToken(std::string_view token);
    // TokenIn - the token of a request that `text` holds, or "": each run of
    // exactly 32 hex digits (either case) is looked up.
    std::string TokenIn(std::string_view text) const;
    // Expire - drops requests older than kRequestLifetime and WHO and
    // confirmation refusals older than kReplyPause, as of `now`.
    void Expire(std::time_t now);
    // RefusedWhoSince - true when `address` had a WHO refusal after `since`.
    bool RefusedWhoSince(std::string_view address, std::time_t since) const;
    void NoteWhoRefusal(std::string_view address, std::time_t when);
    // RefusedConfirmSince / NoteConfirmRefusal - the same for the reply to a
    // confirmation that names no pending request.
    bool RefusedConfirmSince(std::string_view address, std::time_t since) const;
    void NoteConfirmRefusal(std::string_view address, std::time_t when);

private:
    // The index: positions in the vectors by token and by folded key, and
    // the sizes the vectors had when it was last brought up to date.
    struct Index {
        std::unordered_map<std::string, size_t> byToken;
        std::unordered_map<std::string, size_t> byRequest;
        std::unordered_map<std::string, size_t> byWhoAddress;
        std::unordered_map<std::string, size_t> byConfirmAddress;
        size_t requests = 0;
        size_t whoRefusals = 0;
        size_t confirmRefusals = 0;
        bool built = false;
    };
    // Indexed - the index, rebuilt first when a vector's size changed
    // behind its back; `again` rebuilds it whatever the sizes.
    Index& Indexed(bool again = false) const;
    const CPendingRequest* Lookup(std::string_view token) const;
    const CPendingRequest* Lookup(std::string_view address, RequestAction action) const;
    // LookupRefusal - the entry of `address` in whoRefusals, or in
    // confirmRefusals when `confirm`; NoteRefusal sets or appends it.
    const CWhoRefusal* LookupRefusal(std::string_view address, bool confirm) const;
    void NoteRefusal(std::string_view address, std::time_t when, bool confirm);

    mutable Index index_;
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
