// Profile - one key of one section of a profile file ("[Section]" lines and
// "key=value" lines), the format of Lorrow.ini and of the list-index files.
//
// Section and key names match without regard to letter case. Values are read
// with the blanks around them trimmed and cut to 4095 characters; numbers are
// signed decimals ("%d"). A missing file, section or key yields the default.
// A write creates the file, the section and the key as needed, keeps every
// other line as it was, and replaces the file atomically. Every file a write
// replaces is left readable and writable by its owner only (kProfileMode),
// whatever mode it had: Lorrow.ini holds passwords.
//
// Input is untrusted: any bytes parse (lines without "=" are ignored, a
// section line without "]" names the rest of the line; a UTF-8 byte order
// mark before the first line, as some editors write, is skipped).
//
// A write never replaces a file it cannot make sense of: one that exists but
// cannot be read, or one that holds more than blanks yet no line that reads
// as a key of a section (garbage, another encoding, a file cut to pieces).
// Such a file stays as it is, for the operator to repair.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace lorrow {

inline constexpr size_t kProfileValueLimit = 4095;
inline constexpr unsigned kProfileMode = 0600;

std::string ProfileReadString(const std::string& file, std::string_view section, std::string_view key,
                              std::string_view defaultValue = {});
int ProfileReadInt(const std::string& file, std::string_view section, std::string_view key, int defaultValue);

// ProfileNumber - a value read as ProfileReadInt reads it.
int ProfileNumber(std::string_view value);

// The writes return false (and change nothing) when the file cannot be
// replaced, when it is not one to write into (above), or when a name or the
// value holds a line break, which the format cannot carry. Callers that follow the configuration rules ignore
// it.
bool ProfileWriteString(const std::string& file, std::string_view section, std::string_view key,
                        std::string_view value);
bool ProfileWriteInt(const std::string& file, std::string_view section, std::string_view key, int value);

// ProfileIsBlank - true when `text` holds nothing but blanks and line ends.
bool ProfileIsBlank(std::string_view text);
// ProfileHoldsKey - true when a line of `text` reads as a key (a non-empty
// name before "=") in a section, one of `sections` when any are named
// (without regard to case).
bool ProfileHoldsKey(std::string_view text, std::initializer_list<std::string_view> sections = {});

// ProfileKeepsValue - true when `value`, written, reads back as it is: no
// line break, no blank (space or tab) at either end, at most
// kProfileValueLimit bytes.
bool ProfileKeepsValue(std::string_view value);

// ProfileLookup - the value of section/key in profile text already in memory;
// false when the key is absent. Shared by the readers and the fuzz target.
bool ProfileLookup(std::string_view text, std::string_view section, std::string_view key, std::string& value);

// ProfileUpdate - `text` with section/key set to `value`, every other line
// kept. New lines end with CR LF.
std::string ProfileUpdate(std::string_view text, std::string_view section, std::string_view key,
                          std::string_view value);

}  // namespace lorrow
