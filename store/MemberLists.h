// CMemberLists - the two process-wide member lists and their files
// QKMList.dat and QKDList.dat.
//
// A file that does not follow the list-file format is reported to the
// operator with what is wrong, and the list in memory stays as it was.
// SaveLists replaces each file atomically: a crash or a full disk during a
// save leaves the previous file intact.
#pragma once

#include <string>

#include "platform/OperatorUi.h"
#include "store/MemberList.h"

namespace lorrow {

inline constexpr const char* kListFileName = "QKMList.dat";
inline constexpr const char* kDigestFileName = "QKDList.dat";

class CMemberLists {
public:
    explicit CMemberLists(COperatorUi& ui) : ui_(ui) {}

    CMemberList list;
    CDigestList digest;
    // Set when the list's file was created at this start-up; cleared by every
    // save. While set, loading skips the file and subscription handling does
    // not search the list before adding.
    bool listFileNew = false;
    bool digestFileNew = false;

    // OpenLists - both lists empty; each missing file is written in the empty
    // form with its new-file flag set; then LoadLists. Never writes an
    // existing file. A file that cannot be created is shown with its reason
    // code; that list stays empty.
    void OpenLists();
    // LoadLists - reads each file whose new-file flag is clear and replaces
    // the list in memory. False when either file could not be read (shown).
    bool LoadLists();
    // SaveLists - writes the mailing list, then the digest list, and clears
    // both flags. False when either file could not be written (shown).
    bool SaveLists();
    // Release - frees every record of both lists (the main window's close).
    void Release();

private:
    // LoadList - replaces `into` with the records of `file`; shows and
    // returns false when the file cannot be read or is not a list file.
    bool LoadList(const char* file, CMembers& into);
    bool SaveList(const char* file, const CMembers& from);

    COperatorUi& ui_;
};

}  // namespace lorrow
