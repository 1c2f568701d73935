#include "platform/SyncBehind.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <exception>
#include <system_error>

#include "platform/FaultPoints.h"

namespace lorrow {

CSyncBehind::CSyncBehind() : inline_(!RealSyncs() || FaultPointsArmed()) {}

CSyncBehind::~CSyncBehind() {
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
        // Signals stay with the caller's thread, as without the worker: it
        // is made with every signal blocked, and inherits that.
        sigset_t all;
        sigset_t before;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &before);
        try {
            worker_ = std::thread([this] { Work(); });
        } catch (const std::system_error&) {
            // No thread to be had: the work runs at the next Settle instead.
            inline_ = true;
        }
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        if (inline_) {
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
    if (!enabled_ || unsynced_ < kBytesPerSync || syncs_ >= kMaxSyncs || running_) {
        return;
    }
    if (worker_.joinable()) {
        worker_.join();  // finished: running_ is false
    }
    unsynced_ = 0;
    ++syncs_;
    running_ = true;
    // Signals stay with the caller's thread: the worker is made with every
    // signal blocked, and inherits that.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
        worker_ = std::thread([this] {
            int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0) {
                ::syncfs(fd);
                ::close(fd);
            }
            running_ = false;
        });
    } catch (const std::system_error&) {
        running_ = false;
        enabled_ = false;
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace lorrow
