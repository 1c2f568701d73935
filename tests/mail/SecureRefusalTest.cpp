// Secure connections that must not go ahead, against the private Dovecot and
// Postfix through a recording proxy: untrusted certificates, a pinned one, a
// stripped STARTTLS / STLS offer, bytes injected after the STARTTLS reply and
// wrong passwords. Each stops with its message, and no credential ever
// crosses the wire in clear.
#include <gtest/gtest.h>

#include <memory>

#include "core/EngineContext.h"
#include "mail/Pop3Mailbox.h"
#include "mail/ServerConnection.h"
#include "mail/SmtpLogin.h"
#include "mail/SmtpTransaction.h"
#include "platform/Socket.h"
#include "tests/support/FakeOperatorUi.h"
#include "tests/support/MailStack.h"
#include "tests/support/RecordingProxy.h"
#include "tests/support/TempFolder.h"

namespace lorrow::test {
namespace {

const std::string kUser = CMailStack::Address("secure-list");
const std::string kPassword = "right horse 42";
const std::string kWrongPassword = "wrong horse 42";

enum class Side { Pop3, Smtp };
enum class Pin { None, Right, Other };

// Rows are filled by position and may stop early. The defaults describe an undisturbed
// conversation: test authority trusted, no pin, proxy passing everything on, right password, no
// message expected. A new field placed before the last one shifts the values of every longer row.
struct Case {
    const char* name;
    Side side;
    // The rows that tamper with the STLS or STARTTLS step use 1, since that step belongs to an
    // upgrade of a clear connection.
    int security;
    const char* listen;  // the proxy's address, which the client connects to
    bool trustTestCa = true;
    Pin pin = Pin::None;
    bool strip = false;
    std::string inject;
    std::string password = kPassword;
    // Empty: the conversation goes ahead. "@FP@" stands for the fingerprint;
    // a text ending in "..." is a prefix.
    std::string message;
};

// A wanted text ending in "..." needs only to match up to the dots: "refused..." accepts "refused:
// 535". A text of just "..." is compared literally.
bool Matches(const std::string& shown, const std::string& wanted) {
    if (wanted.size() > 3 && wanted.compare(wanted.size() - 3, 3, "...") == 0) {
        return shown.rfind(wanted.substr(0, wanted.size() - 3), 0) == 0;
    }
    return shown == wanted;
}

// Replaces the first occurrence only; a text without the key comes back unchanged.
std::string Replace(std::string text, const std::string& key, const std::string& value) {
    size_t at = text.find(key);
    return at == std::string::npos ? text : text.replace(at, key.size(), value);
}

// One mail stack serves the whole suite, as it is static and started once. why_ holds the reason
// it could not start and is empty on success; SetUp turns a reason into a skip.
class SecureRefusal : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        stack_ = new CMailStack;
        why_ = stack_->Start();
        // The account's password can only be set on a stack that is running.
        if (why_.empty()) {
            stack_->SetPassword(kUser, kPassword);
        }
    }
    static void TearDownTestSuite() {
        delete stack_;
        stack_ = nullptr;
    }
    void SetUp() override {
        if (!why_.empty()) {
            GTEST_SKIP() << why_;
        }
    }
    // Port redirects and the trusted authority are set through static or free functions and
    // outlast a test object, so they are put back for the tests that follow.
    void TearDown() override {
        lorrow::testing::ClearPortRedirects();
        CMailStack::TrustTestAuthority(true);
    }
    // Asks the server directly on port 995, without the proxy. The handshake must succeed, so this
    // has to run while the test authority is trusted and before a case redirects the port.
    static std::string ServerFingerprint() {
        CBlockingSocket socket;
        EXPECT_TRUE(socket.Create() && socket.Connect(CMailStack::Host(), 995) &&
                    socket.StartTls(CMailStack::Host(), ""));
        return socket.PeerFingerprint();
    }
    static CMailStack* stack_;
    static std::string why_;
};
CMailStack* SecureRefusal::stack_ = nullptr;
std::string SecureRefusal::why_;

TEST_F(SecureRefusal, EachRefusalHasItsMessageAndNoCredentialGoesOutInClear) {
    const std::string host = CMailStack::Host();
    // Whole SMTP commands, which would run as the client's own if bytes from before the handshake
    // were carried over into the secured session.
    const std::string injected = "RSET\r\nMAIL FROM:<evil@example.org>\r\n";
    const std::string untrusted = "The certificate of " + host + " is not trusted: the certificate is ";
    // The row with a different pin also runs without the test authority, so nothing else can vouch
    // for the certificate and it must fail like an unpinned one.
    const Case cases[] = {
        {"unknown CA", Side::Pop3, 2, "127.0.0.2", false, Pin::None, false, "", kPassword,
         untrusted + "signed by an unknown authority. SHA-256 fingerprint: @FP@"},
        {"wrong host name", Side::Smtp, 1, "127.0.0.1", true, Pin::None, false, "", kPassword,
         "The certificate of 127.0.0.1 is not trusted: the certificate is for another host name. SHA-256 "
         "fingerprint: @FP@"},
        {"pinned certificate accepted", Side::Pop3, 2, "127.0.0.2", false, Pin::Right},
        {"pinned certificate accepted on the submission port", Side::Smtp, 1, "127.0.0.2", false, Pin::Right},
        {"a different certificate than the pinned one", Side::Smtp, 2, "127.0.0.2", false, Pin::Other, false,
         "", kPassword, untrusted + "signed by an unknown authority. SHA-256 fingerprint: @FP@"},
        {"STLS stripped from CAPA", Side::Pop3, 1, "127.0.0.2", true, Pin::None, true, "", kPassword,
         "The POP3 server " + host +
             " does not offer STLS; the password was not sent and the connection was closed"},
        {"STARTTLS stripped from EHLO", Side::Smtp, 1, "127.0.0.2", true, Pin::None, true, "", kPassword,
         "The SMTP server " + host +
             " does not offer STARTTLS; nothing was sent in clear and the connection was closed"},
        {"bytes injected after the STARTTLS reply", Side::Smtp, 1, "127.0.0.2", true, Pin::None, false,
         injected, kPassword,
         "The server " + host +
             " sent data after accepting TLS and before the TLS handshake; the connection was closed "
             "(someone on the path may be injecting commands)"},
        {"bytes injected after the STLS reply", Side::Pop3, 1, "127.0.0.2", true, Pin::None, false,
         "+OK injected\r\n", kPassword,
         "The server " + host +
             " sent data after accepting TLS and before the TLS handshake; the connection was closed "
             "(someone on the path may be injecting commands)"},
        {"wrong POP3 password", Side::Pop3, 1, "127.0.0.2", true, Pin::None, false, "", kWrongPassword,
         "Error on reply: -ERR [AUTH] Authentication failed..."},
        {"wrong SMTP password", Side::Smtp, 2, "127.0.0.2", true, Pin::None, false, "", kWrongPassword,
         "The SMTP server " + host + " refused the login: 535 5.7.8 Error: authentication failed..."},
    };
    const std::string fingerprint = ServerFingerprint();
    // A SHA-256 hash has 32 bytes: 64 hex digits and 31 separators make 95 characters.
    ASSERT_EQ(fingerprint.size(), 95u);
    std::string other = fingerprint;
    // Changes one digit and keeps the format valid, so the pin fails by its value and not by its
    // form.
    other[0] = other[0] == 'A' ? 'B' : 'A';

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Folder, box recorder and context are new for each case, so the log and the texts hold
        // nothing from the one before. The folder is declared first and therefore destroyed last,
        // after the context that uses its ini file.
        CTempWorkingFolder folder;
        CFakeOperatorUi ui;
        CEngineContext context(folder.Ini(), ui);
        context.log.PrepareLogFile();
        CSettings& s = context.settings;
        s.popServer = s.smtpServer = c.listen;
        s.userId = kUser;
        s.password = c.password;
        s.emailAddress = kUser;
        s.timeOut = 10;
        std::string pin = c.pin == Pin::Right ? fingerprint : c.pin == Pin::Other ? other : "";
        int port = 0;
        if (c.side == Side::Pop3) {
            s.popSecurity = c.security;
            // The pin is stored together with the address the client connects to, here the
            // proxy's.
            s.popTrustedCertificate = pin.empty() ? "" : TrustedCertificateValue(c.listen, pin);
            port = PopPortFor(0, SecurityOf(c.security));
        } else {
            s.smtpSecurity = c.security;
            // The login must be switched on, or the row with the wrong SMTP password would have
            // nothing to refuse.
            s.smtpLogin = 1;
            s.smtpTrustedCertificate = pin.empty() ? "" : TrustedCertificateValue(c.listen, pin);
            port = SmtpPortFor(0, SecurityOf(c.security));
        }
        CMailStack::TrustTestAuthority(c.trustTestCa);
        CRecordingProxy proxy(c.listen, host, port);
        // The tampering is set up before Start, so it is in place for the first connection.
        if (c.strip) {
            proxy.StripTlsOffer();
        }
        if (!c.inject.empty()) {
            proxy.InjectAfterTlsReply(c.inject);
        }
        proxy.Start();
        // The client still asks for the usual port and is led to the proxy, which passes the bytes
        // on to the real server.
        lorrow::testing::RedirectPort(port, proxy.Port());

        CServerConnection connection(context);
        bool opened = false;
        if (c.side == Side::Pop3) {
            CPop3Mailbox mailbox(context, connection);
            opened = mailbox.Open();
            int count = 0;
            if (opened) {
                // Goes one command beyond the login, to show that the secured session really
                // works.
                EXPECT_TRUE(mailbox.Stat(count));
                mailbox.Quit();
            }
        } else {
            CSmtpTransaction smtp(context, connection);
            opened = smtp.Open();
            if (opened) {
                smtp.Quit();
            }
        }
        std::vector<std::string> shown = ui.TimedTexts();
        if (c.message.empty()) {
            EXPECT_TRUE(opened) << ReadFile("QKLog.txt");
            // The streamed text is evaluated only when the check fails, and then shown has a first
            // element.
            EXPECT_TRUE(shown.empty()) << shown.front();
        } else {
            EXPECT_FALSE(opened);
            std::string wanted = Replace(c.message, "@FP@", fingerprint);
            // An assertion, because the lines below read shown[0].
            ASSERT_EQ(shown.size(), 1u) << ReadFile("QKLog.txt");
            EXPECT_TRUE(Matches(shown[0], wanted)) << shown[0] << "\nwanted: " << wanted;
            // Only the first 40 characters are looked up, so the log may treat the rest of a long
            // text differently.
            EXPECT_NE(ReadFile("QKLog.txt").find(shown[0].substr(0, 40)), std::string::npos);
        }
        // Nothing of the login crosses the wire readable, whatever happened.
        std::string wire = proxy.ClientBytes();
        // Besides the plain password, these are the forms SMTP logins use: user and password
        // encoded separately for AUTH LOGIN, or joined with zero bytes for AUTH PLAIN. The leading
        // zero byte is built by count, since the literal "\0" would give an empty string.
        for (const std::string& secret : {c.password, Base64(c.password), Base64(kUser),
                                          Base64(std::string(1, '\0') + kUser + '\0' + c.password)}) {
            EXPECT_EQ(wire.find(secret), std::string::npos) << secret;
        }
        // Holds for the accepted rows as well: their login commands travel inside TLS, so the
        // proxy must not see the words themselves.
        EXPECT_EQ(wire.find("PASS"), std::string::npos);
        EXPECT_EQ(wire.find("AUTH"), std::string::npos);
        EXPECT_EQ(ReadFile("QKLog.txt").find(c.password), std::string::npos);
    }
}

}  // namespace
}  // namespace lorrow::test
