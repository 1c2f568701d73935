// CSettings - the engine's copy of every key of Lorrow.ini.
//
// Texts are strings, numbers and flags 32-bit signed integers, the two
// passwords plain (decoded). LoadSettings refreshes the whole copy from the
// file, with the engine's defaults for missing keys; every other part of the
// engine reads its settings from this copy, never from the file.
#pragma once

#include <climits>
#include <span>
#include <string>
#include <string_view>

namespace lorrow {

struct CSettings {
    // Section "Setup"
    std::string popServer;
    std::string smtpServer;
    std::string userId;
    std::string password;
    std::string emailAddress;
    std::string realName;
    int timeOut = 30;
    // Section "Options"
    int checkInterval = 0;
    int checkmailOnStart = 0;
    std::string listWelcome = "LRWListWelcome.txt";
    std::string digestWelcome = "LRWDigestWelcome.txt";
    std::string digestHeader;
    std::string digestFooter;
    int digestNumber = 1;
    int runMode = 0;
    std::string listName = "Lorrow";
    std::string digestName = "QKDigest";
    int postMemberMessageOnly = 0;
    int limitMessageSize = 0;
    int maxMessageSize = 0;
    int logging = 1;
    int ignoreWho = 0;
    int moderatedList = 0;
    int useCommandPrefix = 0;
    std::string commandPrefix;
    int useListPrefix = 0;
    std::string listPrefix;
    int newsLetterMode = 0;
    std::string rasNetwork;
    int autoDialup = 0;
    std::string rasUsername;
    std::string rasPassword;
    std::string rasDomain;
    int insertBlankLine = 0;
    // "List Headers": posts and digests carry List-Id, List-Post, List-Help,
    // List-Unsubscribe and "Precedence: list" (RFC 2369, RFC 2919).
    int listHeaders = 0;
    // Section "Current": the four message counters.
    int masterCount = 0;
    int commandCount = 0;
    int digestCount = 0;
    int privateCount = 0;
};

// Section names of Lorrow.ini.
inline constexpr std::string_view kSetupSection = "Setup";
inline constexpr std::string_view kOptionsSection = "Options";
inline constexpr std::string_view kCurrentSection = "Current";

// How a key's value is kept and checked: free text, a password (stored
// encoded, kept decoded), a whole number, or a flag (0 or 1).
enum class SettingKind { Text, Password, Number, Flag };

// CSettingKey - one key of Lorrow.ini: its section and name, its field in
// CSettings, the engine default for a missing key, and for numbers what the
// settings pages accept (negative numbers or not, and the range).
struct CSettingKey {
    std::string_view section;
    std::string_view name;
    SettingKind kind;
    std::string CSettings::*text = nullptr;  // Text and Password keys
    int CSettings::*number = nullptr;        // Number and Flag keys
    std::string_view textDefault = {};
    int numberDefault = 0;
    bool allowNegative = false;
    int minimum = INT_MIN;
    int maximum = INT_MAX;

    bool HasRange() const { return minimum != INT_MIN || maximum != INT_MAX; }
};

// SettingKeys - the key table, in the order LoadSettings reads it. Every
// Lorrow.ini key is spelled here once.
std::span<const CSettingKey> SettingKeys();
// FindSettingKey - the key of that name (matched without regard to case, as
// the profile files match), or nullptr.
const CSettingKey* FindSettingKey(std::string_view name);
// SettingKey - the key of that name, which must exist (the pages name theirs).
const CSettingKey& SettingKey(std::string_view name);

// Keys named by more than the loader.
inline constexpr std::string_view kListHeadersKey = "List Headers";

// LoadSettings - reads every key of `iniPath` in the order of the key table
// into `settings`; missing keys take the engine defaults above.
void LoadSettings(const std::string& iniPath, CSettings& settings);

// The stored form of a password: byte i is the typed code plus i minus a fixed
// offset, modulo 256; decoding reverses it. Texts longer than 255 characters
// are cut to 255.
std::string EncodePassword(std::string_view plain);
std::string DecodePassword(std::string_view stored);

}  // namespace lorrow
