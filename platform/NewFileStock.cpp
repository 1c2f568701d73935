/*
 * Keeps a queue of open unnamed files that a worker thread refills at the back while Take hands
 * them out from the front. The two sides meet through the queue and flags under mutex_, and
 * wanted_ wakes the worker when a slot frees or the stock is switched off. Stocks nest: each
 * remembers the one current before it and puts it back when stopped.
 */
#include "platform/NewFileStock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FaultPoints.h"
#include "platform/Files.h"
#include "platform/WorkerThread.h"

namespace lorrow {

namespace {

CNewFileStock* g_stock = nullptr;

}  // namespace

CNewFileStock::CNewFileStock(const std::string& folder, mode_t mode)
    : folder_(FullPath(folder)), mode_(mode), enabled_(!FaultPointsArmed()), outer_(g_stock) {
    g_stock = this;
}

CNewFileStock::~CNewFileStock() {
    Stop();
}

CNewFileStock* CNewFileStock::Current() {
    return g_stock;
}

// A second call, such as the destructor's after an explicit Stop, finds nothing left to do.
void CNewFileStock::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        enabled_ = false;
    }
    wanted_.notify_all();
    // Joined before the queue is emptied, because a worker caught inside open still pushes that
    // last descriptor before it sees stop_.
    if (worker_.joinable()) {
        worker_.join();
    }
    for (int fd : ready_) {
        ::close(fd);
    }
    ready_.clear();
    if (g_stock == this) {
        g_stock = outer_;
    }
}

int CNewFileStock::Take(const std::string& dir, mode_t mode) {
    if (mode != mode_ || FullPath(dir) != folder_) {
        return -1;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (!enabled_) {
        return -1;
    }
    if (!started_) {
        started_ = true;
        if (!StartWorkerThread(worker_, [this] { Work(); })) {
            enabled_ = false;
        }
        return -1;  // this one is made at once
    }
    if (ready_.empty()) {
        return -1;
    }
    // From here the caller owns the descriptor and must close it.
    int fd = ready_.front();
    ready_.pop_front();
    lock.unlock();
    wanted_.notify_one();
    return fd;
}

void CNewFileStock::Unusable() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        enabled_ = false;
    }
    wanted_.notify_all();
}

void CNewFileStock::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        // With kAhead at 8 the worker sleeps on eight ready files; one Take leaves seven and wakes
        // it to make another.
        wanted_.wait(lock, [this] { return stop_ || !enabled_ || ready_.size() < kAhead; });
        if (stop_ || !enabled_) {
            return;
        }
        // Unlocked while the file is made, so a slow file system never holds up Take.
        lock.unlock();
        int fd = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode_);
        if (fd >= 0) {
            ::fchmod(fd, mode_);  // whatever the umask took away
        }
        lock.lock();
        if (fd < 0) {
            // No unnamed files here: every file is made at once.
            enabled_ = false;
            return;
        }
        ready_.push_back(fd);
    }
}

bool NameUnnamedFile(int fd, const std::string& target) {
    // By its /proc name: linking the descriptor itself (AT_EMPTY_PATH)
    // needs a privilege that a desktop program has not.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    // The /proc entry is a symbolic link; without AT_SYMLINK_FOLLOW linkat would try to link that
    // entry instead of the open file.
    return ::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace lorrow
