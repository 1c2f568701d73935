// CFolderWrite - the scope of one change of the list folder's files by a
// front end: a members or settings command of lorrow-cli, a save of the
// window's lists or settings.
//
// It takes the folder lock and then, before anything is read or written,
// finishes (commits) or undoes a check-mail cycle that a kill or a power loss
// interrupted, as start-up does, and removes what a kill left behind: the
// temporaries of replaces it cut short, and moderation mail bodies that no
// waiting reply sends any more. Without this, an edit made after a kill would
// be written over by the next check's recovery (a committed cycle's staged
// lists or Lorrow.ini put in place over it). The lock goes with the scope.
#pragma once

#include <string>

#include "engine/FolderLock.h"

namespace lorrow {

class CFolderWrite {
public:
    explicit CFolderWrite(CFolderLock& lock);
    ~CFolderWrite();
    CFolderWrite(const CFolderWrite&) = delete;
    CFolderWrite& operator=(const CFolderWrite&) = delete;

    // Held - the lock was taken (and an interrupted cycle dealt with).
    bool Held() const { return held_; }
    // Refusal - why the lock was not taken.
    const std::string& Refusal() const { return refusal_; }
    // Recovered - the log line of the interrupted cycle that was finished or
    // undone, or empty; the caller writes it to the activity log.
    const std::string& Recovered() const { return recovered_; }

private:
    CFolderLock& lock_;
    bool held_ = false;
    std::string refusal_;
    std::string recovered_;
};

}  // namespace lorrow
