/*
 * Moves staged file replaces through one queue: Replace appends to it, and either a single worker
 * thread or, in inline mode, Settle takes them from the front and finishes them. The queue, busy_,
 * stopping_ and failed_ are shared under mutex_, which is released while a replace is being
 * finished. CEarlyWriteOut is independent of that queue and runs at most one sync thread at a
 * time, with running_ telling the caller when it has ended.
 */
#include "platform/SyncBehind.h"

#include <fcntl.h>
#include <unistd.h>

#include <exception>

#include "platform/FaultPoints.h"
#include "platform/WorkerThread.h"

namespace lorrow {

CSyncBehind::CSyncBehind() : inline_(!RealSyncs() || FaultPointsArmed()) {}

CSyncBehind::~CSyncBehind() {
    // A replace the worker has already popped is out of Abandon's reach, so the Settle below still
    // waits for it.
    if (std::uncaught_exceptions() > 0) {
        Abandon();
    }
    Settle();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (worker_.joinable()) {
        worker_.join();
    }
}

bool CSyncBehind::Replace(const std::string& name, bool exact, std::string_view contents, mode_t mode) {
    CStagedReplace staged;
    if (!StageReplace(name, exact, contents, staged, nullptr, mode)) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.push_back(std::move(staged));
    }
    if (inline_) {
        return true;
    }
    if (!worker_.joinable()) {
        if (!StartWorkerThread(worker_, [this] { Work(); })) {
            // No thread to be had: the work runs at the next Settle instead.
            inline_ = true;
            return true;
        }
    }
    wake_.notify_one();
    return true;
}

std::vector<std::string> CSyncBehind::Settle() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (inline_) {
        while (!pending_.empty()) {
            CStagedReplace staged = std::move(pending_.front());
            pending_.pop_front();
            // Finish locks mutex_ itself to record a failure, so holding it here would deadlock.
            lock.unlock();
            Finish(staged);
            lock.lock();
        }
    } else {
        done_.wait(lock, [this] { return pending_.empty() && !busy_; });
    }
    std::vector<std::string> failed;
    failed.swap(failed_);
    return failed;
}

void CSyncBehind::Abandon() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (CStagedReplace& staged : pending_) {
        ::close(staged.fd);
        ::unlink(staged.temporary.c_str());
    }
    pending_.clear();
}

bool CSyncBehind::Idle() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_.empty() && !busy_;
}

void CSyncBehind::Finish(CStagedReplace& staged) {
    std::string target = staged.target;
    if (!FinishReplace(staged)) {
        std::lock_guard<std::mutex> lock(mutex_);
        failed_.push_back(std::move(target));
    }
}

void CSyncBehind::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (pending_.empty()) {
            return;  // stopping, with nothing left
        }
        CStagedReplace staged = std::move(pending_.front());
        pending_.pop_front();
        // Set under the same lock as the pop, so Settle never sees an empty queue while a replace
        // is still unfinished.
        busy_ = true;
        lock.unlock();
        Finish(staged);
        lock.lock();
        busy_ = false;
        if (pending_.empty()) {
            done_.notify_all();
        }
    }
}

CEarlyWriteOut::CEarlyWriteOut(std::string folder)
    : folder_(std::move(folder)), enabled_(RealSyncs() && !FaultPointsArmed()) {}

CEarlyWriteOut::~CEarlyWriteOut() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

void CEarlyWriteOut::Written(long long bytes) {
    unsynced_ += bytes;
    // The threshold is 2,621,440 bytes: three calls of 1,000,000 start a sync on the third. Bytes
    // written while a sync runs still add up, so the next call after it ends may start another.
    if (!enabled_ || unsynced_ < kBytesPerSync || syncs_ >= kMaxSyncs || running_) {
        return;
    }
    if (worker_.joinable()) {
        worker_.join();  // finished: running_ is false
    }
    unsynced_ = 0;
    ++syncs_;
    // Set before the thread starts; set afterwards, it could overwrite the false of a sync that
    // had already finished.
    running_ = true;
    bool started = StartWorkerThread(worker_, [this] {
        int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::syncfs(fd);
            ::close(fd);
        }
        running_ = false;
    });
    if (!started) {
        running_ = false;
        enabled_ = false;
    }
}

}  // namespace lorrow
