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
    // "Allow Plain Login": a password may go out without TLS to a server
    // whose address is not a loopback one (0: refused before it is sent).
    int allowPlainLogin = 0;
    // OAuth 2.0 sign-in (the tokens themselves live in LRWOAuth.dat, never
    // here). "POP Login": a PopLoginMode value.
    int popLogin = 0;
    int oauthProvider = 0;  // an OAuthProvider value
    std::string oauthClientId;
    std::string oauthClientSecret;  // plain (decoded); optional
    // For the provider "other": its endpoints and blank-separated scopes.
    std::string oauthAuthorizeUrl;
    std::string oauthTokenUrl;
    std::string oauthDeviceUrl;
    std::string oauthScopes;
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
    // Section "Options": returned mail. A member whose mail bounced on
    // "Bounce Threshold" days, each within "Bounce Stale Days" of the last,
    // stops receiving; it is told up to "Bounce Warnings" times, a week
    // apart, and removed after the last only with "Bounce Remove".
    int bounceThreshold = 5;
    int bounceStaleDays = 7;
    int bounceWarnings = 3;
    int bounceRemove = 0;
    // Section "Setup": who receives the daily summary of bouncing members
    // and list problems; empty for nobody.
    std::string ownerAddress;
    // Moderation by mail: held posts of a moderated list are mailed to the
    // moderators, whose replies decide them; undecided ones are rejected
    // after "Hold Days" (0: never).
    int moderateByMail = 0;
    std::string moderatorAddress;  // blank-separated addresses
    int holdDays = 14;
    // Section "Options": the desktop notifications the window sends (1: on)
    // for a failed check, posts that wait for a decision, and a delivery
    // stopped by the "Daily Limit".
    int notifyFailedCheck = 1;
    int notifyPostsWaiting = 1;
    int notifyDailyLimit = 1;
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
    OAuth = 3,      // OAuth 2.0 for "SMTP User ID", else "User ID"
};
// How the POP3 server is logged in to: the values of "POP Login".
enum class PopLoginMode {
    UserPass = 0,  // USER and PASS
    OAuth = 1,     // OAuth 2.0 for "User ID"
};
// Whose sign-in OAuth 2.0 uses: the values of "OAuth Provider".
enum class OAuthProvider { None = 0, Microsoft = 1, Google = 2, Other = 3 };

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
inline constexpr std::string_view kAllowPlainLoginKey = "Allow Plain Login";
// Keys of the OAuth 2.0 sign-in, in section "Setup".
inline constexpr std::string_view kPopLoginKey = "POP Login";
inline constexpr std::string_view kOAuthProviderKey = "OAuth Provider";
inline constexpr std::string_view kOAuthClientIdKey = "OAuth Client ID";
inline constexpr std::string_view kOAuthClientSecretKey = "OAuth Client Secret";  // encoded like "Password"
inline constexpr std::string_view kOAuthAuthorizeUrlKey = "OAuth Authorize URL";
inline constexpr std::string_view kOAuthTokenUrlKey = "OAuth Token URL";
inline constexpr std::string_view kOAuthDeviceUrlKey = "OAuth Device URL";
inline constexpr std::string_view kOAuthScopesKey = "OAuth Scopes";

// SecurityOf - a stored security number as a value; a number outside the
// table is taken as TLS from the first byte, so a damaged file never sends a
// password in clear.
ConnectionSecurity SecurityOf(int stored);
SmtpLoginMode LoginModeOf(int stored);      // outside the table: none
PopLoginMode PopLoginModeOf(int stored);    // outside the table: USER/PASS
OAuthProvider OAuthProviderOf(int stored);  // outside the table: none
// SmtpUsesOAuth / PopUsesOAuth - the stored login settings ask for OAuth 2.0.
bool SmtpUsesOAuth(const CSettings& settings);
bool PopUsesOAuth(const CSettings& settings);
// OAuthUser - the account the SMTP sign-in is for: "SMTP User ID" when set,
// else "User ID".
const std::string& SmtpOAuthUser(const CSettings& settings);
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
// encoded, kept decoded), a whole number, a flag (0 or 1), or addresses
// (text: one or more well-formed addresses separated by blanks).
enum class SettingKind { Text, Password, Number, Flag, Addresses };

// CSettingKey - one key of Lorrow.ini: its section and name, its field in
// CSettings, the engine default for a missing key, and for numbers what the
// settings pages accept (negative numbers or not, and the range).
struct CSettingKey {
    std::string_view section;
    std::string_view name;
    SettingKind kind;
    std::string CSettings::*text = nullptr;  // Text, Password and Addresses keys
    int CSettings::*number = nullptr;        // Number and Flag keys
    std::string_view textDefault = {};
    int numberDefault = 0;
    bool allowNegative = false;
    int minimum = INT_MIN;
    int maximum = INT_MAX;
    // Whether a stored value outside the range is read as its nearest end.
    bool clamp = false;
    // A server name: a typed value may not be empty (or blanks only).
    bool notEmpty = false;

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
inline constexpr std::string_view kOwnerAddressKey = "Owner Address";
inline constexpr std::string_view kModerateByMailKey = "Moderate By Mail";
inline constexpr std::string_view kModeratorAddressKey = "Moderator Address";
inline constexpr std::string_view kHoldDaysKey = "Hold Days";
inline constexpr std::string_view kNotifyFailedCheckKey = "Notify Failed Check";
inline constexpr std::string_view kNotifyPostsWaitingKey = "Notify Posts Waiting";
inline constexpr std::string_view kNotifyDailyLimitKey = "Notify Daily Limit";

// LoadSettings - reads every key of `iniPath` in the order of the key table
// into `settings`; missing keys take the engine defaults above.
void LoadSettings(const std::string& iniPath, CSettings& settings);

// SettingsFileProblem - why `iniPath` cannot be taken for the settings, or
// "" when it can: a missing or blank file is a new folder's, and any file
// with a readable key in one of its sections ("Setup", "Options",
// "Current") is read. A file that exists but cannot be read, or holds
// something else (garbage, another encoding, a file cut to pieces), would
// leave the program unconfigured without a word: the engine reports it and
// runs no cycle, and nothing writes over it (see ProfileWriteString).
std::string SettingsFileProblem(const std::string& iniPath);

// WriteNewFolderSettings - in a folder that has no `iniPath` yet, writes the
// safe values a new list starts with ("Post Member Message Only=1",
// "Logging=1"), so that a new list takes posts from members only and logs
// its checks; a file that exists is left as it is. False when it cannot be
// written.
bool WriteNewFolderSettings(const std::string& iniPath);

// The stored form of a password: byte i is the typed code plus i minus a fixed
// offset, modulo 256; decoding reverses it. Texts longer than 255 characters
// are cut to 255.
inline constexpr size_t kPasswordLimit = 255;
std::string EncodePassword(std::string_view plain);
std::string DecodePassword(std::string_view stored);
// PasswordKept - true when `plain` can be stored: at most kPasswordLimit
// characters, and its stored form reads back from Lorrow.ini as written (a
// long password's stored form may hold a line end, or end in a blank).
bool PasswordKept(std::string_view plain);

}  // namespace lorrow
