#include "engine/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lorrow {

namespace {

// The holder's line: "<pid> <program>\n". Bounded: a file changed by hand
// cannot make the refusal long.
constexpr size_t kHolderLineLimit = 256;

std::string ProgramName() {
    // The name the program was started by, as the process list shows it.
    return program_invocation_short_name != nullptr ? program_invocation_short_name : "Lorrow";
}

std::string DescribeHolder(int fd) {
    char buffer[kHolderLineLimit] = {};
    ssize_t length = ::pread(fd, buffer, sizeof buffer - 1, 0);
    std::string line = length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
    line = line.substr(0, line.find('\n'));
    size_t blank = line.find(' ');
    if (blank == std::string::npos || blank == 0 || blank + 1 == line.size()) {
        return "another process";
    }
    return line.substr(blank + 1) + " (pid " + line.substr(0, blank) + ")";
}

}  // namespace

CFolderLock::CFolderLock(std::string folder) : path_(std::move(folder) + "/" + kFolderLockFileName) {}

CFolderLock::~CFolderLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::string CFolderLock::FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool CFolderLock::Take(std::string& refusal) {
    if (fd_ >= 0) {
        refusal = "The list folder is in use by " + DescribeHolder(fd_) + ".";
        return false;
    }
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        refusal = "The folder lock " + path_ + " cannot be opened: " + std::strerror(errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        refusal = error == EWOULDBLOCK
                      ? "The list folder is in use by " + DescribeHolder(fd) + "."
                      : "The folder lock " + path_ + " cannot be taken: " + std::strerror(error);
        ::close(fd);
        return false;
    }
    std::string line = std::to_string(::getpid()) + " " + ProgramName() + "\n";
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, line.data(), line.size(), 0) != static_cast<ssize_t>(line.size())) {
        // The lock holds all the same; only the name shown to others is missing.
    }
    fd_ = fd;
    return true;
}

void CFolderLock::Release() {
    if (fd_ < 0) {
        return;
    }
    // Emptied before it is let go, so no reader finds a holder that has gone;
    // the file stays (removing it would race with a process that opened it).
    if (::ftruncate(fd_, 0) != 0) {
        // Harmless: the next holder writes its own line.
    }
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace lorrow
