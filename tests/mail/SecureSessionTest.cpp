// The secure steps of a conversation against scripted peers: SMTP logins
// (PLAIN, LOGIN, masked in the log), refused or missing STARTTLS / STLS and
// logins, and the encoding they use.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "mail/SmtpLogin.h"
#include "tests/mail/MailFixture.h"
#include "tests/support/TlsPeer.h"

namespace lorrow::test {
namespace {

// The RFC vectors run from zero to six bytes, so each remainder modulo three, and with it each
// padding form (none, "==", "="), is met at least once.
TEST(SmtpLoginEncoding, Base64AndTheMechanismChoice) {
    // RFC 4648 section 10.
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(Base64(plain), encoded) << plain;
    }
    // The explicit length 5 keeps the zero bytes, which would otherwise end the string at once.
    // AUTH PLAIN needs them as separators. The 0xff byte would come out wrong if a signed char
    // were shifted without masking: 00 75 00 gives "AHUA" and 70 ff gives "cP8=".
    EXPECT_EQ(Base64(std::string("\0u\0p\xff", 5)), "AHUAcP8=");
    // PLAIN wins even when the server lists LOGIN first, so the order of the offer does not
    // matter.
    EXPECT_EQ(ChooseMechanism("LOGIN PLAIN"), SaslMechanism::Plain);
    EXPECT_EQ(ChooseMechanism("CRAM-MD5 LOGIN"), SaslMechanism::Login);
    // Mechanism names are compared as whole words: "XPLAIN" contains "PLAIN" but must not select
    // it.
    EXPECT_EQ(ChooseMechanism("XPLAIN CRAM-MD5"), SaslMechanism::None);
    EXPECT_EQ(ChooseMechanism(""), SaslMechanism::None);
}

class SecureSession : public CMailFixture {
protected:
    // The SMTP account differs from the POP account ("list" / "s3cret"), so the bytes on the wire
    // show which of the two a login used.
    SecureSession() {
        context.settings.smtpUserId = "sender";
        context.settings.smtpPassword = "pa55word";
    }
    // Ehlo - the scripted server up to an EHLO reply offering `extensions`.
    CScriptedPeer& Ehlo(const std::string& extensions) {
        // "250-sink" leaves the multi-line reply open, so `extensions` has to end with a line that
        // starts "250 " (with a space). Without it the client would go on waiting for the rest of
        // the reply.
        return peer.Send("220 sink\r\n").Expect("EHLO 127.0.0.1\r\n").Send("250-sink\r\n" + extensions);
    }
    // ExpectNoPassword - the password is in neither the log nor, when the
    // operator chose a security, on the wire.
    void ExpectNoPassword(const std::string& wire, bool secured) {
        // The whole AUTH PLAIN token is searched for separately because Base64("pa55word") does
        // not occur inside it: the password starts at byte 8 of the token, which is not a multiple
        // of three, so its bits fall into other characters. Length 16 is 1 + 6 + 1 + 8, both zero
        // bytes included.
        for (const std::string& secret : {std::string("pa55word"), Base64("pa55word"), std::string("s3cret"),
                                          Base64(std::string("\0sender\0pa55word", 16))}) {
            // With `secured` false the wire check passes unconditionally, since a login on a plain
            // connection may rightly have sent the token. The log check below holds in either
            // case.
            EXPECT_TRUE(!secured || wire.find(secret) == std::string::npos) << secret;
            EXPECT_EQ(Log().find(secret), std::string::npos) << secret;
        }
    }
};

TEST_F(SecureSession, PlainLoginWhenOfferedMaskedInTheLog) {
    // Security "none" with a login: the operator's choice, so AUTH goes out
    // on the plain connection.
    context.settings.smtpLogin = 2;
    Ehlo("250-AUTH LOGIN PLAIN\r\n250 8BITMIME\r\n")
        .Expect("AUTH PLAIN " + Base64(std::string("\0sender\0pa55word", 16)) + "\r\n")
        .Send("235 2.7.0 ok\r\n");
    peer.Start();
    ASSERT_TRUE(smtp.Open());
    // The token is written out here instead of being built with Base64() as in the script, so an
    // encoder error shared by client and script would still show.
    EXPECT_EQ(Received(), "EHLO 127.0.0.1\r\nAUTH PLAIN AHNlbmRlcgBwYTU1d29yZA==\r\n");
    EXPECT_TRUE(peer.Failures().empty()) << peer.Failures().front();
    EXPECT_TRUE(LogHas("Sending: AUTH PLAIN **********\n")) << Log();
    EXPECT_TRUE(LogHas("Reply: 235 2.7.0 ok"));
    EXPECT_FALSE(LogHas("AHNlbmRlcgBwYTU1d29yZA=="));
}

TEST_F(SecureSession, LoginMechanismWhenOnlyThatIsOfferedWithThePopAccount) {
    // Value 1 logs in with the POP account, so the script expects "list" and "s3cret" although the
    // fixture has set smtpUserId and smtpPassword. Value 2, used in the other tests, takes those
    // two.
    context.settings.smtpLogin = 1;  // "User ID" and "Password"
    Ehlo("250 AUTH LOGIN\r\n")
        .Expect("AUTH LOGIN\r\n")
        .Send("334 VXNlcm5hbWU6\r\n")
        .Expect(Base64("list") + "\r\n")
        .Send("334 UGFzc3dvcmQ6\r\n")
        .Expect(Base64("s3cret") + "\r\n")
        .Send("235 ok\r\n");
    peer.Start();
    ASSERT_TRUE(smtp.Open());
    EXPECT_EQ(Received(), "EHLO 127.0.0.1\r\nAUTH LOGIN\r\nbGlzdA==\r\nczNjcmV0\r\n");
    std::string log = Log();
    size_t first = log.find("Sending: AUTH LOGIN");
    // Each search starts where the one before it matched, which checks the order as well: first
    // the AUTH LOGIN line in clear, then two masked lines, one for the user ID and one for the
    // password. If the first search finds nothing, the second starts at npos and fails too, so the
    // assertion covers both.
    size_t second = log.find("Sending: **********\r\n", first);
    ASSERT_NE(second, std::string::npos) << log;
    EXPECT_NE(log.find("Sending: **********\r\n", second + 1), std::string::npos) << log;
    EXPECT_FALSE(LogHas("czNjcmV0"));
}

// Each row plays a fresh peer against the same smtp and connection objects. Open() must fail, show
// exactly one text, log the same text and send no command beyond those in `expects`.
TEST_F(SecureSession, RefusalsSayWhatWentWrongAndSendNoPassword) {
    struct Case {
        const char* name;
        int security;
        int login;
        std::string script;  // after the greeting: the EHLO reply and on
        // The commands the client sends after EHLO. An empty list means it must give up on the
        // EHLO reply alone, and then no answer is scripted either.
        std::vector<std::string> expects;
        std::string message;
    } cases[] = {
        {"login refused",
         0,
         2,
         "250 AUTH PLAIN\r\n",
         {"AUTH PLAIN AHNlbmRlcgBwYTU1d29yZA==\r\n"},
         "The SMTP server 127.0.0.1 refused the login: 535 5.7.8 bad credentials\r\n"},
        {"no AUTH offered",
         0,
         2,
         "250 8BITMIME\r\n",
         {},
         "The SMTP server 127.0.0.1 offers no login (AUTH) without TLS"},
        {"no usable mechanism",
         0,
         2,
         "250 AUTH CRAM-MD5 GSSAPI\r\n",
         {},
         "The SMTP server 127.0.0.1 offers no login method Lorrow can use (PLAIN or LOGIN): AUTH CRAM-MD5 "
         "GSSAPI"},
        {"a 250 where a challenge belongs",
         0,
         2,
         "250 AUTH LOGIN\r\n",
         {"AUTH LOGIN\r\n"},
         "Error on reply: 250 what\r\n"},
        {"STARTTLS not offered",
         1,
         0,
         "250 AUTH PLAIN\r\n",
         {},
         "The SMTP server 127.0.0.1 does not offer STARTTLS; nothing was sent in clear and the connection "
         "was closed"},
        {"STARTTLS refused",
         1,
         2,
         "250-STARTTLS\r\n250 AUTH PLAIN\r\n",
         {"STARTTLS\r\n"},
         "The SMTP server 127.0.0.1 refused STARTTLS: 454 4.7.0 TLS not available\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedPeer casePeer;
        lorrow::testing::RedirectPort(kSmtpPort, casePeer.Port());
        // Both ports lead to the peer, so a row reaches it whether its security setting makes the
        // client dial the standard SMTP port or the submission port 587.
        lorrow::testing::RedirectPort(587, casePeer.Port());
        context.settings.smtpSecurity = c.security;
        context.settings.smtpLogin = c.login;
        // The UI record outlives a row. Without this, TimedTexts() would still hold the texts of
        // earlier rows and the comparison with a single message would fail.
        ui.events.clear();
        casePeer.Send("220 sink\r\n").Expect("EHLO 127.0.0.1\r\n").Send("250-sink\r\n" + c.script);
        for (const std::string& line : c.expects) {
            casePeer.Expect(line);
        }
        if (!c.expects.empty()) {
            // The answer follows from the first expected command, as no row has more than one.
            // "250 what" is a success code, but AUTH LOGIN needs a 334 challenge at that point, so
            // the client must treat it as an error and not go on to send the user ID.
            std::string answer = c.expects[0] == "STARTTLS\r\n"     ? "454 4.7.0 TLS not available\r\n"
                                 : c.expects[0] == "AUTH LOGIN\r\n" ? "250 what\r\n"
                                                                    : "535 5.7.8 bad credentials\r\n";
            casePeer.Send(answer);
        }
        casePeer.Start();
        EXPECT_FALSE(smtp.Open());
        EXPECT_EQ(ui.TimedTexts(), std::vector<std::string>{c.message});
        EXPECT_TRUE(LogHas(c.message));
        connection.Close();
        ASSERT_TRUE(casePeer.WaitDone());
        EXPECT_TRUE(casePeer.Failures().empty()) << casePeer.Failures().front();
        // Rows with security 0 may have the token on the wire: "login refused" sends it and is
        // turned down with 535. Only the STARTTLS rows must keep it off the wire.
        ExpectNoPassword(casePeer.Received(), c.security != 0);
    }
}

// With popSecurity 1 the client asks CAPA before anything else and may log in only after STLS has
// succeeded. A failed CAPA counts the same as a list without STLS, so both rows expect the same
// message. The lower-case "stls" in the last row still counts as an offer, because capability
// names are matched without regard to case.
TEST_F(SecureSession, Pop3WithoutOrRefusingStlsGetsNoPassword) {
    struct Case {
        const char* name;
        std::string script;  // the answers to CAPA (and STLS)
        bool asksStls;
        std::string message;
    } cases[] = {
        {"no CAPA", "-ERR unknown command\r\n", false,
         "The POP3 server 127.0.0.1 does not offer STLS; the password was not sent and the connection was "
         "closed"},
        {"CAPA without STLS", "+OK\r\nUSER\r\nTOP\r\n.\r\n", false,
         "The POP3 server 127.0.0.1 does not offer STLS; the password was not sent and the connection was "
         "closed"},
        {"STLS refused", "+OK\r\nUSER\r\nstls\r\n.\r\n", true,
         "The POP3 server 127.0.0.1 refused STLS: -ERR not now\r\n"},
    };
    context.settings.popSecurity = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedPeer casePeer;
        lorrow::testing::RedirectPort(kPop3Port, casePeer.Port());
        ui.events.clear();
        casePeer.Send("+OK ready\r\n").Expect("CAPA\r\n").Send(c.script);
        if (c.asksStls) {
            casePeer.Expect("STLS\r\n").Send("-ERR not now\r\n");
        }
        casePeer.Start();
        EXPECT_FALSE(mailbox.Open());
        EXPECT_EQ(ui.TimedTexts(), std::vector<std::string>{c.message});
        connection.Close();
        ASSERT_TRUE(casePeer.WaitDone());
        EXPECT_TRUE(casePeer.Failures().empty()) << casePeer.Failures().front();
        // Received() holds what the client sent, so the USER line in the scripted CAPA reply does
        // not count. Not even the user name may go out.
        EXPECT_EQ(casePeer.Received().find("USER"), std::string::npos);
        ExpectNoPassword(casePeer.Received(), true);
    }
}

// The rows vary host and allowPlainLogin for both protocols. The login goes out if the address is
// a loopback one or the setting is 1. "localhost" passes with the setting at 0 because the address
// it resolves to is what counts, not the name.
TEST_F(SecureSession, NoPasswordInClearToAnotherHostUnlessAllowed) {
    // 192.0.2.25 (a documentation address) is played by the peer on this
    // machine; the connection counts as made to 192.0.2.25.
    const std::string remote = "192.0.2.25";
    lorrow::testing::RedirectAddress(remote, "127.0.0.1");
    const std::string popRefusal =
        "The POP3 server 192.0.2.25 is not a loopback address and the connection is not secured, so the "
        "password "
        "was not sent (it would cross the network readable) and the connection was closed: choose STLS or "
        "TLS "
        "as the POP3 Security, or set \"Allow Plain Login\" (Setup page) on a network you trust";
    const std::string smtpRefusal =
        "The SMTP server 192.0.2.25 is not a loopback address and the connection is not secured, so the "
        "password "
        "was not sent (it would cross the network readable) and the connection was closed: choose STARTTLS "
        "or "
        "TLS as the SMTP Security, or set \"Allow Plain Login\" (Setup page) on a network you trust";
    const std::string popLogin = "USER list\r\nPASS s3cret\r\n";
    const std::string smtpLogin = "AUTH PLAIN " + Base64(std::string("\0sender\0pa55word", 16)) + "\r\n";
    struct Case {
        const char* name;
        bool pop;
        std::string host;
        int allowPlainLogin;
        std::string refusal;  // empty: logged in
    } cases[] = {
        {"POP3 to another host", true, remote, 0, popRefusal},
        {"POP3 to another host, allowed", true, remote, 1, ""},
        {"POP3 to a name for this machine", true, "localhost", 0, ""},
        {"SMTP to another host", false, remote, 0, smtpRefusal},
        {"SMTP to another host, allowed", false, remote, 1, ""},
        {"SMTP to a name for this machine", false, "localhost", 0, ""},
    };
    context.settings.smtpLogin = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedPeer casePeer;
        lorrow::testing::RedirectPort(c.pop ? kPop3Port : kSmtpPort, casePeer.Port());
        // Both servers are set, but only the one chosen by `pop` is opened. The other value has no
        // effect on the row.
        context.settings.popServer = context.settings.smtpServer = c.host;
        context.settings.allowPlainLogin = c.allowPlainLogin;
        ui.events.clear();
        if (c.pop) {
            casePeer.Send("+OK ready\r\n");
            if (c.refusal.empty()) {
                casePeer.Expect("USER list\r\n").Send("+OK\r\n").Expect("PASS s3cret\r\n").Send("+OK in\r\n");
            }
        } else {
            casePeer.Send("220 sink\r\n")
                .Expect("EHLO " + c.host + "\r\n")
                .Send("250-sink\r\n250 AUTH PLAIN\r\n");
            // In a refused row the script ends with the EHLO reply: the client must decide by
            // itself to stop, although the server offers AUTH PLAIN.
            if (c.refusal.empty()) {
                casePeer.Expect(smtpLogin).Send("235 2.7.0 ok\r\n");
            }
        }
        casePeer.Start();
        EXPECT_EQ(c.pop ? mailbox.Open() : smtp.Open(), c.refusal.empty());
        EXPECT_EQ(ui.TimedTexts(),
                  c.refusal.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.refusal});
        connection.Close();
        ASSERT_TRUE(casePeer.WaitDone());
        EXPECT_TRUE(casePeer.Failures().empty()) << casePeer.Failures().front();
        // Nothing of the login reached the peer unless it was allowed.
        std::string wire = casePeer.Received();
        std::string login = c.pop ? popLogin : smtpLogin;
        // Two checks, because one leaves a gap: the first looks for the complete login, the second
        // for its opening verb. A client that sent USER and stopped before PASS would pass the
        // first in a refused row and fail the second.
        EXPECT_EQ(wire.find(login) != std::string::npos, c.refusal.empty()) << wire;
        EXPECT_EQ(wire.find("USER") == std::string::npos && wire.find("AUTH") == std::string::npos,
                  !c.refusal.empty())
            << wire;
    }
}

TEST(LoopbackAddress, ThisMachinesAddressesOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},
        {"127.255.255.254", true},
        {"::1", true},
        {"::ffff:127.0.0.2", true},
        {"128.0.0.1", false},
        {"10.0.0.1", false},
        {"::ffff:10.0.0.1", false},
        {"::2", false},
        {"0.0.0.0", false},
        {"localhost", false},  // a name: judged by what it resolves to
    };
    for (const auto& [address, loopback] : cases) {
        EXPECT_EQ(IsLoopbackAddress(address), loopback) << address;
    }
}

TEST_F(SecureSession, TheTimeOutBoundsTheHandshake) {
    // A server that accepts the connection and never answers the TLS hello.
    context.settings.popSecurity = 2;
    lorrow::testing::RedirectPort(995, peer.Port());
    // The silence has to outlast the client's time out. If the peer hung up first, Open() would
    // fail for another reason and show another text.
    peer.Silence(3000);
    peer.Start();
    EXPECT_FALSE(mailbox.Open());
    EXPECT_EQ(ui.TimedTexts(), std::vector<std::string>{"Lorrow timeout waiting for mail server"});
    EXPECT_TRUE(LogHas("Sockect closed Lorrow - point TLS"));
    EXPECT_FALSE(connection.IsOpen());
}

TEST_F(SecureSession, TheTimeOutBoundsEveryWaitWhileBytesTrickle) {
    // One byte every 10 ms: the server is never quiet for long, yet every
    // wait ends at "Time Out" as it does for a silent server, over TLS too,
    // where the handshake and a record are each put together from many
    // receives.
    context.settings.timeOut = 2;
    // 4 + 2500 + 2 = 2506 bytes at 10 ms each take about 25 seconds, far beyond the time out of 2.
    // A wait that started anew with each byte would therefore run on and break the limit checked
    // below.
    const std::string greeting = "+OK " + std::string(2500, 'x') + "\r\n";
    struct Case {
        const char* name;
        int security;
        CTlsPeer::Trickle trickle;
        const char* point;
    } cases[] = {
        {"plain greeting", 0, CTlsPeer::Trickle::None, "Sockect closed Lorrow - point 1"},
        {"greeting in one TLS record", 2, CTlsPeer::Trickle::Greeting, "Sockect closed Lorrow - point 1"},
        {"TLS handshake", 2, CTlsPeer::Trickle::Handshake, "Sockect closed Lorrow - point TLS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.events.clear();
        // The log keeps growing from row to row and the first two rows expect the same text, so
        // the search below starts at this offset. Otherwise the second row could be satisfied by
        // the line of the first.
        size_t logged = Log().size();
        CScriptedPeer plain;
        std::unique_ptr<CTlsPeer> tls;
        context.settings.popSecurity = c.security;
        if (c.security == 0) {
            std::vector<std::string> bytes;
            for (char byte : greeting) {
                bytes.emplace_back(1, byte);
            }
            plain.SendSplit(bytes, 10);
            plain.Start();
            lorrow::testing::RedirectPort(kPop3Port, plain.Port());
        } else {
            tls = std::make_unique<CTlsPeer>(c.trickle, greeting, 10);
            // The peer's certificate is accepted by its fingerprint. Without that the client could
            // refuse the certificate, and the row would no longer test the time out.
            context.settings.popTrustedCertificate = TrustedCertificateValue("127.0.0.1", tls->Fingerprint());
            tls->Start();
            lorrow::testing::RedirectPort(995, tls->Port());
        }
        auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(mailbox.Open());
        // The limit is the time out plus one second of slack, 3 seconds here. steady_clock keeps a
        // change of the system time from disturbing the measurement.
        EXPECT_LT(std::chrono::steady_clock::now() - started,
                  std::chrono::seconds(context.settings.timeOut + 1));
        EXPECT_EQ(ui.TimedTexts(), std::vector<std::string>{"Lorrow timeout waiting for mail server"});
        EXPECT_NE(Log().find(c.point, logged), std::string::npos) << Log().substr(logged);
        EXPECT_FALSE(connection.IsOpen());
    }
}

}  // namespace
}  // namespace lorrow::test
