// MemberMaintenance - the rules of the maintenance pages that every front end
// shares: the statuses an operator may give, the status of a member the
// operator adds by hand, and the operator's changes kept apart from the list
// until they are applied.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/MemberList.h"

namespace lorrow {

// The five statuses of the pages' buttons, in their order.
inline constexpr const char* kOperatorStatuses[] = {kStatusActive, kStatusReceiveOnly, kStatusPostOnly,
                                                    kStatusInactive, kStatusBanned};

// OperatorStatus - the status of that spelling (any letter case), or nullptr.
const char* OperatorStatus(std::string_view text);

// ManualMemberStatus - "Active RO" in newsletter mode, else "Active".
inline const char* ManualMemberStatus(int newsLetterMode) {
    return newsLetterMode != 0 ? kStatusReceiveOnly : kStatusActive;
}

// CMemberEdits - the changes an operator made on a page, in their order, to be
// made again on the list the engine holds when the page is applied: by then
// a mail check may have changed that list, so each change names members by
// address, as the page's lines do, never by their place in the list.
//
// A status or a delete acts on the first member each address finds (once per
// address given, so two lines of one address delete both records); an
// address that finds none is passed over. An added member whose address the
// list holds by then is not added a second time.
class CMemberEdits {
public:
    void GiveStatus(std::vector<std::string> addresses, std::string_view status);
    void Remove(std::vector<std::string> addresses);
    void Add(CMember member);

    bool Empty() const { return edits_.empty(); }
    void Clear() { edits_.clear(); }
    // ApplyTo - makes every change on `list`, in order; each status or delete
    // costs time in proportion to the list plus its addresses.
    void ApplyTo(CMembers& list) const;

private:
    struct CEdit {
        enum class Kind { Status, Remove, Add } kind;
        std::vector<std::string> addresses;
        std::string status;
        CMember member;
    };
    std::vector<CEdit> edits_;
};

}  // namespace lorrow
