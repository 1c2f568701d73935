#include "store/PendingRequests.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "store/MemberAddress.h"

namespace lorrow {

namespace {

constexpr const char* kActionNames[] = {"SUBSCRIBE", "SUBSCRIBE DIGEST", "UNSUBSCRIBE", "UNSUBSCRIBE DIGEST"};
constexpr const char* kHexDigits = "0123456789ABCDEF";

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

const char* ActionName(RequestAction action) {
    return kActionNames[static_cast<int>(action)];
}

bool ActionFromName(std::string_view name, RequestAction& action) {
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

CPendingRequest* CPendingRequests::FindToken(std::string_view token) {
    for (CPendingRequest& request : requests) {
        if (request.token == token) {
            return &request;
        }
    }
    return nullptr;
}

CPendingRequest* CPendingRequests::Find(std::string_view address, RequestAction action) {
    for (CPendingRequest& request : requests) {
        if (request.action == action && SameAddress(request.address, address)) {
            return &request;
        }
    }
    return nullptr;
}

bool CPendingRequests::RemoveToken(std::string_view token) {
    auto at = std::find_if(requests.begin(), requests.end(),
                           [&](const CPendingRequest& request) { return request.token == token; });
    if (at == requests.end()) {
        return false;
    }
    requests.erase(at);
    return true;
}

std::string CPendingRequests::TokenIn(std::string_view text) const {
    for (const std::string& candidate : TokenCandidates(text)) {
        for (const CPendingRequest& request : requests) {
            if (request.token == candidate) {
                return candidate;
            }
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
        return now - request.requested >= kRequestLifetime;
    });
    std::erase_if(whoRefusals, [&](const CWhoRefusal& refusal) { return now - refusal.when >= kReplyPause; });
}

bool CPendingRequests::RefusedWhoSince(std::string_view address, std::time_t since) const {
    return std::any_of(whoRefusals.begin(), whoRefusals.end(), [&](const CWhoRefusal& refusal) {
        return refusal.when > since && SameAddress(refusal.address, address);
    });
}

void CPendingRequests::NoteWhoRefusal(std::string_view address, std::time_t when) {
    for (CWhoRefusal& refusal : whoRefusals) {
        if (SameAddress(refusal.address, address)) {
            refusal.when = when;
            return;
        }
    }
    whoRefusals.push_back(CWhoRefusal{std::string(address), when});
}

bool IsToken(std::string_view text) {
    return text.size() == kTokenLength && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
           });
}

bool NewRequestToken(std::string& token, std::string& error) {
    unsigned char bytes[kTokenLength / 2];
    size_t filled = 0;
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
    token.clear();
    for (unsigned char byte : bytes) {
        token += kHexDigits[byte >> 4];
        token += kHexDigits[byte & 0x0f];
    }
    return true;
}

}  // namespace lorrow
