// CNewFileStock - while one is in scope, WriteNewFile in its folder takes an
// unnamed file (O_TMPFILE) made ahead of time on a thread of its own, writes
// it and only then gives it its name (linkat, which fails on an existing name
// as an exclusive create does).
//
// Most of a new file's cost is the file system finding it an inode; after
// many files were removed (every delivery removes its posts' files) that
// search can take longer than writing the file. Made ahead, it is paid while
// the caller waits for its server instead of in the caller's way. A name
// never shows a file half written, and a file never named disappears with
// the process. Without unnamed files in the file system (or without /proc to
// name one by), each file is made at once, as without a stock.
//
// The thread starts at the first Take, so a caller that makes no file costs
// nothing; a few files are kept ready, and those left at the end are closed
// (never named, they vanish). Switched off while test fault points are
// armed: the crash tests stop the program between steps of a known order.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace lorrow {

class CNewFileStock {
public:
    CNewFileStock(const std::string& folder, mode_t mode);
    ~CNewFileStock();
    CNewFileStock(const CNewFileStock&) = delete;
    CNewFileStock& operator=(const CNewFileStock&) = delete;

    // Stop - ends the thread and closes the files not taken; the stock is
    // out of scope for WriteNewFile from then on.
    void Stop();

    // Current - the stock in scope, or nullptr.
    static CNewFileStock* Current();

    // Take - an open, empty unnamed file in `dir` with `mode`; -1 when `dir`
    // is another folder, the mode another, or none is ready yet.
    int Take(const std::string& dir, mode_t mode);
    // Unusable - naming files failed in a way that will not mend (no
    // /proc, a file system that cannot link them): no more are made.
    void Unusable();

private:
    void Work();

    static constexpr size_t kAhead = 8;

    std::string folder_;
    mode_t mode_;
    bool enabled_;
    bool started_ = false;
    bool stop_ = false;
    std::mutex mutex_;
    std::condition_variable wanted_;
    std::deque<int> ready_;
    std::thread worker_;
    CNewFileStock* outer_;
};

// NameUnnamedFile - gives the unnamed file `fd` the name `target`; false with
// errno set when it cannot (EEXIST: the name is taken).
bool NameUnnamedFile(int fd, const std::string& target);

}  // namespace lorrow
