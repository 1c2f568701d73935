// The secure connection keys of [Setup]: defaults, ports, stored values.
#include <gtest/gtest.h>

#include "core/Settings.h"
#include "platform/Profile.h"
#include "tests/support/TempFolder.h"

namespace lorrow {
namespace {

using test::CTempWorkingFolder;

// The stored numbers are turned into a mode or port by functions such as SecurityOf and
// PopPortFor, so the test looks at what a caller would use and not at the raw fields.
TEST(SecureSettings, MissingKeysKeepPlainConnectionsWithoutLogin) {
    CTempWorkingFolder folder;
    CSettings s;
    LoadSettings(folder.Ini(), s);
    EXPECT_EQ(SecurityOf(s.popSecurity), ConnectionSecurity::None);
    EXPECT_EQ(SecurityOf(s.smtpSecurity), ConnectionSecurity::None);
    EXPECT_EQ(LoginModeOf(s.smtpLogin), SmtpLoginMode::None);
    EXPECT_EQ(PopPortFor(s.popPort, SecurityOf(s.popSecurity)), 110);
    EXPECT_EQ(SmtpPortFor(s.smtpPort, SecurityOf(s.smtpSecurity)), 25);
    EXPECT_EQ(s.popTrustedCertificate, "");
    EXPECT_EQ(s.allowPlainLogin, 0);
}

TEST(SecureSettings, KeysAreReadAndTheSmtpPasswordDecoded) {
    CTempWorkingFolder folder;
    const std::string ini = folder.Ini();
    ProfileWriteInt(ini, "Setup", "POP Port", 1995);
    ProfileWriteInt(ini, "Setup", "SMTP Port", 2587);
    ProfileWriteInt(ini, "Setup", "POP Security", 2);
    ProfileWriteInt(ini, "Setup", "SMTP Security", 1);
    ProfileWriteInt(ini, "Setup", "SMTP Login", 2);
    ProfileWriteString(ini, "Setup", "SMTP User ID", "sender@example.org");
    // Stored encoded, as the file never holds the typed text; loading must give back "app pass".
    ProfileWriteString(ini, "Setup", "SMTP Password", EncodePassword("app pass"));
    ProfileWriteString(ini, "Setup", "SMTP Trusted Certificate", "smtp.example.org AB:CD");
    ProfileWriteInt(ini, "Setup", "Allow Plain Login", 1);
    CSettings s;
    LoadSettings(ini, s);
    EXPECT_EQ(s.popPort, 1995);
    EXPECT_EQ(s.smtpPort, 2587);
    EXPECT_EQ(SecurityOf(s.popSecurity), ConnectionSecurity::Tls);
    EXPECT_EQ(SecurityOf(s.smtpSecurity), ConnectionSecurity::StartTls);
    EXPECT_EQ(LoginModeOf(s.smtpLogin), SmtpLoginMode::OwnLogin);
    EXPECT_EQ(s.smtpUserId, "sender@example.org");
    EXPECT_EQ(s.smtpPassword, "app pass");
    // The value pairs a host with a fingerprint. The host is compared without regard to case, and
    // another host gets an empty string, so a fingerprint never carries over to a different
    // server.
    EXPECT_EQ(TrustedFingerprintFor(s.smtpTrustedCertificate, "SMTP.example.org"), "AB:CD");
    EXPECT_EQ(TrustedFingerprintFor(s.smtpTrustedCertificate, "other.example.org"), "");
    EXPECT_EQ(s.allowPlainLogin, 1);
}

// A port above zero is used as it stands; zero or less selects the standard one. STARTTLS begins
// on an ordinary connection, so POP stays on 110 while SMTP moves to 587.
TEST(SecureSettings, StandardPortsFollowTheSecurity) {
    struct Case {
        const char* name;
        int port;
        ConnectionSecurity security;
        int pop;
        int smtp;
    } cases[] = {
        {"none", 0, ConnectionSecurity::None, 110, 25},
        {"starttls", 0, ConnectionSecurity::StartTls, 110, 587},
        {"tls", 0, ConnectionSecurity::Tls, 995, 465},
        {"own port wins", 2525, ConnectionSecurity::Tls, 2525, 2525},
        {"negative is the standard", -4, ConnectionSecurity::None, 110, 25},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PopPortFor(c.port, c.security), c.pop) << c.name;
        EXPECT_EQ(SmtpPortFor(c.port, c.security), c.smtp) << c.name;
    }
    // A damaged security number never means "in clear".
    EXPECT_EQ(SecurityOf(7), ConnectionSecurity::Tls);
    EXPECT_EQ(SecurityOf(-1), ConnectionSecurity::Tls);
    // An unknown login number falls back to no login, unlike an unknown security number, which
    // turns to the strict side.
    EXPECT_EQ(LoginModeOf(9), SmtpLoginMode::None);
}

}  // namespace
}  // namespace lorrow
