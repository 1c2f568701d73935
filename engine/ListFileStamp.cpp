#include "engine/ListFileStamp.h"

#include "platform/Files.h"
#include "store/MemberLists.h"

namespace lorrow {

bool CListFileStamp::CFileStamp::operator==(const CFileStamp& other) const {
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

std::array<CListFileStamp::CFileStamp, 2> CListFileStamp::Now() {
    std::array<CFileStamp, 2> now{};
    const char* files[] = {kListFileName, kDigestFileName};
    for (size_t i = 0; i < now.size(); ++i) {
        struct stat status {};
        if (::stat(ResolveName(files[i]).c_str(), &status) == 0) {
            now[i] = CFileStamp{true, status.st_dev, status.st_ino, status.st_size, status.st_mtim};
        }
    }
    return now;
}

void CListFileStamp::Take() {
    taken_ = Now();
}

bool CListFileStamp::Changed() const {
    return Changed(0) || Changed(1);
}

bool CListFileStamp::Changed(int index) const {
    CFileStamp now = Now()[static_cast<size_t>(index)];
    // A file that has gone is no news to read: the lists in memory are the
    // best copy, and the next save writes them again.
    return now.exists && !(now == taken_[static_cast<size_t>(index)]);
}

bool CListFileStamp::Exists(int index) const {
    return Now()[static_cast<size_t>(index)].exists;
}

}  // namespace lorrow
