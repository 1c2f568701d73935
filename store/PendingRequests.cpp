/*
 * Keeps requests and refusals in plain vectors and answers lookups through hash maps that hold
 * positions in them. A lookup gets the maps from Indexed, follows the position and compares the
 * entry found there; a mismatch brings one forced rebuild before the answer is nullptr. Appends
 * enter their own position in the maps, while removals only change a vector's size, which the next
 * Indexed call notices. The free functions make and recognise tokens and translate action names.
 */
#include "store/PendingRequests.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "store/MemberAddress.h"

namespace lorrow {

namespace {

// Indexed by the numeric value of RequestAction, so the order here must stay that of the enum.
constexpr const char* kActionNames[] = {"SUBSCRIBE", "SUBSCRIBE DIGEST", "UNSUBSCRIBE", "UNSUBSCRIBE DIGEST"};
constexpr const char* kHexDigits = "0123456789ABCDEF";

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Folded - `address` as SameAddress compares it.
std::string Folded(std::string_view address) {
    std::string folded(address);
    std::transform(folded.begin(), folded.end(), folded.begin(), Lower);
    return folded;
}

// RequestKey - the index key of one address and action.
std::string RequestKey(std::string_view address, RequestAction action) {
    return static_cast<char>('0' + static_cast<int>(action)) + Folded(address);
}

}  // namespace

const char* ActionName(RequestAction action) {
    return kActionNames[static_cast<int>(action)];
}

bool ActionFromName(std::string_view name, RequestAction& action) {
    // The bound is the length of kActionNames; a new action needs both changed. The comparison is
    // exact, letter case included, and `action` is left alone when nothing matches.
    for (int i = 0; i < 4; ++i) {
        if (name == kActionNames[i]) {
            action = static_cast<RequestAction>(i);
            return true;
        }
    }
    return false;
}

bool IsDigestAction(RequestAction action) {
    return action == RequestAction::SubscribeDigest || action == RequestAction::UnsubscribeDigest;
}

bool IsSubscribeAction(RequestAction action) {
    return action == RequestAction::Subscribe || action == RequestAction::SubscribeDigest;
}

CPendingRequests::Index& CPendingRequests::Indexed(bool again) const {
    // Comparing sizes costs the same however long the vectors are, but it cannot see an entry
    // replaced by another. That is why the lookups check their hit and may ask once more with
    // `again`.
    if (!again && index_.built && index_.requests == requests.size() &&
        index_.whoRefusals == whoRefusals.size() && index_.confirmRefusals == confirmRefusals.size()) {
        return index_;
    }
    index_ = Index{};
    index_.byToken.reserve(requests.size());
    index_.byRequest.reserve(requests.size());
    // The first of equal keys wins, as a walk from the oldest would find it.
    for (size_t i = 0; i < requests.size(); ++i) {
        index_.byToken.emplace(requests[i].token, i);
        index_.byRequest.emplace(RequestKey(requests[i].address, requests[i].action), i);
    }
    for (size_t i = 0; i < whoRefusals.size(); ++i) {
        index_.byWhoAddress.emplace(Folded(whoRefusals[i].address), i);
    }
    for (size_t i = 0; i < confirmRefusals.size(); ++i) {
        index_.byConfirmAddress.emplace(Folded(confirmRefusals[i].address), i);
    }
    index_.requests = requests.size();
    index_.whoRefusals = whoRefusals.size();
    index_.confirmRefusals = confirmRefusals.size();
    index_.built = true;
    return index_;
}

const CPendingRequest* CPendingRequests::Lookup(std::string_view token) const {
    // The first pass takes the index as it stands; the second rebuilds it, and runs only if the
    // first led to an entry with another token.
    for (bool again : {false, true}) {
        const Index& index = Indexed(again);
        // Tokens are not folded: a lower-case one finds nothing here, which is why TokenCandidates
        // upper-cases what it cuts out of a text.
        auto at = index.byToken.find(std::string(token));
        if (at == index.byToken.end()) {
            return nullptr;
        }
        if (at->second < requests.size() && requests[at->second].token == token) {
            return &requests[at->second];
        }
    }
    return nullptr;
}

const CPendingRequest* CPendingRequests::Lookup(std::string_view address, RequestAction action) const {
    if (address.empty()) {
        return nullptr;  // SameAddress matches no empty address
    }
    for (bool again : {false, true}) {
        const Index& index = Indexed(again);
        auto at = index.byRequest.find(RequestKey(address, action));
        if (at == index.byRequest.end()) {
            return nullptr;
        }
        const CPendingRequest* request = at->second < requests.size() ? &requests[at->second] : nullptr;
        if (request != nullptr && request->action == action && SameAddress(request->address, address)) {
            return request;
        }
    }
    return nullptr;
}

const CWhoRefusal* CPendingRequests::LookupRefusal(std::string_view address, bool confirm) const {
    if (address.empty()) {
        return nullptr;
    }
    const std::vector<CWhoRefusal>& refusals = confirm ? confirmRefusals : whoRefusals;
    for (bool again : {false, true}) {
        const Index& index = Indexed(again);
        const auto& byAddress = confirm ? index.byConfirmAddress : index.byWhoAddress;
        auto at = byAddress.find(Folded(address));
        if (at == byAddress.end()) {
            return nullptr;
        }
        const CWhoRefusal* refusal = at->second < refusals.size() ? &refusals[at->second] : nullptr;
        if (refusal != nullptr && SameAddress(refusal->address, address)) {
            return refusal;
        }
    }
    return nullptr;
}

CPendingRequest* CPendingRequests::FindToken(std::string_view token) {
    // Lookup is const only to serve both kinds of caller. The entry lies in this object's own
    // vector, which a non-const method may change.
    return const_cast<CPendingRequest*>(Lookup(token));
}

CPendingRequest* CPendingRequests::Find(std::string_view address, RequestAction action) {
    return const_cast<CPendingRequest*>(Lookup(address, action));
}

CPendingRequest* CPendingRequests::Add(const CPendingRequest& request) {
    if (Full()) {
        return nullptr;
    }
    // Must come before push_back: afterwards the sizes would differ and the whole index would be
    // rebuilt for one entry. With 999 requests the new one gets position 999 and the recorded size
    // becomes 1000.
    Index& index = Indexed();
    requests.push_back(request);
    index.byToken.emplace(request.token, requests.size() - 1);
    index.byRequest.emplace(RequestKey(request.address, request.action), requests.size() - 1);
    index.requests = requests.size();
    // The pointer goes straight into the vector, so it holds only until the next append or
    // removal.
    return &requests.back();
}

bool CPendingRequests::RemoveToken(std::string_view token) {
    // The result points into `requests`, so its distance from data() is the position to erase.
    const CPendingRequest* request = Lookup(token);
    if (request == nullptr) {
        return false;
    }
    // The later entries move down one: the index is built again when next
    // asked (the size tells it).
    requests.erase(requests.begin() + (request - requests.data()));
    return true;
}

// Candidates are tried in the order of the text and the first that is pending wins, so an
// unrelated run of 32 hex digits ahead of the token does no harm.
std::string CPendingRequests::TokenIn(std::string_view text) const {
    if (requests.empty()) {
        return {};
    }
    for (const std::string& candidate : TokenCandidates(text)) {
        if (Lookup(candidate) != nullptr) {
            return candidate;
        }
    }
    return {};
}

std::vector<std::string> TokenCandidates(std::string_view text) {
    std::vector<std::string> candidates;
    size_t at = 0;
    while (at < text.size()) {
        if (!IsHex(text[at])) {
            ++at;
            continue;
        }
        // The run is measured to its full length before it is judged: 33 or 64 hex digits in a row
        // give no candidate, not a piece of one.
        size_t end = at;
        while (end < text.size() && IsHex(text[end])) {
            ++end;
        }
        if (end - at == kTokenLength) {
            std::string candidate(text.substr(at, kTokenLength));
            std::transform(candidate.begin(), candidate.end(), candidate.begin(), Upper);
            candidates.push_back(candidate);
        }
        at = end;
    }
    return candidates;
}

void CPendingRequests::Expire(std::time_t now) {
    std::erase_if(requests, [&](const CPendingRequest& request) {
        // A request goes at exactly 604800 seconds of age. One dated after `now` gives a negative
        // age and stays.
        return now - request.requested >= kRequestLifetime;
    });
    auto old = [&](const CWhoRefusal& refusal) { return now - refusal.when >= kReplyPause; };
    std::erase_if(whoRefusals, old);
    std::erase_if(confirmRefusals, old);
}

bool CPendingRequests::RefusedWhoSince(std::string_view address, std::time_t since) const {
    const CWhoRefusal* refusal = LookupRefusal(address, false);
    // Strictly later: a refusal noted exactly at `since` does not count, nor does an address
    // without a record.
    return refusal != nullptr && refusal->when > since;
}

void CPendingRequests::NoteWhoRefusal(std::string_view address, std::time_t when) {
    NoteRefusal(address, when, false);
}

bool CPendingRequests::RefusedConfirmSince(std::string_view address, std::time_t since) const {
    const CWhoRefusal* refusal = LookupRefusal(address, true);
    return refusal != nullptr && refusal->when > since;
}

void CPendingRequests::NoteConfirmRefusal(std::string_view address, std::time_t when) {
    NoteRefusal(address, when, true);
}

void CPendingRequests::NoteRefusal(std::string_view address, std::time_t when, bool confirm) {
    if (const CWhoRefusal* known = LookupRefusal(address, confirm)) {
        // Changing the time in place keeps one entry for the address and moves no position, so the
        // index stays right.
        const_cast<CWhoRefusal*>(known)->when = when;
        return;
    }
    Index& index = Indexed();
    std::vector<CWhoRefusal>& refusals = confirm ? confirmRefusals : whoRefusals;
    refusals.push_back(CWhoRefusal{std::string(address), when});
    (confirm ? index.byConfirmAddress : index.byWhoAddress).emplace(Folded(address), refusals.size() - 1);
    (confirm ? index.confirmRefusals : index.whoRefusals) = refusals.size();
}

// Stricter than IsHex: lower-case digits are refused, as tokens are stored in upper case.
bool IsToken(std::string_view text) {
    return text.size() == kTokenLength && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
           });
}

bool NewRequestToken(std::string& token, std::string& error) {
    unsigned char bytes[kTokenLength / 2];
    size_t filled = 0;
    // getrandom may be interrupted or give fewer bytes than asked for, so the loop goes on from
    // `filled` until all 16 are there.
    while (filled < sizeof bytes) {
        ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = std::string("no random bytes: ") + std::strerror(errno);
            return false;
        }
        filled += static_cast<size_t>(got);
    }
    // Reached only with all bytes in hand, so a failure leaves the caller's `token` untouched.
    token.clear();
    for (unsigned char byte : bytes) {
        // High half first, two digits a byte: 0xA7 becomes "A7", and 16 bytes make the 32 digits
        // IsToken asks for.
        token += kHexDigits[byte >> 4];
        token += kHexDigits[byte & 0x0f];
    }
    return true;
}

}  // namespace lorrow
