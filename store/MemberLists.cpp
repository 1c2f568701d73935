#include "store/MemberLists.h"

#include "platform/Clock.h"
#include "platform/Files.h"
#include "store/ListFile.h"

namespace lorrow {

void CMemberLists::OpenLists(const ListGiver& loaded) {
    list.members.clear();
    digest.members.clear();
    listDamage_ = {};
    digestDamage_ = {};
    listFileNew = false;
    digestFileNew = false;
    // A file that could not be created is not read either: it is missing,
    // and one notice about it is enough.
    bool listReadable = true;
    bool digestReadable = true;
    struct Entry {
        const char* file;
        CMembers& members;
        bool& fileNew;
        bool& readable;
    };
    for (const Entry& e : {Entry{kListFileName, list, listFileNew, listReadable},
                           Entry{kDigestFileName, digest, digestFileNew, digestReadable}}) {
        if (FileExists(e.file)) {
            continue;
        }
        int reason = 0;
        if (ReplaceFileAtomically(e.file, EncodeListFile(e.members), &reason)) {
            e.fileNew = true;
        } else {
            ui_.ShowMessageBox("Unable to create list file: " + std::to_string(reason),
                               MessageIcon::Exclamation);
            e.readable = false;
        }
    }
    auto load = [&](const char* file, CMembers& into) {
        if (!(loaded && loaded(file, into))) {
            LoadList(file, into);
        }
    };
    if (!listFileNew && listReadable) {
        load(kListFileName, list);
    }
    if (!digestFileNew && digestReadable) {
        load(kDigestFileName, digest);
    }
}

bool CMemberLists::LoadList(const char* file, CMembers& into) {
    std::string error;
    int reason = 0;
    CDamage& damage = DamageOf(into);
    if (ReadListFile(file, into, error, &reason)) {
        damage = {};
        return true;
    }
    damage.damaged = true;
    damage.why = error;
    KeepDamagedFile(file, error);
    return false;
}

void CMemberLists::KeepDamagedFile(const char* file, const std::string& why) {
    std::string copy = std::string(file) + ".damaged-" + FormatNow("%Y%m%d-%H%M%S");
    int reason = 0;
    std::string kept;
    if (CopyFileAtomically(file, copy, &reason)) {
        kept = "A copy of it was kept as " + copy + ".";
    } else {
        kept = "No copy of it could be made (reason " + std::to_string(reason) + ").";
    }
    ui_.ShowMessageBox(std::string("List file ") + file + " could not be loaded: " + why + ".\n" + kept +
                           "\nThe file is left as it is and no change to this list is taken (commands for "
                           "it stay on the server) until the file is repaired or replaced.",
                       MessageIcon::Exclamation);
}

std::vector<std::string> CMemberLists::RetryDamaged() {
    std::vector<std::string> loaded;
    struct Entry {
        const char* file;
        CMembers& members;
    };
    for (const Entry& e : {Entry{kListFileName, list}, Entry{kDigestFileName, digest}}) {
        CDamage& damage = DamageOf(e.members);
        std::string error;
        int reason = 0;
        if (damage.damaged && ReadListFile(e.file, e.members, error, &reason)) {
            damage = {};
            loaded.emplace_back(e.file);
        }
    }
    return loaded;
}

bool CMemberLists::IsDamaged(const CMembers& members) const {
    return (&members == &list ? listDamage_ : digestDamage_).damaged;
}

const std::string& CMemberLists::DamageText(const CMembers& members) const {
    return (&members == &list ? listDamage_ : digestDamage_).why;
}

CMemberLists::CDamage& CMemberLists::DamageOf(const CMembers& members) {
    return &members == &list ? listDamage_ : digestDamage_;
}

bool CMemberLists::LoadLists() {
    bool ok = true;
    if (!listFileNew) {
        ok = LoadList(kListFileName, list) && ok;
    }
    if (!digestFileNew) {
        ok = LoadList(kDigestFileName, digest) && ok;
    }
    return ok;
}

bool CMemberLists::SaveLists() {
    bool ok = SaveList(kListFileName, list);
    ok = SaveList(kDigestFileName, digest) && ok;
    listFileNew = false;
    digestFileNew = false;
    return ok;
}

void CMemberLists::Release() {
    // Swapping with empty vectors gives the memory back, not only the records.
    std::vector<CMember>().swap(list.members);
    std::vector<CMember>().swap(digest.members);
}

bool CMemberLists::SaveList(const char* file, const CMembers& from) {
    if (IsDamaged(from)) {
        return true;  // never written over: the operator has been told
    }
    int reason = 0;
    if (!ReplaceFileAtomically(file, EncodeListFile(from), &reason)) {
        ui_.ShowMessageBox(std::string("Unable to write list file ") + file + ": " + std::to_string(reason) +
                               "\nThe previous file was kept.",
                           MessageIcon::Exclamation);
        return false;
    }
    return true;
}

}  // namespace lorrow
