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
    // Secure connections (0 everywhere: plain POP3 on 110, plain SMTP on 25
    // with HELO and no login). Ports: 0 = the standard port of the security.
    int popPort = 0;
    int smtpPort = 0;
    int popSecurity = 0;   // a ConnectionSecurity value
    int smtpSecurity = 0;  // a ConnectionSecurity value
    int smtpLogin = 0;     // a SmtpLoginMode value
    std::string smtpUserId;
    std::string smtpPassword;  // plain (decoded)
    // The certificate the operator chose to trust although it does not
    // verify: "<server> <SHA-256 fingerprint>", empty for none.
    std::string popTrustedCertificate;
    std::string smtpTrustedCertificate;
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
    // Subscription requests wait for their owner's reply (double opt-in).
    int confirmRequests = 1;
    // Confirmation mails sent per cycle at most; the rest wait.
    int maxRequestsPerCycle = 20;
    // "List Headers": posts and digests carry List-Id, List-Post, List-Help,
    // List-Unsubscribe and "Precedence: list" (RFC 2369, RFC 2919).
    int listHeaders = 0;
    // Section "Current": the four message counters.
    int masterCount = 0;
    int commandCount = 0;
    int digestCount = 0;
    int privateCount = 0;
};

// How a connection is secured: the values of "POP Security" and "SMTP
// Security".
enum class ConnectionSecurity {
    None = 0,
    StartTls = 1,  // STARTTLS for SMTP, STLS for POP3, on the plain port
    Tls = 2,       // TLS from the first byte
};
// How the SMTP server is logged in to: the values of "SMTP Login".
enum class SmtpLoginMode {
    None = 0,
    SameAsPop = 1,  // "User ID" and "Password"
    OwnLogin = 2,   // "SMTP User ID" and "SMTP Password"
};

// Keys of the secure connection settings, in section "Setup".
inline constexpr std::string_view kPopPortKey = "POP Port";
inline constexpr std::string_view kSmtpPortKey = "SMTP Port";
inline constexpr std::string_view kPopSecurityKey = "POP Security";
inline constexpr std::string_view kSmtpSecurityKey = "SMTP Security";
inline constexpr std::string_view kSmtpLoginKey = "SMTP Login";
inline constexpr std::string_view kSmtpUserIdKey = "SMTP User ID";
inline constexpr std::string_view kSmtpPasswordKey = "SMTP Password";  // encoded like "Password"
inline constexpr std::string_view kPopTrustedCertificateKey = "POP Trusted Certificate";
inline constexpr std::string_view kSmtpTrustedCertificateKey = "SMTP Trusted Certificate";

// SecurityOf - a stored security number as a value; a number outside the
// table is taken as TLS from the first byte, so a damaged file never sends a
// password in clear.
ConnectionSecurity SecurityOf(int stored);
SmtpLoginMode LoginModeOf(int stored);  // outside the table: none
// The port to connect to: `port` when above 0, else the standard one of the
// security (POP3 110 / 995; SMTP 25, 587 for STARTTLS, 465 for TLS).
int PopPortFor(int port, ConnectionSecurity security);
int SmtpPortFor(int port, ConnectionSecurity security);
// TrustedFingerprintFor - the fingerprint of a trusted-certificate value
// when it was stored for `server` (names compared without regard to case),
// else empty. TrustedCertificateValue makes such a value.
std::string TrustedFingerprintFor(std::string_view stored, std::string_view server);
std::string TrustedCertificateValue(std::string_view server, std::string_view fingerprint);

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
    // Whether a stored value outside the range is read as its nearest end.
    bool clamp = false;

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
inline constexpr std::string_view kConfirmRequestsKey = "Confirm Requests";
inline constexpr std::string_view kMaxRequestsPerCycleKey = "Max Requests Per Cycle";
inline constexpr std::string_view kListHeadersKey = "List Headers";

// LoadSettings - reads every key of `iniPath` in the order of the key table
// into `settings`; missing keys take the engine defaults above.
void LoadSettings(const std::string& iniPath, CSettings& settings);

// WriteNewFolderSettings - in a folder that has no `iniPath` yet, writes the
// safe values a new list starts with ("Post Member Message Only=1",
// "Logging=1"), so that a new list takes posts from members only and logs
// its checks; a file that exists is left as it is. False when it cannot be
// written.
bool WriteNewFolderSettings(const std::string& iniPath);

// The stored form of a password: byte i is the typed code plus i minus a fixed
// offset, modulo 256; decoding reverses it. Texts longer than 255 characters
// are cut to 255.
std::string EncodePassword(std::string_view plain);
std::string DecodePassword(std::string_view stored);

}  // namespace lorrow
