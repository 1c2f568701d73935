#include "store/MemberList.h"

#include "platform/Clock.h"

namespace lorrow {

bool StatusGrants(std::string_view status, Right right) {
    bool full = status == kStatusActive;
    switch (right) {
        case Right::Receive:
            return full || status == kStatusReceiveOnly;
        case Right::Post:
            return full || status == kStatusPostOnly;
        case Right::Any:
            break;
    }
    return full || status == kStatusReceiveOnly || status == kStatusPostOnly;
}

namespace {

// Matches - the address occurs in the text, letter case included; an empty
// address therefore matches every text.
bool Matches(const CMember& member, std::string_view text) {
    return text.find(member.address) != std::string_view::npos;
}

}  // namespace

CMember* FindMember(CMembers& list, std::string_view text) {
    for (CMember& member : list.members) {
        if (Matches(member, text)) {
            return &member;
        }
    }
    return nullptr;
}

bool HasRight(const CMembers& list, std::string_view text, Right right) {
    for (const CMember& member : list.members) {
        if (Matches(member, text) && StatusGrants(member.status, right)) {
            return true;
        }
    }
    return false;
}

int CountWithRight(const CMembers& list, Right right) {
    int count = 0;
    for (const CMember& member : list.members) {
        if (StatusGrants(member.status, right)) {
            ++count;
        }
    }
    return count;
}

void AddMember(CMembers& list, std::string_view address, std::string_view status) {
    list.members.push_back(
        CMember{std::string(address), std::string(), std::string(status), FormatNow(kJoinedFormat)});
}

void SetStatus(CMembers& list, std::string_view text, std::string_view status) {
    if (CMember* member = FindMember(list, text)) {
        member->status = status;
    }
}

void RemoveMember(CMembers& list, std::string_view text) {
    if (CMember* member = FindMember(list, text)) {
        list.members.erase(list.members.begin() + (member - list.members.data()));
    }
}

}  // namespace lorrow
