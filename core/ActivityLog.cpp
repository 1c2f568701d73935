#include "core/ActivityLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Clock.h"
#include "platform/Files.h"

namespace lorrow {

namespace {
constexpr const char* kLogName = "QKLog.txt";

bool WriteAll(int fd, const std::string& data) {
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

std::string CActivityLog::FormatEntry(std::string_view text, const std::string& stamp) {
    std::string_view body = text.size() <= kTextLimit ? text : std::string_view("Message too long to log");
    std::string entry = stamp + " V" + "20a_01" + " | ";
    entry.reserve(entry.size() + body.size() + 16);
    for (char c : body) {
        if (c == '\n') {
            entry += "\r\n";
        } else {
            entry += c;
        }
    }
    if (body.empty() || body.back() != '\n') {
        entry += "\r\n";
    }
    return entry;
}

void CActivityLog::PrepareLogFile() {
    fileName_ = kLogName;
    if (FileExists(fileName_)) {
        return;
    }
    int fd = ::open(fileName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || !WriteAll(fd, "\r\n")) {
        int reason = FileErrorReason(errno);
        if (fd >= 0) {
            ::close(fd);
        }
        ui_.ShowMessageBox("Unable to create log file: " + std::to_string(reason), MessageIcon::Exclamation);
        return;
    }
    ::close(fd);
}

void CActivityLog::WriteLog(std::string_view text) {
    // Opened without creating it: a log deleted while the program runs comes
    // back only with the next start.
    int fd = fileName_.empty() ? -1 : ::open(ResolveName(fileName_).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        int reason = FileErrorReason(fileName_.empty() ? ENOENT : errno);
        ui_.ShowTimedMessage("Unable to open log file: " + std::to_string(reason), "");
        return;
    }
    WriteAll(fd, FormatEntry(text, FormatNow("%d-%b-%y %H:%M:%S")));
    ::close(fd);
}

}  // namespace lorrow
