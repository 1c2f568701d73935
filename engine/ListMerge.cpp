#include "engine/ListMerge.h"

#include <cctype>
#include <deque>
#include <optional>
#include <unordered_map>

#include "store/ListFile.h"

namespace lorrow {

namespace {

std::string AddressKey(const std::string& address) {
    std::string key = address;
    for (char& c : key) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return key;
}

std::string RecordKey(const CMember& member) {
    return AddressKey(member.address) + '\n' + member.name + '\n' + member.status + '\n' + member.joined;
}

using Counts = std::unordered_map<std::string, int>;

Counts CountRecords(const std::vector<CMember>& members) {
    Counts counts;
    for (const CMember& member : members) {
        ++counts[RecordKey(member)];
    }
    return counts;
}

// Without - the records of `from` that `other` does not hold (as many times
// as `from` holds them more often), in the order of `from`.
std::vector<CMember> Without(const std::vector<CMember>& from, const std::vector<CMember>& other) {
    Counts left = CountRecords(other);
    std::vector<CMember> rest;
    for (const CMember& member : from) {
        auto found = left.find(RecordKey(member));
        if (found != left.end() && found->second > 0) {
            --found->second;
        } else {
            rest.push_back(member);
        }
    }
    return rest;
}

}  // namespace

bool MergeMembers(const std::vector<CMember>& base, const std::vector<CMember>& ours,
                  std::vector<CMember>& theirs, std::string& conflict) {
    if (ours == base) {
        return true;  // nothing of ours to apply: the file as it is
    }
    if (theirs == base) {
        theirs = ours;
        return true;
    }
    std::vector<CMember> removed = Without(base, ours);
    std::vector<CMember> added = Without(ours, base);

    // A removed record whose address comes back among the added ones is a
    // change of that record, made in its place.
    std::unordered_map<std::string, std::deque<size_t>> addedByAddress;
    for (size_t i = 0; i < added.size(); ++i) {
        addedByAddress[AddressKey(added[i].address)].push_back(i);
    }
    std::vector<char> consumed(added.size(), 0);

    std::unordered_map<std::string, std::deque<size_t>> theirsByRecord;
    Counts theirAddresses;
    for (size_t i = 0; i < theirs.size(); ++i) {
        theirsByRecord[RecordKey(theirs[i])].push_back(i);
        ++theirAddresses[AddressKey(theirs[i].address)];
    }
    std::vector<std::optional<CMember>> result(theirs.begin(), theirs.end());
    for (const CMember& record : removed) {
        std::optional<size_t> replacement;
        auto same = addedByAddress.find(AddressKey(record.address));
        if (same != addedByAddress.end() && !same->second.empty()) {
            replacement = same->second.front();
            same->second.pop_front();
        }
        auto where = theirsByRecord.find(RecordKey(record));
        if (where == theirsByRecord.end() || where->second.empty()) {
            // The other program removed or changed it as well. The same
            // removal is no news; a change of ours on top of its removal, or
            // anything of ours on top of its change, is a conflict.
            if (replacement) {
                auto same = theirsByRecord.find(RecordKey(added[*replacement]));
                if (same != theirsByRecord.end() && !same->second.empty()) {
                    consumed[*replacement] = 1;  // both made the same change
                    continue;
                }
            }
            if (replacement || theirAddresses.count(AddressKey(record.address)) != 0) {
                conflict = record.address;
                return false;
            }
            continue;
        }
        size_t position = where->second.front();
        where->second.pop_front();
        if (replacement) {
            result[position] = added[*replacement];
            consumed[*replacement] = 1;
        } else {
            result[position].reset();
        }
    }

    std::unordered_map<std::string, std::vector<std::string>> present;
    for (const std::optional<CMember>& member : result) {
        if (member) {
            present[AddressKey(member->address)].push_back(RecordKey(*member));
        }
    }
    std::vector<CMember> merged;
    merged.reserve(result.size() + added.size());
    for (std::optional<CMember>& member : result) {
        if (member) {
            merged.push_back(std::move(*member));
        }
    }
    for (size_t i = 0; i < added.size(); ++i) {
        if (consumed[i] != 0) {
            continue;
        }
        auto same = present.find(AddressKey(added[i].address));
        if (same != present.end()) {
            bool identical = false;
            for (const std::string& record : same->second) {
                identical = identical || record == RecordKey(added[i]);
            }
            if (!identical) {
                conflict = added[i].address;
                return false;
            }
            continue;  // both added the same record
        }
        merged.push_back(added[i]);
    }
    theirs = std::move(merged);
    return true;
}

bool ReadSavedMembers(const char* file, const CMembers& like, std::vector<CMember>& members,
                      std::string& error) {
    CMemberList list;
    CDigestList digest;
    CMembers& into = dynamic_cast<const CDigestList*>(&like) != nullptr ? static_cast<CMembers&>(digest)
                                                                        : static_cast<CMembers&>(list);
    int reason = 0;
    if (!ReadListFile(file, into, error, &reason)) {
        if (error.empty()) {
            error = "reason " + std::to_string(reason);
        }
        return false;
    }
    members = std::move(into.members);
    return true;
}

}  // namespace lorrow
