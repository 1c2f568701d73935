/*
 * Maps the settings file onto CSettings through one table, kKeys, whose entries name the section,
 * key, kind, target field, default and range. LoadSettings reads the file once and walks that
 * table; CheckSettingValue takes the same entries to test typed values. The functions before the
 * table turn stored values into usable ones: shifted passwords, integer codes for security and
 * login, ports where 0 means the standard one, and a certificate fingerprint kept with its
 * server's name. SettingsFileProblem and WriteNewFolderSettings deal with the state of the file
 * itself.
 */
#include "core/Settings.h"

#include <algorithm>
#include <cctype>

#include "platform/Files.h"
#include "platform/Profile.h"

namespace lorrow {

namespace {

// The fixed offset of the password obfuscation. With -1 every printable
// character of a password up to 129 characters maps onto a printable,
// non-blank byte, so the stored form survives the profile format (which
// trims blanks and cannot carry line breaks).
constexpr int kPasswordOffset = -1;

// Moves each byte by its position plus one, up for +1 and down for -1, so the two directions undo
// each other. "AB" is stored as "BD": 65 + 1 = 66 and 66 + 2 = 68. Text past kPasswordLimit is cut
// off without notice, which is why PasswordKept tests the length itself.
std::string Shift(std::string_view text, int direction) {
    std::string out(text.substr(0, kPasswordLimit));
    for (size_t i = 0; i < out.size(); ++i) {
        int code = static_cast<unsigned char>(out[i]);
        int shifted = code + direction * (static_cast<int>(i) - kPasswordOffset);
        // The remainder of a negative number is negative in C++, so 256 is added before the second
        // remainder. Decoding byte 3 at index 9 gives 3 - 10 = -7, which wraps to 249.
        out[i] = static_cast<char>(static_cast<unsigned char>(((shifted % 256) + 256) % 256));
    }
    return out;
}

}  // namespace

std::string EncodePassword(std::string_view plain) {
    return Shift(plain, +1);
}

std::string DecodePassword(std::string_view stored) {
    return Shift(stored, -1);
}

bool PasswordKept(std::string_view plain) {
    // The length has to be tested on the plain text: EncodePassword shortens a longer one, and the
    // shortened form could pass the profile test.
    return plain.size() <= kPasswordLimit && ProfileKeepsValue(EncodePassword(plain));
}

// Any number other than 0 and 1 gives Tls, so an unexpected stored value leads to an encrypted
// connection and not to a plain one. LoadSettings does not clamp the security keys, so such values
// can arrive here.
ConnectionSecurity SecurityOf(int stored) {
    switch (stored) {
        case 0:
            return ConnectionSecurity::None;
        case 1:
            return ConnectionSecurity::StartTls;
        default:
            return ConnectionSecurity::Tls;
    }
}

// An unlisted number, such as 7, counts as no login, the same as 0.
SmtpLoginMode LoginModeOf(int stored) {
    switch (stored) {
        case 1:
            return SmtpLoginMode::SameAsPop;
        case 2:
            return SmtpLoginMode::OwnLogin;
        case 3:
            return SmtpLoginMode::OAuth;
        default:
            return SmtpLoginMode::None;
    }
}

// Only 1 selects OAuth; every other number means user ID and password.
PopLoginMode PopLoginModeOf(int stored) {
    return stored == 1 ? PopLoginMode::OAuth : PopLoginMode::UserPass;
}

OAuthProvider OAuthProviderOf(int stored) {
    switch (stored) {
        case 1:
            return OAuthProvider::Microsoft;
        case 2:
            return OAuthProvider::Google;
        case 3:
            return OAuthProvider::Other;
        default:
            return OAuthProvider::None;
    }
}

bool SmtpUsesOAuth(const CSettings& settings) {
    return LoginModeOf(settings.smtpLogin) == SmtpLoginMode::OAuth;
}

bool PopUsesOAuth(const CSettings& settings) {
    return PopLoginModeOf(settings.popLogin) == PopLoginMode::OAuth;
}

// Falls back to the POP user ID when SMTP has none of its own. The result refers into `settings`,
// so it must not outlive that object.
const std::string& SmtpOAuthUser(const CSettings& settings) {
    return settings.smtpUserId.empty() ? settings.userId : settings.smtpUserId;
}

// A port above 0 wins over the security. Port 0 gives 995 with Tls, and 110 with None or StartTls,
// since StartTls begins on the plain port.
int PopPortFor(int port, ConnectionSecurity security) {
    if (port > 0) {
        return port;
    }
    return security == ConnectionSecurity::Tls ? 995 : 110;
}

int SmtpPortFor(int port, ConnectionSecurity security) {
    if (port > 0) {
        return port;
    }
    switch (security) {
        case ConnectionSecurity::StartTls:
            return 587;
        case ConnectionSecurity::Tls:
            return 465;
        default:
            return 25;
    }
}

// Takes apart what TrustedCertificateValue made: the server name up to the first blank, then the
// fingerprint. The fingerprint is given back only when the name matches `server`, ignoring case,
// so changing the server setting drops the trust given to the old one. An empty result means that
// no certificate is trusted for this server.
std::string TrustedFingerprintFor(std::string_view stored, std::string_view server) {
    size_t blank = stored.find(' ');
    if (blank == std::string_view::npos || server.empty()) {
        return {};
    }
    std::string_view name = stored.substr(0, blank);
    // Equal lengths let the loop below index both names, and keep a name that merely begins like
    // the other from matching.
    if (name.size() != server.size()) {
        return {};
    }
    for (size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(name[i])) !=
            std::tolower(static_cast<unsigned char>(server[i]))) {
            return {};
        }
    }
    return std::string(stored.substr(blank + 1));
}

// `server` must not hold a blank, because TrustedFingerprintFor splits at the first one.
std::string TrustedCertificateValue(std::string_view server, std::string_view fingerprint) {
    return std::string(server) + " " + std::string(fingerprint);
}

namespace {

using K = CSettingKey;
constexpr SettingKind kText = SettingKind::Text;
constexpr SettingKind kPassword = SettingKind::Password;
constexpr SettingKind kNumber = SettingKind::Number;
constexpr SettingKind kFlag = SettingKind::Flag;

// An entry points at either a text field or a number field and leaves the other pointer null;
// LoadSettings tells the two apart by that.
constexpr K Text(std::string_view section, std::string_view name, std::string CSettings::*field,
                 std::string_view fallback = {}) {
    return K{section, name, kText, field, nullptr, fallback};
}
constexpr K Addresses(std::string_view section, std::string_view name, std::string CSettings::*field) {
    return K{section, name, SettingKind::Addresses, field};
}
constexpr K Password(std::string_view section, std::string_view name, std::string CSettings::*field) {
    return K{section, name, kPassword, field};
}
constexpr K Flag(std::string_view section, std::string_view name, int CSettings::*field, int fallback) {
    return K{section, name, kFlag, nullptr, field, {}, fallback};
}
// The range and `allowNegative` bear on typed values. LoadSettings applies the range only to
// entries with `clamp` set, so other numbers may be loaded from outside it.
constexpr K Number(std::string_view section, std::string_view name, int CSettings::*field, int fallback,
                   bool allowNegative = false, int minimum = INT_MIN, int maximum = INT_MAX) {
    return K{section, name, kNumber, nullptr, field, {}, fallback, allowNegative, minimum, maximum};
}

// CheckText refuses an empty name when it is typed, but loading accepts one: the default here is
// empty too.
constexpr K ServerName(std::string_view section, std::string_view name, std::string CSettings::*field) {
    K made = Text(section, name, field);
    made.notEmpty = true;
    return made;
}

constexpr K Clamped(const CNumberKey& key, int CSettings::*field) {
    // Typed as the Preferences page takes it: any whole number, then the range.
    K made = Number(key.section, key.name, field, key.defaultValue, true, key.lowest, key.highest);
    // Acts on loading alone: with a range of 1 to 100, a stored 500 would be loaded as 100.
    made.clamp = true;
    return made;
}

constexpr std::string_view S = kSetupSection;
constexpr std::string_view O = kOptionsSection;
constexpr std::string_view C = kCurrentSection;
using CS = CSettings;

// A setting needs an entry here to be loaded. FindSettingKey searches by name without the section
// and takes the first match, so names must differ across all sections, not just by case. The first
// entry is also what SettingKey gives for an unknown name.
const CSettingKey kKeys[] = {
    ServerName(S, "POP Server", &CS::popServer),
    ServerName(S, "SMTP Server", &CS::smtpServer),
    Text(S, "User ID", &CS::userId),
    Password(S, "Password", &CS::password),
    Text(S, "Email Address", &CS::emailAddress),
    Text(S, "Real Name", &CS::realName),
    Number(O, "Check Interval", &CS::checkInterval, 0, true, 0, 10000),
    Flag(O, "CheckmailOnStart", &CS::checkmailOnStart, 0),
    Text(O, "List Welcome", &CS::listWelcome, "LRWListWelcome.txt"),
    Text(O, "Digest Welcome", &CS::digestWelcome, "LRWDigestWelcome.txt"),
    Text(O, "Digest Header", &CS::digestHeader),
    Text(O, "Digest Footer", &CS::digestFooter),
    Number(O, "Digest Number", &CS::digestNumber, 1, true, 0, 32768),
    // The three run modes of the Preferences page: normal, list only, digest only.
    Number(O, "Run Mode", &CS::runMode, 0, false, 0, 2),
    Number(C, "Master", &CS::masterCount, 0),
    Number(C, "Command", &CS::commandCount, 0),
    Number(C, "Digest", &CS::digestCount, 0),
    Number(C, "Private", &CS::privateCount, 0),
    Text(O, "List Name", &CS::listName, "Lorrow"),
    Text(O, "Digest Name", &CS::digestName, "QKDigest"),
    Flag(O, "Post Member Message Only", &CS::postMemberMessageOnly, 0),
    Flag(O, "Limit Message Size", &CS::limitMessageSize, 0),
    Number(O, "Max Message Size", &CS::maxMessageSize, 0, true, 0, 32768),
    Flag(O, "Logging", &CS::logging, 1),
    Number(S, "Time Out", &CS::timeOut, 30, false, 10, 700),
    // Ports: 0 takes the standard port of the security.
    Number(S, kPopPortKey, &CS::popPort, 0, false, 0, 65535),
    Number(S, kSmtpPortKey, &CS::smtpPort, 0, false, 0, 65535),
    // ConnectionSecurity and SmtpLoginMode values.
    Number(S, kPopSecurityKey, &CS::popSecurity, 0, false, 0, 2),
    Number(S, kSmtpSecurityKey, &CS::smtpSecurity, 0, false, 0, 2),
    Number(S, kSmtpLoginKey, &CS::smtpLogin, 0, false, 0, 3),
    Text(S, kSmtpUserIdKey, &CS::smtpUserId),
    Password(S, kSmtpPasswordKey, &CS::smtpPassword),
    Text(S, kPopTrustedCertificateKey, &CS::popTrustedCertificate),
    Text(S, kSmtpTrustedCertificateKey, &CS::smtpTrustedCertificate),
    // Off when missing: an existing folder that logs in without security to
    // another host stops with a message until the operator chooses.
    Flag(S, kAllowPlainLoginKey, &CS::allowPlainLogin, 0),
    // PopLoginMode and OAuthProvider values; the endpoints matter for "other".
    Number(S, kPopLoginKey, &CS::popLogin, 0, false, 0, 1),
    Number(S, kOAuthProviderKey, &CS::oauthProvider, 0, false, 0, 3),
    Text(S, kOAuthClientIdKey, &CS::oauthClientId),
    Password(S, kOAuthClientSecretKey, &CS::oauthClientSecret),
    Text(S, kOAuthAuthorizeUrlKey, &CS::oauthAuthorizeUrl),
    Text(S, kOAuthTokenUrlKey, &CS::oauthTokenUrl),
    Text(S, kOAuthDeviceUrlKey, &CS::oauthDeviceUrl),
    Text(S, kOAuthScopesKey, &CS::oauthScopes),
    Flag(O, "Ignore Who", &CS::ignoreWho, 0),
    Flag(O, "Moderated List", &CS::moderatedList, 0),
    Flag(O, "Use Command Prefix", &CS::useCommandPrefix, 0),
    Text(O, "Command Prefix", &CS::commandPrefix),
    Flag(O, "Use List Prefix", &CS::useListPrefix, 0),
    Text(O, "List Prefix", &CS::listPrefix),
    Flag(O, "News Letter Mode", &CS::newsLetterMode, 0),
    Text(O, "RAS Network", &CS::rasNetwork),
    Flag(O, "Auto Dialup", &CS::autoDialup, 0),
    Text(O, "RAS Username", &CS::rasUsername),
    Password(O, "RAS Password", &CS::rasPassword),
    Text(O, "RAS Domain", &CS::rasDomain),
    Flag(O, "Insert Blank Line", &CS::insertBlankLine, 0),
    Flag(O, kConfirmRequestsKey, &CS::confirmRequests, 1),
    // Read by the confirmations; no page shows it.
    Number(O, kMaxRequestsPerCycleKey, &CS::maxRequestsPerCycle, 20),
    Flag(O, kListHeadersKey, &CS::listHeaders, 0),
    Flag(O, kModerateByMailKey, &CS::moderateByMail, 0),
    Addresses(O, kModeratorAddressKey, &CS::moderatorAddress),
    Number(O, kHoldDaysKey, &CS::holdDays, 14, false, 0, 3650),
    // The provider's sending limits: a stored value outside the range is
    // read as the nearest end of it.
    Clamped(kBatchSizeKey, &CS::batchSize),
    Clamped(kDailyLimitKey, &CS::dailyLimit),
    Clamped(kPipeliningKey, &CS::pipelining),
    Number(O, "Bounce Threshold", &CS::bounceThreshold, 5, false, 1, 1000),
    Number(O, "Bounce Stale Days", &CS::bounceStaleDays, 7, false, 1, 3650),
    Number(O, "Bounce Warnings", &CS::bounceWarnings, 3, false, 0, 100),
    Flag(O, "Bounce Remove", &CS::bounceRemove, 0),
    Text(S, kOwnerAddressKey, &CS::ownerAddress),
    // On when missing: an existing folder gets the desktop notifications.
    Flag(O, kNotifyFailedCheckKey, &CS::notifyFailedCheck, 1),
    Flag(O, kNotifyPostsWaitingKey, &CS::notifyPostsWaiting, 1),
    Flag(O, kNotifyDailyLimitKey, &CS::notifyDailyLimit, 1),
};

// Folds only A to Z, so the result does not depend on the locale.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The span views the constant table, so it stays valid while the program runs.
std::span<const CSettingKey> SettingKeys() {
    return kKeys;
}

const CSettingKey* FindSettingKey(std::string_view name) {
    for (const CSettingKey& key : kKeys) {
        if (SameName(key.name, name)) {
            return &key;
        }
    }
    return nullptr;
}

// Never fails: an unknown name gives the "POP Server" entry. Use FindSettingKey where the name
// comes from outside and may be wrong.
const CSettingKey& SettingKey(std::string_view name) {
    const CSettingKey* key = FindSettingKey(name);
    return key != nullptr ? *key : kKeys[0];
}

// Sets every field the table names, message counters included, so values changed in `s` and not
// yet written to the file are lost.
void LoadSettings(const std::string& ini, CSettings& s) {
    // One read of the file for every key, each looked up as ProfileReadString
    // and ProfileReadInt look up theirs (a missing or unreadable file: every
    // default), rather than a read per key at each start and each cycle.
    std::string text;
    ReadWholeFile(ini, text);
    for (const CSettingKey& key : kKeys) {
        std::string found;
        bool present = ProfileLookup(text, key.section, key.name, found);
        if (key.text != nullptr) {
            // The default serves only for a missing key. A key that is present with an empty value
            // gives an empty text, so clearing a field that has a default, such as "List Welcome",
            // can last.
            std::string value = present ? found : std::string(key.textDefault.substr(0, kProfileValueLimit));
            // The default passes through DecodePassword as well; password entries have an empty
            // one, which stays empty.
            s.*key.text = key.kind == SettingKind::Password ? DecodePassword(value) : value;
        } else {
            int value = present ? ProfileNumber(found) : key.numberDefault;
            s.*key.number = key.clamp ? std::clamp(value, key.minimum, key.maximum) : value;
        }
    }
}

// Gives an empty string when there is nothing to report. A missing file is no problem, because
// LoadSettings then uses the defaults.
std::string SettingsFileProblem(const std::string& ini) {
    if (!FileExists(ini)) {
        return {};
    }
    std::string text;
    int reason = 0;
    if (!ReadWholeFile(ini, text, &reason)) {
        return "The settings file " + ini + " cannot be read (reason " + std::to_string(reason) + ").";
    }
    // A blank file counts as one without settings. The damage message is for a file that has text
    // but no key in the three known sections, which would otherwise load as defaults without a
    // word.
    if (ProfileIsBlank(text) || ProfileHoldsKey(text, {kSetupSection, kOptionsSection, kCurrentSection})) {
        return {};
    }
    return "The settings file " + ini +
           " is damaged: it holds no readable setting (no [Setup], [Options] or [Current] section with a "
           "\"key=value\" line).";
}

// Leaves an existing file untouched and reports success. "Post Member Message Only" is written out
// because its table default is 0: a new folder starts with 1, while an older file without the key
// still loads 0.
bool WriteNewFolderSettings(const std::string& ini) {
    if (ExactFileExists(ini)) {
        return true;
    }
    return ProfileWriteInt(ini, kOptionsSection, "Post Member Message Only", 1) &&
           ProfileWriteInt(ini, kOptionsSection, "Logging", 1);
}

}  // namespace lorrow
