// CMemberLists - the two process-wide member lists and their files
// QKMList.dat and QKDList.dat.
//
// A file that exists but does not load (damaged, unreadable, entries beyond
// its count, trailing bytes, a folder in its place) is never overwritten: a
// copy is kept beside it ("<name>.damaged-<date>"), the operator is told
// which file and why, and the list is damaged until a later load succeeds:
// saves skip it, and every change to it is to be refused by the callers
// (IsDamaged). SaveLists replaces each file atomically: a crash or a full
// disk during a save leaves the previous file intact.
#pragma once

#include <functional>
#include <string>
#include <vector>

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
    // code; that list stays empty. `loaded`, when set, may give a file's
    // records in place of the load (read ahead on another thread): true when
    // it filled the list.
    using ListGiver = std::function<bool(const char* file, CMembers& into)>;
    void OpenLists(const ListGiver& loaded = {});
    // LoadLists - reads each file whose new-file flag is clear and replaces
    // the list in memory. False when either file could not be read (shown).
    bool LoadLists();
    // SaveLists - writes the mailing list, then the digest list, and clears
    // both flags. False when either file could not be written (shown).
    bool SaveLists();
    // Release - frees every record of both lists (the main window's close).
    void Release();

    // IsDamaged - true while `members` (list or digest) did not load from
    // an existing file: no change to it may be made or saved.
    bool IsDamaged(const CMembers& members) const;
    // DamageText - why the list's file did not load; empty when it did.
    const std::string& DamageText(const CMembers& members) const;
    // RetryDamaged - loads each damaged list's file again (the operator may
    // have repaired or replaced it), without another notice or copy. The
    // names of the files that now loaded.
    std::vector<std::string> RetryDamaged();

private:
    // LoadList - replaces `into` with the records of `file`; shows and
    // returns false when the file cannot be read or is not a list file.
    bool LoadList(const char* file, CMembers& into);
    bool SaveList(const char* file, const CMembers& from);
    struct CDamage {
        bool damaged = false;
        std::string why;
    };
    CDamage& DamageOf(const CMembers& members);
    // KeepDamagedFile - the copy beside the file and the notice.
    void KeepDamagedFile(const char* file, const std::string& why);

    COperatorUi& ui_;
    CDamage listDamage_;
    CDamage digestDamage_;
};

}  // namespace lorrow
