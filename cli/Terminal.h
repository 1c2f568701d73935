// Terminal - the few terminal calls lorrow-cli needs: is a descriptor a
// terminal, write a text whole, read a line, read a secret without echo; and
// what of a text from the outside may reach a terminal.
#pragma once

#include <string>
#include <string_view>

namespace lorrow::cli {

bool IsTerminal(int fd);
// WriteText - every byte of `text` to `fd` (short writes and EINTR retried).
void WriteText(int fd, std::string_view text);
// ReadLine - one line from `fd` without its line end (CR LF or LF); false at
// the end of the input before any byte. Lines are cut at 4096 bytes. A stop
// signal ends the input.
bool ReadLine(int fd, std::string& line);
// ReadSecret - a line typed at a terminal with the echo off (the prompt goes
// to stderr), or one line of `fd` when it is not a terminal.
bool ReadSecret(int fd, const std::string& prompt, std::string& secret);

// Printable - `text` safe to write to a terminal: every control byte but tab
// (and LF where `lineFeeds` is Kept) becomes "?", as in the activity log, and
// so does each C1 control (U+0080 to U+009F, in UTF-8 or as a raw byte
// outside a UTF-8 sequence), which terminals also obey. Everything else,
// UTF-8 text included, passes unchanged. A poster's header lines go through
// it before they reach the moderator's terminal: an escape sequence in them
// would otherwise be the poster's to play on it.
enum class LineFeeds { Kept, Replaced };
std::string Printable(std::string_view text, LineFeeds lineFeeds = LineFeeds::Replaced);

}  // namespace lorrow::cli
