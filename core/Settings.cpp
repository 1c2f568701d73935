#include "core/Settings.h"

#include <cctype>

#include "platform/Profile.h"

namespace lorrow {

namespace {

// The fixed offset of the password obfuscation. With -1 every printable
// character of a password up to 129 characters maps onto a printable,
// non-blank byte, so the stored form survives the profile format (which
// trims blanks and cannot carry line breaks).
constexpr int kPasswordOffset = -1;
constexpr size_t kPasswordLimit = 255;

std::string Shift(std::string_view text, int direction) {
    std::string out(text.substr(0, kPasswordLimit));
    for (size_t i = 0; i < out.size(); ++i) {
        int code = static_cast<unsigned char>(out[i]);
        int shifted = code + direction * (static_cast<int>(i) - kPasswordOffset);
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

SmtpLoginMode LoginModeOf(int stored) {
    switch (stored) {
        case 1:
            return SmtpLoginMode::SameAsPop;
        case 2:
            return SmtpLoginMode::OwnLogin;
        default:
            return SmtpLoginMode::None;
    }
}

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

std::string TrustedFingerprintFor(std::string_view stored, std::string_view server) {
    size_t blank = stored.find(' ');
    if (blank == std::string_view::npos || server.empty()) {
        return {};
    }
    std::string_view name = stored.substr(0, blank);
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

std::string TrustedCertificateValue(std::string_view server, std::string_view fingerprint) {
    return std::string(server) + " " + std::string(fingerprint);
}

void LoadSettings(const std::string& ini, CSettings& s) {
    auto text = [&](std::string_view section, std::string_view key, std::string_view def) {
        return ProfileReadString(ini, section, key, def);
    };
    auto number = [&](std::string_view section, std::string_view key, int def) {
        return ProfileReadInt(ini, section, key, def);
    };
    s.popServer = text(kSetupSection, "POP Server", "");
    s.smtpServer = text(kSetupSection, "SMTP Server", "");
    s.userId = text(kSetupSection, "User ID", "");
    s.password = DecodePassword(text(kSetupSection, "Password", ""));
    s.emailAddress = text(kSetupSection, "Email Address", "");
    s.realName = text(kSetupSection, "Real Name", "");
    s.checkInterval = number(kOptionsSection, "Check Interval", 0);
    s.checkmailOnStart = number(kOptionsSection, "CheckmailOnStart", 0);
    s.listWelcome = text(kOptionsSection, "List Welcome", "LRWListWelcome.txt");
    s.digestWelcome = text(kOptionsSection, "Digest Welcome", "LRWDigestWelcome.txt");
    s.digestHeader = text(kOptionsSection, "Digest Header", "");
    s.digestFooter = text(kOptionsSection, "Digest Footer", "");
    s.digestNumber = number(kOptionsSection, "Digest Number", 1);
    s.runMode = number(kOptionsSection, "Run Mode", 0);
    s.masterCount = number(kCurrentSection, "Master", 0);
    s.commandCount = number(kCurrentSection, "Command", 0);
    s.digestCount = number(kCurrentSection, "Digest", 0);
    s.privateCount = number(kCurrentSection, "Private", 0);
    s.listName = text(kOptionsSection, "List Name", "Lorrow");
    s.digestName = text(kOptionsSection, "Digest Name", "QKDigest");
    s.postMemberMessageOnly = number(kOptionsSection, "Post Member Message Only", 0);
    s.limitMessageSize = number(kOptionsSection, "Limit Message Size", 0);
    s.maxMessageSize = number(kOptionsSection, "Max Message Size", 0);
    s.logging = number(kOptionsSection, "Logging", 1);
    s.timeOut = number(kSetupSection, "Time Out", 30);
    s.popPort = number(kSetupSection, kPopPortKey, 0);
    s.smtpPort = number(kSetupSection, kSmtpPortKey, 0);
    s.popSecurity = number(kSetupSection, kPopSecurityKey, 0);
    s.smtpSecurity = number(kSetupSection, kSmtpSecurityKey, 0);
    s.smtpLogin = number(kSetupSection, kSmtpLoginKey, 0);
    s.smtpUserId = text(kSetupSection, kSmtpUserIdKey, "");
    s.smtpPassword = DecodePassword(text(kSetupSection, kSmtpPasswordKey, ""));
    s.popTrustedCertificate = text(kSetupSection, kPopTrustedCertificateKey, "");
    s.smtpTrustedCertificate = text(kSetupSection, kSmtpTrustedCertificateKey, "");
    s.ignoreWho = number(kOptionsSection, "Ignore Who", 0);
    s.moderatedList = number(kOptionsSection, "Moderated List", 0);
    s.useCommandPrefix = number(kOptionsSection, "Use Command Prefix", 0);
    s.commandPrefix = text(kOptionsSection, "Command Prefix", "");
    s.useListPrefix = number(kOptionsSection, "Use List Prefix", 0);
    s.listPrefix = text(kOptionsSection, "List Prefix", "");
    s.newsLetterMode = number(kOptionsSection, "News Letter Mode", 0);
    s.rasNetwork = text(kOptionsSection, "RAS Network", "");
    s.autoDialup = number(kOptionsSection, "Auto Dialup", 0);
    s.rasUsername = text(kOptionsSection, "RAS Username", "");
    s.rasPassword = DecodePassword(text(kOptionsSection, "RAS Password", ""));
    s.rasDomain = text(kOptionsSection, "RAS Domain", "");
    s.insertBlankLine = number(kOptionsSection, "Insert Blank Line", 0);
    s.confirmRequests = number(kOptionsSection, kConfirmRequestsKey, 1);
    s.maxRequestsPerCycle = number(kOptionsSection, kMaxRequestsPerCycleKey, 20);
    s.listHeaders = number(kOptionsSection, kListHeadersKey, 0);
    s.batchSize = ReadNumberKey(ini, kBatchSizeKey);
    s.dailyLimit = ReadNumberKey(ini, kDailyLimitKey);
    s.pipelining = ReadNumberKey(ini, kPipeliningKey);
}

int ReadNumberKey(const std::string& ini, const CNumberKey& key) {
    int value = ProfileReadInt(ini, key.section, key.name, key.defaultValue);
    return value < key.lowest ? key.lowest : (value > key.highest ? key.highest : value);
}

}  // namespace lorrow
