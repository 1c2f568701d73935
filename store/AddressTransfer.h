// Address import and export - the file format both front ends share: one
// "address,status" line per member (CR LF on write).
//
// ExportAddressFile writes every member of `list`, in list order, replacing
// the file whole (a full disk leaves an existing file as it was). It returns
// the number of lines written, 0 when the file could not be made; `message`
// gets what to show ("%d addresses exported!" or the failure with its reason
// code). An empty list is the caller's kNothingToExport.
//
// ImportAddressFile reads `path` line by line (LF, a CR before it dropped, a
// last line without a line end kept) and imports each by the line rules of
// store/AddressImport.h: a new member address is appended (with the line's
// status, `plainStatus` when the line names none), one the list holds changes
// nothing, a blank line is passed over, and a line that holds no member
// address is skipped and named by its number in the message. A file none of
// whose lines holds an address is refused with the format error; that, and a
// file that cannot be opened or read to its end, leaves the list as it was.
// Files larger than some two thousand lines show a progress window through
// `ui`. The caller saves the lists when the outcome is Done.
#pragma once

#include <string>
#include <string_view>

#include "platform/OperatorUi.h"
#include "store/MemberList.h"

namespace lorrow {

inline constexpr const char* kNothingToExport = "Nothing to export";

int ExportAddressFile(const CMembers& list, const std::string& path, std::string& message);

struct CImportResult {
    enum class Outcome { Done, OpenFailed, FormatError, ReadFailed };
    Outcome outcome = Outcome::Done;
    int processed = 0;
    int added = 0;
    // What to show: the counts ("%d records processed\n%d new records
    // added", information icon; with the skipped lines, exclamation icon),
    // or the format error or the failure with its reason code (stop icon).
    std::string message;
    MessageIcon icon = MessageIcon::None;
};

CImportResult ImportAddressFile(CMembers& list, const std::string& path, COperatorUi& ui,
                                std::string_view plainStatus);

}  // namespace lorrow
