// CSyncBehind - whole-file replaces whose syncs run behind the caller.
//
// Replace writes the new bytes to a temporary beside the file at once; a
// worker thread then syncs the temporary, renames it over the file and syncs
// the folder, in the order the replaces were given. The caller goes on
// meanwhile (a delivery talks to the next server), and calls Settle before
// anything that must only happen once those files are on stable storage.
// Until its rename a replace has not happened: a kill or a power loss before
// it leaves the old file, exactly as if the replace had not been asked yet.
//
// While a test arms the fault points or models the syncs (or when no thread
// can be made), nothing runs on a thread: the work waits for Settle and runs
// there, on the caller's thread, so the points come in a fixed order and a
// crash test sees each replace at the latest moment a worker could finish it.
#pragma once

#include <sys/types.h>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Files.h"

namespace lorrow {

class CSyncBehind {
public:
    CSyncBehind();
    // Settles (the failures are then no longer reported); while an
    // exception unwinds (a test's simulated power loss) it abandons instead.
    ~CSyncBehind();
    CSyncBehind(const CSyncBehind&) = delete;
    CSyncBehind& operator=(const CSyncBehind&) = delete;

    // Replace - stages the replace of `name` (exactly, or resolved unless
    // `exact`; a new file gets `mode`) and leaves the rest to the worker.
    // False when the new bytes could not even be written; the file is then
    // as it was and nothing is pending for it.
    bool Replace(const std::string& name, bool exact, std::string_view contents, mode_t mode);

    // Settle - waits until every replace given so far is done; the files
    // whose sync or rename failed since the last Settle, in order (each is as
    // it was before its replace).
    std::vector<std::string> Settle();

    // Idle - nothing is pending, so Settle would return at once.
    bool Idle();

    // Abandon - the replaces that have not started are dropped, their
    // temporaries removed, as a kill would leave them: not done.
    void Abandon();

private:
    void Work();
    void Finish(CStagedReplace& staged);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<CStagedReplace> pending_;
    std::vector<std::string> failed_;
    bool busy_ = false;
    bool stopping_ = false;
    bool inline_ = false;
    std::thread worker_;
};

// CEarlyWriteOut - gets the data a long operation writes to disk while it
// goes on, so that the one sync at its end has little left to wait for.
//
// Written asks, once `bytes` more have been written since the last ask, for
// a sync of the file system that holds `folder` on a thread of its own, and
// returns at once; while one runs, or after kMaxSyncs, nothing more is asked.
// These syncs promise nothing (a failure is not reported): the caller's own
// sync stays the point after which its data is on stable storage. While a
// test arms the fault points or models the syncs, nothing is asked at all,
// so the points and the durability model see only the caller's syncs.
class CEarlyWriteOut {
public:
    static constexpr long long kBytesPerSync = 5LL << 19;  // 2.5 MB
    static constexpr int kMaxSyncs = 4;

    explicit CEarlyWriteOut(std::string folder);
    // Waits for the sync that runs, if any.
    ~CEarlyWriteOut();
    CEarlyWriteOut(const CEarlyWriteOut&) = delete;
    CEarlyWriteOut& operator=(const CEarlyWriteOut&) = delete;

    // Written - `bytes` more were written to files of the folder's file system.
    void Written(long long bytes);

private:
    std::string folder_;
    bool enabled_;
    long long unsynced_ = 0;
    int syncs_ = 0;
    std::atomic<bool> running_{false};
    std::thread worker_;
};

}  // namespace lorrow
