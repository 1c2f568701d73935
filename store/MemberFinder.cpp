#include "store/MemberFinder.h"

#include <algorithm>
#include <functional>

namespace lorrow {

CMemberFinder::CMemberFinder(CMembers& list) : list_(list) {
    Rebuild();
}

void CMemberFinder::Rebuild() {
    size_t count = list_.members.size();
    size_t capacity = 16;
    while (capacity < count * 2) {
        capacity *= 2;
    }
    slots_.assign(capacity, -1);
    mask_ = capacity - 1;
    next_.assign(count, -1);
    tail_.assign(count, -1);
    removed_.assign(count, 0);
    lengths_.clear();
    indexed_ = 0;
    for (size_t i = 0; i < count; ++i) {
        Insert(static_cast<int>(i));
    }
}

size_t CMemberFinder::Slot(std::string_view address) const {
    size_t slot = std::hash<std::string_view>{}(address)&mask_;
    while (slots_[slot] != -1 && list_.members[static_cast<size_t>(slots_[slot])].address != address) {
        slot = (slot + 1) & mask_;
    }
    return slot;
}

void CMemberFinder::Insert(int index) {
    const std::string& address = list_.members[static_cast<size_t>(index)].address;
    if (next_.size() <= static_cast<size_t>(index)) {
        next_.resize(static_cast<size_t>(index) + 1, -1);
        tail_.resize(static_cast<size_t>(index) + 1, -1);
        removed_.resize(static_cast<size_t>(index) + 1, 0);
    }
    if ((indexed_ + 1) * 2 > slots_.size()) {
        // Grow and take in every record again; amortised constant per record.
        slots_.assign(slots_.size() * 2, -1);
        mask_ = slots_.size() - 1;
        std::fill(next_.begin(), next_.end(), -1);
        std::fill(tail_.begin(), tail_.end(), -1);
        size_t taken = indexed_;
        indexed_ = 0;
        lengths_.clear();
        for (size_t i = 0; i < taken; ++i) {
            Insert(static_cast<int>(i));
        }
    }
    size_t slot = Slot(address);
    if (slots_[slot] == -1) {
        slots_[slot] = index;
        tail_[static_cast<size_t>(index)] = index;
        auto at = std::lower_bound(lengths_.begin(), lengths_.end(), address.size());
        if (at == lengths_.end() || *at != address.size()) {
            lengths_.insert(at, address.size());
        }
    } else {
        int head = slots_[slot];
        next_[static_cast<size_t>(tail_[static_cast<size_t>(head)])] = index;
        tail_[static_cast<size_t>(head)] = index;
    }
    ++indexed_;
}

void CMemberFinder::Add() {
    if (list_.members.size() != indexed_ + 1) {
        Rebuild();
        return;
    }
    Insert(static_cast<int>(indexed_));
}

int CMemberFinder::Head(std::string_view address) const {
    return slots_[Slot(address)];
}

int CMemberFinder::FirstKept(int head) const {
    for (int at = head; at != -1; at = next_[static_cast<size_t>(at)]) {
        if (removed_[static_cast<size_t>(at)] == 0) {
            return at;
        }
    }
    return -1;
}

int CMemberFinder::ScanList(std::string_view text) const {
    for (size_t i = 0; i < list_.members.size(); ++i) {
        if (removed_[i] == 0 && text.find(list_.members[i].address) != std::string_view::npos) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int CMemberFinder::Find(std::string_view text) {
    if (list_.members.size() != indexed_) {
        Rebuild();
    }
    // Every substring of `text` whose length some address has is a candidate
    // address; when there are more candidates than records, a plain scan is
    // the cheaper way to the same answer.
    size_t probes = 0;
    for (size_t length : lengths_) {
        if (length > text.size()) {
            break;
        }
        probes += text.size() - length + 1;
    }
    if (probes > list_.members.size()) {
        return ScanList(text);
    }
    int best = -1;
    for (size_t length : lengths_) {
        if (length > text.size()) {
            break;
        }
        for (size_t at = 0; at + length <= text.size(); ++at) {
            int head = Head(text.substr(at, length));
            if (head == -1) {
                continue;
            }
            int kept = FirstKept(head);
            if (kept != -1 && (best == -1 || kept < best)) {
                best = kept;
            }
        }
    }
    return best;
}

void CMemberFinder::MarkRemoved(int index) {
    if (index >= 0 && static_cast<size_t>(index) < removed_.size()) {
        removed_[static_cast<size_t>(index)] = 1;
    }
}

void CMemberFinder::EraseRemoved() {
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
