// CMemberFinder - the member lists' address lookup, answered from an index so
// that a batch of lookups (a selection of a thousand lines, an import of many
// lines) costs time in proportion to the list, not to the list times the
// batch.
//
// Find gives exactly what FindMember would give on the list: the first record,
// in list order, whose address occurs within the text. Records marked removed
// count as gone, as if they had been erased already. Records appended to the
// list after the index was built are taken in with Add; a list changed in any
// other way behind the finder's back (detected by its size) is indexed again.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "store/MemberList.h"

namespace lorrow {

class CMemberFinder {
public:
    explicit CMemberFinder(CMembers& list);

    // Find - the index of the member FindMember would find for `text`, or -1.
    int Find(std::string_view text);
    // Add - takes in the record just appended at the end of the list.
    void Add();
    // MarkRemoved - the record at `index` no longer counts; EraseRemoved
    // erases every marked record from the list, keeping the order.
    void MarkRemoved(int index);
    void EraseRemoved();

private:
    void Rebuild();
    void Insert(int index);
    int Head(std::string_view address) const;
    int FirstKept(int head) const;
    int ScanList(std::string_view text) const;
    size_t Slot(std::string_view address) const;

    CMembers& list_;
    std::vector<int> slots_;  // open addressing: the first index of each address, -1 empty
    std::vector<int> next_;   // the next record with the same address, -1 at the end
    std::vector<int> tail_;   // for a first index: the last record with its address
    std::vector<char> removed_;
    std::vector<size_t> lengths_;  // the distinct address lengths, ascending
    size_t mask_ = 0;
    size_t indexed_ = 0;  // records taken in
};

}  // namespace lorrow
