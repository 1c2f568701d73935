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

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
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

}  // namespace lorrow
