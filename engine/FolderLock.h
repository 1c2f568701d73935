// CFolderLock - one process at a time works on a list folder.
//
// The lock is the file "Lorrow.lock" in the folder, held with flock(2) while
// a check-mail cycle, a digest or a Test Settings runs and while the lists or
// the settings are written, by the desktop program and lorrow-cli alike. The
// holder writes its pid and program name into the file, so a refused process
// can say who holds it. The kernel drops the lock when the holder ends in any
// way, a crash included, so a stale file never blocks.
//
// Takes never nest: a second take is refused, from the holder itself too (a
// timer tick or a button dispatched inside a running cycle must not start a
// second operation on the same folder). Two objects, in one process or two,
// exclude each other.
#pragma once

#include <string>

namespace lorrow {

inline constexpr const char* kFolderLockFileName = "Lorrow.lock";

class CFolderLock {
public:
    // `folder` - the list folder (the one that holds Lorrow.ini).
    explicit CFolderLock(std::string folder);
    ~CFolderLock();
    CFolderLock(const CFolderLock&) = delete;
    CFolderLock& operator=(const CFolderLock&) = delete;

    // Take - true when this object took the lock now. False when it holds
    // it already, another holds it or the lock file cannot be used;
    // `refusal` then says which, naming the holder as "PROGRAM (pid N)".
    bool Take(std::string& refusal);
    // Release - lets the lock go (nothing when it is not held).
    void Release();
    bool Held() const { return fd_ >= 0; }

    // FolderOf - the folder part of a file's path ("." for a bare name).
    static std::string FolderOf(const std::string& path);

private:
    std::string path_;
    int fd_ = -1;
};

// CFolderLockHold - takes the lock for a scope; Held() tells whether it did.
class CFolderLockHold {
public:
    explicit CFolderLockHold(CFolderLock& lock) : lock_(lock), held_(lock.Take(refusal)) {}
    ~CFolderLockHold() {
        if (held_) {
            lock_.Release();
        }
    }
    CFolderLockHold(const CFolderLockHold&) = delete;
    CFolderLockHold& operator=(const CFolderLockHold&) = delete;

    bool Held() const { return held_; }
    std::string refusal;

private:
    CFolderLock& lock_;
    bool held_;
};

}  // namespace lorrow
