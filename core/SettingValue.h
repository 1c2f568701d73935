// SettingValue - the rules a typed setting value has to pass, shared by the
// settings pages and `lorrow-cli settings set`.
//
// ParseInteger takes a whole number: blanks and tabs before it, an optional
// minus sign (only where `allowNegative`), decimal digits and nothing after
// them, within the 32-bit signed range. Nothing else parses.
//
// CheckSettingValue tests a text typed for one key of the key table as the
// key's page does: numbers by ParseInteger and the key's range (with the
// pages' messages below), flags 0 or 1; texts without a line break (the
// profile format cannot carry one) and of at most kSettingValueLimit bytes,
// a server name not empty, a password one whose stored form Lorrow.ini can
// keep (PasswordKept). It returns the empty string when the value may be
// stored, else the message to show (after the key's name, where the front
// end does not point at the field).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Settings.h"

namespace lorrow {

inline constexpr const char* kNotAnInteger = "Please enter an integer.";
inline constexpr const char* kNotAPositiveInteger = "Please enter a positive integer.";
inline constexpr const char* kIntegerOutOfRange = "Please enter an integer between %1 and %2.";
inline constexpr const char* kNotAFlag = "Please enter 0 or 1.";
inline constexpr const char* kLineBreakInText = "A setting cannot hold a line break.";
inline constexpr size_t kSettingValueLimit = 1000;
inline constexpr const char* kValueTooLong = "A setting cannot be longer than 1000 bytes.";
inline constexpr const char* kEmptyServerName = "A server name cannot be empty.";
inline constexpr const char* kPasswordTooLong = "A password cannot be longer than 255 characters.";
inline constexpr const char* kPasswordNotKept =
    "This password cannot be kept in Lorrow.ini: its stored form would hold a line end, or begin or end "
    "with a blank. Please choose another one.";
inline constexpr const char* kNotAddresses =
    "Please enter one or more email addresses (name@example.org), separated by blanks.";

std::optional<int> ParseInteger(std::string_view text, bool allowNegative = true);

// RangeMessage - the range message with its two numbers.
std::string RangeMessage(int minimum, int maximum);

// AddressWords - splits `text` at blanks and tabs into `words` (when not
// null); false when a word is not one well-formed address (local@domain, no
// blank, quote, bracket or control character, a dot inside the domain). An
// empty text holds no address and passes.
bool AddressWords(std::string_view text, std::vector<std::string>* words);

std::string CheckSettingValue(const CSettingKey& key, std::string_view text);

}  // namespace lorrow
