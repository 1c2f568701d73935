/*
 * Reads and writes descriptors directly, with no buffer of its own between calls. WriteText passes
 * bytes through as they are, so a caller with text from outside runs it through Printable first.
 * ReadSecret is ReadLine with the terminal's echo switched off around it, and shares its line
 * limit and its handling of a stop request.
 */
#include "cli/Terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "cli/StopSignal.h"

namespace lorrow::cli {

namespace {
constexpr size_t kLineLimit = 4096;

// SequenceLength - the length of the well-formed UTF-8 sequence at `at`
// (RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF), or 0.
size_t SequenceLength(std::string_view text, size_t at) {
    // A position past the end reads as 0, which is no valid continuation byte, so a sequence cut
    // off by the end of the text gives 0 and nothing is read out of bounds.
    auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    unsigned lead = byte(at);
    size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (length == 0) {
        return 0;
    }
    unsigned second = byte(at + 1);
    // Narrowing the second byte is enough to refuse the malformed forms: E0 80 80 is overlong (80
    // is below A0), ED A0 80 is the surrogate U+D800 (A0 is above 9F), and F4 90 80 80 lies above
    // U+10FFFF.
    unsigned low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    unsigned high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (second < low || second > high) {
        return 0;
    }
    for (size_t i = 2; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}
}  // namespace

std::string Printable(std::string_view text, LineFeeds lineFeeds) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[at]);
        if (c < 0x80) {
            bool kept = c >= 0x20 ? c != 0x7F : c == '\t' || (c == '\n' && lineFeeds == LineFeeds::Kept);
            out += kept ? static_cast<char>(c) : '?';
            ++at;
            continue;
        }
        size_t length = SequenceLength(text, at);
        if (length == 0) {
            // Not UTF-8: a byte of another character set, unless it is a C1
            // control.
            out += c <= 0x9F ? '?' : static_cast<char>(c);
            ++at;
            continue;
        }
        // The UTF-8 form of a C1 control is C2 followed by 80 to 9F: C2 85 (U+0085) becomes a
        // single "?", while C2 A9 passes.
        bool c1 = c == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
        out += c1 ? std::string_view("?") : text.substr(at, length);
        at += length;
    }
    return out;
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
        // One byte per read, so nothing after the line feed is taken from the descriptor and the
        // next call finds it there.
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
        // Bytes over the limit are still read up to the line feed and dropped; otherwise the rest
        // would come back as the next line.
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
        // ECHONL still echoes the Enter key, so the next output starts on a fresh line although
        // the typed text stayed hidden.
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
