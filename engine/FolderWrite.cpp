#include "engine/FolderWrite.h"

#include "engine/CycleTransaction.h"
#include "platform/Files.h"

namespace lorrow {

CFolderWrite::CFolderWrite(CFolderLock& lock) : lock_(lock) {
    held_ = lock_.Take(refusal_);
    if (!held_) {
        return;
    }
    recovered_ = CCycleTransaction::Recover();
    // No other process is at work in the folder while the lock is ours.
    RemoveStaleTemporaries(".");
    CCycleTransaction::RemoveUnsentMailFiles();
}

CFolderWrite::~CFolderWrite() {
    if (held_) {
        lock_.Release();
    }
}

}  // namespace lorrow
