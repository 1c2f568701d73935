// Address import and export lines - the "address,status" text format that
// moves members between a list and a file, with the rules every front end
// applies (the settings sheet and lorrow-cli alike).
//
// A line is the address up to the first comma, then the status: the rest of
// the line with leading blanks removed, "InActive" when that is empty. The
// address must be one member address (IsMemberAddress); one the list already
// holds, in any letter case, also earlier in the same file, changes nothing.
#pragma once

#include <string>
#include <string_view>

#include "store/MemberIndex.h"
#include "store/MemberList.h"

namespace lorrow {

inline constexpr const char* kImportFormatError =
    "Import file format error! Each line of the import file must be in the format 'userid@domain,status' "
    "like 'jsmith@example.com,Active'.";

enum class ImportLineResult { Added, Known, NoComma, NotAnAddress };

// CAddressImporter - imports lines into one list; each line costs constant
// time on average, whatever the size of the list.
class CAddressImporter {
public:
    explicit CAddressImporter(CMembers& list) : list_(list), index_(list) {}

    // ImportLine - one line without its line end. Appends a new member
    // (Added), or changes nothing (Known, NoComma, NotAnAddress).
    ImportLineResult ImportLine(std::string_view line);

private:
    CMembers& list_;
    CMemberIndex index_;
};

// NotAnAddressText - the operator's notice for lines refused as no member
// address: their count and the first of them (its line number and address).
std::string NotAnAddressText(int count, int firstLine, std::string_view firstAddress);

// ExportLine - the line that exports `member`: address, comma, status, CR LF.
std::string ExportLine(const CMember& member);

}  // namespace lorrow
