// CSettings - the engine's copy of every key of Lorrow.ini.
//
// Texts are strings, numbers and flags 32-bit signed integers, the two
// passwords plain (decoded). LoadSettings refreshes the whole copy from the
// file, with the engine's defaults for missing keys; every other part of the
// engine reads its settings from this copy, never from the file.
#pragma once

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
    // Section "Options": the provider's sending limits and pipelining.
    int batchSize = 100;  // "Batch Size": recipients per message, kBatchSizeKey's range
    int dailyLimit = 0;   // "Daily Limit": recipients per day, 0 for no limit
    int pipelining = 0;   // "Pipelining": SMTP command pipelining where offered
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

// CNumberKey - a number key of Lorrow.ini with its default and range; a
// stored value outside the range is read as the nearest end of it.
struct CNumberKey {
    std::string_view section;
    std::string_view name;
    int defaultValue;
    int lowest;
    int highest;
};

inline constexpr CNumberKey kBatchSizeKey{kOptionsSection, "Batch Size", 100, 1, 1000};
inline constexpr CNumberKey kDailyLimitKey{kOptionsSection, "Daily Limit", 0, 0, 100000000};
inline constexpr CNumberKey kPipeliningKey{kOptionsSection, "Pipelining", 0, 0, 1};

// ReadNumberKey - the key's value in `iniPath`, its default when missing,
// held within its range.
int ReadNumberKey(const std::string& iniPath, const CNumberKey& key);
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
