#include "store/MemberLists.h"

#include "platform/Files.h"
#include "store/ListFile.h"

namespace lorrow {

void CMemberLists::OpenLists() {
    list.members.clear();
    digest.members.clear();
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
    if (!listFileNew && listReadable) {
        LoadList(kListFileName, list);
    }
    if (!digestFileNew && digestReadable) {
        LoadList(kDigestFileName, digest);
    }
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

bool CMemberLists::LoadList(const char* file, CMembers& into) {
    std::string error;
    int reason = 0;
    if (ReadListFile(file, into, error, &reason)) {
        return true;
    }
    if (reason != 0) {
        ui_.ShowMessageBox(std::string("Unable to read list file ") + file + ": " + std::to_string(reason) +
                               "\nThe list was left as it was.",
                           MessageIcon::Exclamation);
    } else {
        ui_.ShowMessageBox(
            std::string("List file ") + file + " is damaged: " + error + "\nThe list was left as it was.",
            MessageIcon::Exclamation);
    }
    return false;
}

bool CMemberLists::SaveList(const char* file, const CMembers& from) {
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
