// MemberMaintenance - the rules of the maintenance pages that every front end
// shares: the statuses an operator may give, and the status of a member the
// operator adds by hand.
#pragma once

#include <string_view>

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

}  // namespace lorrow
