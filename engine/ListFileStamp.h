// CListFileStamp - tells whether the member list files (QKMList.dat,
// QKDList.dat) were replaced since the stamp was taken: another process on
// the folder (the desktop program or lorrow-cli) saved them.
//
// Every save replaces a list file atomically, so a new file (device and
// inode), size or modification time shows a save. A file that appeared
// counts as a change; one that vanished does not.
#pragma once

#include <sys/stat.h>

#include <array>

namespace lorrow {

class CListFileStamp {
public:
    // Take - remembers the files as they are now.
    void Take();
    bool Changed() const;
    // Changed - whether the list file (0) or the digest file (1) changed.
    bool Changed(int index) const;
    // Exists - whether the list file (0) or the digest file (1) exists now.
    bool Exists(int index) const;

private:
    struct CFileStamp {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        struct timespec modified {};
        bool operator==(const CFileStamp& other) const;
    };
    static std::array<CFileStamp, 2> Now();

    std::array<CFileStamp, 2> taken_{};
};

}  // namespace lorrow
