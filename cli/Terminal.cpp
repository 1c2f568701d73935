#include "cli/Terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "cli/StopSignal.h"

namespace lorrow::cli {

namespace {
constexpr size_t kLineLimit = 4096;
}

bool IsTerminal(int fd) {
    return ::isatty(fd) == 1;
}

void WriteText(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;  // a closed terminal or pipe: nothing else to tell it
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
}

bool ReadLine(int fd, std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        char c = 0;
        ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR && !StopRequested()) {
            continue;
        }
        if (n <= 0) {
            return any;
        }
        any = true;
        if (c == '\n') {
            break;
        }
        if (line.size() < kLineLimit) {
            line.push_back(c);
        }
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return true;
}

bool ReadSecret(int fd, const std::string& prompt, std::string& secret) {
    if (!IsTerminal(fd)) {
        return ReadLine(fd, secret);
    }
    WriteText(STDERR_FILENO, prompt);
    termios saved{};
    bool quiet = ::tcgetattr(fd, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        silent.c_lflag |= ECHONL;
        quiet = ::tcsetattr(fd, TCSAFLUSH, &silent) == 0;
    }
    bool read = ReadLine(fd, secret);
    if (quiet) {
        ::tcsetattr(fd, TCSAFLUSH, &saved);
    }
    return read;
}

}  // namespace lorrow::cli
