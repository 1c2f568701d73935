#include "store/MemberIndex.h"

#include "store/MemberAddress.h"

namespace lorrow {

size_t CMemberIndex::CaseBlindHash::operator()(std::string_view address) const {
    // FNV-1a over the letters in lower case.
    size_t hash = 14695981039346656037ull;
    for (char c : address) {
        unsigned char code = static_cast<unsigned char>(c);
        if (code >= 'A' && code <= 'Z') {
            code = static_cast<unsigned char>(code - 'A' + 'a');
        }
        hash = (hash ^ code) * 1099511628211ull;
    }
    return hash;
}

bool CMemberIndex::CaseBlindEqual::operator()(std::string_view a, std::string_view b) const {
    return !a.empty() && SameAddress(a, b);
}

CMemberIndex::CMemberIndex(CMembers& list) : list_(list) {
    Rebuild();
}

void CMemberIndex::Rebuild() {
    chains_.clear();
    chains_.reserve(list_.members.size());
    next_.clear();
    removed_.clear();
    for (size_t i = 0; i < list_.members.size(); ++i) {
        Insert(static_cast<int>(i));
    }
}

void CMemberIndex::Insert(int index) {
    next_.push_back(-1);
    removed_.push_back(0);
    const std::string& address = list_.members[static_cast<size_t>(index)].address;
    if (address.empty()) {
        return;  // matches nothing
    }
    auto [at, fresh] = chains_.try_emplace(address, Chain{index, index});
    if (!fresh) {
        next_[static_cast<size_t>(at->second.last)] = index;
        at->second.last = index;
    }
}

void CMemberIndex::Add() {
    if (list_.members.size() != next_.size() + 1) {
        Rebuild();
        return;
    }
    Insert(static_cast<int>(next_.size()));
}

int CMemberIndex::Find(std::string_view address) {
    if (list_.members.size() != next_.size()) {
        Rebuild();
    }
    if (address.empty()) {
        return -1;
    }
    auto at = chains_.find(address);
    if (at == chains_.end()) {
        return -1;
    }
    for (int index = at->second.first; index != -1; index = next_[static_cast<size_t>(index)]) {
        if (removed_[static_cast<size_t>(index)] == 0) {
            return index;
        }
    }
    return -1;
}

void CMemberIndex::MarkRemoved(int index) {
    if (index >= 0 && static_cast<size_t>(index) < removed_.size()) {
        removed_[static_cast<size_t>(index)] = 1;
    }
}

void CMemberIndex::EraseRemoved() {
    std::vector<CMember>& members = list_.members;
    size_t kept = 0;
    for (size_t i = 0; i < members.size(); ++i) {
        if (i >= removed_.size() || removed_[i] == 0) {
            if (kept != i) {
                members[kept] = std::move(members[i]);
            }
            ++kept;
        }
    }
    members.resize(kept);
    Rebuild();
}

}  // namespace lorrow
