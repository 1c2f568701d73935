#include "store/MemberList.h"

#include "platform/Clock.h"
#include "store/MemberAddress.h"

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

bool Matches(const CMember& member, std::string_view address) {
    return SameAddress(member.address, address);
}

}  // namespace

CMember* FindMember(CMembers& list, std::string_view address) {
    for (CMember& member : list.members) {
        if (Matches(member, address)) {
            return &member;
        }
    }
    return nullptr;
}

bool HasRight(const CMembers& list, std::string_view address, Right right) {
    for (const CMember& member : list.members) {
        if (Matches(member, address) && StatusGrants(member.status, right)) {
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

void AddMember(CMembers& list, std::string_view address, std::string_view status, std::string_view name) {
    list.members.push_back(
        CMember{std::string(address), std::string(name), std::string(status), FormatNow(kJoinedFormat)});
}

AddResult AddNewMember(CMembers& list, std::string_view address, std::string_view status) {
    if (!IsMemberAddress(address)) {
        return AddResult::NotAnAddress;
    }
    if (FindMember(list, address) != nullptr) {
        return AddResult::AlreadyMember;
    }
    AddMember(list, address, status);
    return AddResult::Added;
}

std::string AddResultText(AddResult result, std::string_view address) {
    switch (result) {
        case AddResult::Added:
            break;
        case AddResult::AlreadyMember:
            return "'" + std::string(address) + "' is already a member of this list.";
        case AddResult::NotAnAddress:
            return "'" + std::string(address) +
                   "' is not one valid email address (a name, one @ and a domain with a dot, without "
                   "blanks, commas or angle brackets).";
    }
    return {};
}

void SetStatus(CMembers& list, std::string_view address, std::string_view status) {
    if (CMember* member = FindMember(list, address)) {
        member->status = status;
    }
}

void RemoveMember(CMembers& list, std::string_view address) {
    if (CMember* member = FindMember(list, address)) {
        list.members.erase(list.members.begin() + (member - list.members.data()));
    }
}

}  // namespace lorrow
