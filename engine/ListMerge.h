// MergeMembers - a three-way merge of one member list, for a list file that
// another program saved while this one held changes of its own in memory.
//
// `base` is the list as this program last read or wrote the file, `ours` the
// list in memory now, `theirs` the file as it is now. The result is `theirs`
// with this program's own changes applied again: the records it removed are
// removed, those it changed are changed in place, those it added are
// appended. It is clean unless both sides touched one address differently:
// a record this program removed or changed that the other program changed
// or removed too, or an address both added with different records. Then
// nothing is merged and `conflict` names the address.
//
// Records are matched whole (address without regard to letter case, name,
// status, joined), so a list of any length merges in linear time.
#pragma once

#include <string>
#include <vector>

#include "store/MemberList.h"

namespace lorrow {

// True with `theirs` replaced by the merged list; false with `theirs`
// unchanged and `conflict` set.
bool MergeMembers(const std::vector<CMember>& base, const std::vector<CMember>& ours,
                  std::vector<CMember>& theirs, std::string& conflict);

// ReadSavedMembers - the records of the list file `file` as it is now, read
// as a file of the kind of `like` (mailing list or digest list); the lists
// in memory are untouched. False with `error` set when it does not load.
bool ReadSavedMembers(const char* file, const CMembers& like, std::vector<CMember>& members,
                      std::string& error);

}  // namespace lorrow
