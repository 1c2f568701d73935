// CMemberIndex - the member lists' address lookup answered from a hash index,
// so that a batch of lookups (a selection of a thousand lines, an import of
// a hundred thousand) costs time in proportion to the list plus the batch.
//
// Find gives exactly what FindMember would give: the first record, in list
// order, whose address is the given one (any letter case; an empty address
// matches nothing). Records marked removed count as gone, as if they had been
// erased already. A record appended at the end is taken in with Add; a list
// changed in any other way behind the index's back (detected by its size) is
// indexed again.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/MemberList.h"

namespace lorrow {

class CMemberIndex {
public:
    explicit CMemberIndex(CMembers& list);

    // Find - the index of the member FindMember would find, or -1.
    int Find(std::string_view address);
    // Add - takes in the record just appended at the end of the list.
    void Add();
    // MarkRemoved - the record at `index` no longer counts; EraseRemoved
    // erases every marked record from the list, keeping the order.
    void MarkRemoved(int index);
    void EraseRemoved();

private:
    struct Chain {
        int first;
        int last;
    };
    // Hash and equality of addresses without regard to letter case, so that
    // a lookup needs no folded copy of the address.
    struct CaseBlindHash {
        using is_transparent = void;
        size_t operator()(std::string_view address) const;
    };
    struct CaseBlindEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    void Rebuild();
    void Insert(int index);

    CMembers& list_;
    std::unordered_map<std::string, Chain, CaseBlindHash, CaseBlindEqual> chains_;  // address -> its records
    std::vector<int> next_;  // the next record of the same address, -1 at the end
    std::vector<char> removed_;
};

}  // namespace lorrow
