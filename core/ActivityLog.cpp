#include "core/ActivityLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Clock.h"
#include "platform/Files.h"

namespace lorrow {

namespace {
constexpr const char* kLogName = "QKLog.txt";
// What a new log file starts with: one empty line.
constexpr std::string_view kNewLogText = "\r\n";

bool WriteAll(int fd, std::string_view data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}
}  // namespace

CActivityLog::CActivityLog(COperatorUi& ui) : ui_(ui) {
    RegisterPendingWriter(this);
}

CActivityLog::~CActivityLog() {
    UnregisterPendingWriter(this);
    Close();
}

namespace {

// AppendText - the entry's text after its prefix: each LF as CR LF, and a
// CR LF at the end unless the text ends with LF.
void AppendText(std::string& entry, std::string_view text) {
    std::string_view body =
        text.size() <= CActivityLog::kTextLimit ? text : std::string_view("Message too long to log");
    for (size_t start = 0; start < body.size();) {
        size_t lf = body.find('\n', start);
        if (lf == std::string_view::npos) {
            entry.append(body.substr(start));
            break;
        }
        entry.append(body.substr(start, lf - start)).append("\r\n");
        start = lf + 1;
    }
    if (body.empty() || body.back() != '\n') {
        entry += "\r\n";
    }
}

std::string Prefix(const std::string& stamp) {
    return stamp + " V" + "20a_01" + " | ";
}

}  // namespace

std::string CActivityLog::FormatEntry(std::string_view text, const std::string& stamp) {
    std::string entry = Prefix(stamp);
    AppendText(entry, text);
    return entry;
}

void CActivityLog::PrepareLogFile() {
    Close();
    fileName_ = kLogName;
    remake_ = false;
    if (FileExists(fileName_)) {
        remake_ = true;
        return;
    }
    int fd = ::open(fileName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || !WriteAll(fd, kNewLogText)) {
        int reason = FileErrorReason(errno);
        if (fd >= 0) {
            ::close(fd);
        }
        ui_.ShowMessageBox("Unable to create log file: " + std::to_string(reason), MessageIcon::Exclamation);
        return;
    }
    ::close(fd);
    remake_ = true;
}

void CActivityLog::Flush() {
    if (fd_ >= 0 && !held_.empty()) {
        WriteAll(fd_, held_);
    }
    held_.clear();
}

void CActivityLog::Close() {
    Flush();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool CActivityLog::Open(bool create) {
    if (fileName_.empty()) {
        errno = ENOENT;
        return false;
    }
    if (create) {
        fd_ = ::open(fileName_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            // Made by someone else in the meantime: that one is the log.
            return errno == EEXIST && Open(false);
        }
        WriteAll(fd_, kNewLogText);
    } else {
        fd_ = ::open(ResolveName(fileName_).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd_ < 0) {
            return false;
        }
    }
    struct stat status;
    if (::fstat(fd_, &status) == 0) {
        device_ = status.st_dev;
        inode_ = status.st_ino;
    }
    checked_ = CurrentTime();
    return true;
}

bool CActivityLog::StillNamed() const {
    struct stat status;
    // The exact name first: the case-blind look-up reads the folder.
    if (::stat(fileName_.c_str(), &status) != 0 && ::stat(ResolveName(fileName_).c_str(), &status) != 0) {
        return false;
    }
    return status.st_dev == device_ && status.st_ino == inode_;
}

void CActivityLog::WriteLog(std::string_view text) {
    std::time_t now = CurrentTime();
    if (fd_ >= 0 && now != checked_) {
        checked_ = now;
        if (!StillNamed()) {
            Close();
        }
    }
    // A log removed or renamed while the program runs is made again, as
    // start-up makes it; one that start-up could not make stays missing.
    if (fd_ < 0 && !Open(false) && !(errno == ENOENT && remake_ && Open(true))) {
        ui_.ShowTimedMessage("Unable to open log file: " + std::to_string(FileErrorReason(errno)), "");
        return;
    }
    // The prefix changes with the second only; the entry's buffer is kept.
    if (now != prefixSecond_ || prefix_.empty()) {
        prefixSecond_ = now;
        prefix_ = Prefix(FormatLocalTime("%d-%b-%y %H:%M:%S", now));
    }
    held_.append(prefix_);
    AppendText(held_, text);
    if (held_.size() >= kHeldLimit) {
        Flush();
    }
}

}  // namespace lorrow
