// Member lists - the mailing list and the digest list, their records, the
// status vocabulary and the lookups every other part relies on.
//
// Records keep four texts: address (the key, matched as a whole address
// without regard to letter case, see MemberAddress.h), name, status and
// joined. Statuses compare exactly; a text that is none of the five grants
// nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lorrow {

inline constexpr const char* kStatusActive = "Active";
inline constexpr const char* kStatusReceiveOnly = "Active RO";
inline constexpr const char* kStatusPostOnly = "Active PO";
inline constexpr const char* kStatusInactive = "InActive";
inline constexpr const char* kStatusBanned = "Banned";

enum class Right { Receive, Post, Any };

// StatusGrants - true when `status` grants `right`: receive ("Active",
// "Active RO"), post ("Active", "Active PO"), any (those three).
bool StatusGrants(std::string_view status, Right right);

// The join-date formats: a new record, and a record touched by a later
// subscribe or unsubscribe request.
inline constexpr const char* kJoinedFormat = "%a, %b %d, %Y %H:%M";
inline constexpr const char* kJoinedLongFormat = "%a, %b %d, %Y %H:%M %Z";

// CMember - one member record. CListMember and CDigestMember share it; the
// list that holds a record decides its class in the list file.
struct CMember {
    std::string address;
    std::string name;
    std::string status;
    std::string joined;
    bool operator==(const CMember&) const = default;
};

// CMembers - an ordered list of member records. New records go at the end;
// the order survives saving and loading.
class CMembers {
public:
    virtual ~CMembers() = default;
    // The class names the list file carries for the list and its records.
    virtual const char* ListClassName() const = 0;
    virtual const char* MemberClassName() const = 0;

    std::vector<CMember> members;
};

class CMemberList : public CMembers {
public:
    const char* ListClassName() const override { return "CMemberList"; }
    const char* MemberClassName() const override { return "CListMember"; }
};

class CDigestList : public CMembers {
public:
    const char* ListClassName() const override { return "CDigestList"; }
    const char* MemberClassName() const override { return "CDigestMember"; }
};

// FindMember - the first record whose address is `address` (SameAddress:
// whole, any letter case; an empty one matches nothing), or nullptr. The
// pointer is valid until the list next changes. A linear walk; CMemberIndex
// answers a batch of lookups.
CMember* FindMember(CMembers& list, std::string_view address);
// HasRight - true when some record whose address is `address` has a status
// granting `right` (records that match without it are passed over).
bool HasRight(const CMembers& list, std::string_view address, Right right);
int CountWithRight(const CMembers& list, Right right);
// AddMember - appends a record with `name` (empty unless the operator wrote
// one beside the address) and the current time as joined (short format). No
// checks: callers that take an address from outside use AddNewMember.
void AddMember(CMembers& list, std::string_view address, std::string_view status, std::string_view name = {});

enum class AddResult { Added, AlreadyMember, NotAnAddress };
// AddNewMember - AddMember for an address typed or mailed in: refuses one
// that is not a member address (IsMemberAddress) or that the list already
// holds (in any letter case). A linear walk.
AddResult AddNewMember(CMembers& list, std::string_view address, std::string_view status);
// AddResultText - the operator's message for a refusal ("" for Added).
std::string AddResultText(AddResult result, std::string_view address);

// SetStatus / RemoveMember - act on the record FindMember finds; nothing when
// none is found.
void SetStatus(CMembers& list, std::string_view address, std::string_view status);
void RemoveMember(CMembers& list, std::string_view address);

}  // namespace lorrow
