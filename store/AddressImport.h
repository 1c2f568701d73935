// Address import and export lines - the text format that moves members
// between a list and a file, with the rules every front end applies (the
// settings sheet and lorrow-cli alike).
//
// A line is the export format, the address (alone or with a name, as
// ParseMailbox reads it) up to the first comma outside quotes and brackets,
// then the status: the rest of the line with leading blanks removed
// ("InActive" when that is empty). Or it is one address as people write it,
// alone or with a name ("Grace Hopper <grace@example.test>", "Hopper, Grace
// <grace@example.test>"), which joins with the status the importer was
// given. A blank line is passed over. An address the list already holds, in
// any letter case, also earlier in the same file, changes nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/MemberIndex.h"
#include "store/MemberList.h"

namespace lorrow {

inline constexpr const char* kImportFormatError =
    "Import file format error! No line of the file holds an email address. Each line must hold one "
    "address, like 'jsmith@example.com' or 'John Smith <jsmith@example.com>', or an address and a "
    "status, like 'jsmith@example.com,Active'.";

enum class ImportLineResult { Added, Known, Blank, NotAnAddress };

// CAddressImporter - imports lines into one list; each line costs constant
// time on average, whatever the size of the list. `plainStatus` is the
// status of a member from a line that names none.
class CAddressImporter {
public:
    CAddressImporter(CMembers& list, std::string_view plainStatus)
        : list_(list), index_(list), plainStatus_(plainStatus) {}

    // ImportLine - one line without its line end. Appends a new member
    // (Added), or changes nothing (Known, Blank, NotAnAddress).
    ImportLineResult ImportLine(std::string_view line);

private:
    CMembers& list_;
    CMemberIndex index_;
    std::string plainStatus_;
};

// SkippedLinesText - the operator's notice for lines that hold no member
// address: how many, and their numbers (the first twenty, then how many
// more).
std::string SkippedLinesText(const std::vector<int>& lines, int count);

// ExportLine - the line that exports `member`: address, comma, status, CR LF.
std::string ExportLine(const CMember& member);

}  // namespace lorrow
