// Terminal - the few terminal calls lorrow-cli needs: is a descriptor a
// terminal, write a text whole, read a line, read a secret without echo.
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

}  // namespace lorrow::cli
