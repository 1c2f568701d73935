// Check-mail cycles over every POP3 and SMTP security against the private
// Dovecot and Postfix: plain, STLS / STARTTLS and TLS from the first byte,
// with logins checked against the servers' password file.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/ServerCheck.h"
#include "platform/Socket.h"
#include "tests/engine/StackCycleFixture.h"
#include "tests/support/MailStack.h"
#include "tests/support/RecordingProxy.h"

namespace lorrow::test {
namespace {

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class SecureCycleTest : public StackCycleTest {
protected:
    void SetUp() override {
        if (!skipReason_.empty()) {
            GTEST_SKIP() << skipReason_;
        }
        CMailStack::TrustTestAuthority(true);
        ASSERT_TRUE(stack_->SetPassword(kList, kPassword));
        UseStack(kList);
        Setup("Password", EncodePassword(kPassword));
        for (const char* local : {"secure-list", "poster", "reader"}) {
            stack_->CreateMailbox(CMailStack::Address(local));
            stack_->EmptyMailbox(CMailStack::Address(local));
        }
    }

    // Send - mails the list through Postfix (plain port 25) and waits until
    // the list's mailbox holds `waiting` messages.
    void Send(const std::string& from, const std::string& subject, size_t waiting) {
        ASSERT_EQ(stack_->Deliver(from, {kList}, MakeMessage(from, subject)), "") << stack_->Logs();
        ASSERT_EQ(stack_->WaitForMessages(kList, waiting).size(), waiting) << stack_->Logs();
    }

    static inline const std::string kList = CMailStack::Address("secure-list");
    static inline const std::string kPassword = "list pass 7";
};

TEST_F(SecureCycleTest, EveryCombinationOfSecurityRunsACycle) {
    struct Case {
        int popSecurity;
        int smtpSecurity;
    };
    std::vector<Case> cases;
    const char* names[] = {"none", "starttls", "tls"};
    for (int pop = 0; pop < 3; ++pop) {
        for (int smtp = 0; smtp < 3; ++smtp) {
            cases.push_back({pop, smtp});
        }
    }
    const std::string poster = CMailStack::Address("poster");
    const std::string reader = CMailStack::Address("reader");
    WriteFile("LRWListWelcome.txt", "Welcome to the list.\r\n");
    // The subscriptions act in the cycle, unconfirmed.
    ProfileWriteInt(folder_.Ini(), kOptionsSection, "Confirm Requests", 0);
    Start();
    AddMember(dlg_->Lists().list, poster, kStatusPostOnly);
    AddMember(dlg_->Lists().list, reader, kStatusReceiveOnly);
    int round = 0;
    for (const Case& c : cases) {
        ++round;
        std::string name = std::string("POP3 ") + names[c.popSecurity] + ", SMTP " + names[c.smtpSecurity];
        SCOPED_TRACE(name);
        ProfileWriteInt(folder_.Ini(), kSetupSection, "POP Security", c.popSecurity);
        ProfileWriteInt(folder_.Ini(), kSetupSection, "SMTP Security", c.smtpSecurity);
        // The submission ports take mail only from a logged-in sender.
        ProfileWriteInt(folder_.Ini(), kSetupSection, "SMTP Login", c.smtpSecurity == 0 ? 0 : 1);
        WriteFile("QKLog.txt", "\r\n");
        // Both conversations go through recording relays to the real ports.
        int popPort = PopPortFor(0, SecurityOf(c.popSecurity));
        int smtpPort = SmtpPortFor(0, SecurityOf(c.smtpSecurity));
        CRecordingProxy popWire(CMailStack::Host(), CMailStack::Host(), popPort);
        CRecordingProxy smtpWire(CMailStack::Host(), CMailStack::Host(), smtpPort);
        popWire.Start();
        smtpWire.Start();
        lorrow::testing::RedirectPort(popPort, popWire.Port());
        lorrow::testing::RedirectPort(smtpPort, smtpWire.Port());
        const std::string subscriber = CMailStack::Address("subscriber" + std::to_string(round));
        stack_->CreateMailbox(subscriber);
        Send(subscriber, "subscribe", 1);
        Send(poster, "Post " + std::to_string(round), 2);

        dlg_->CheckMail();
        // The new member gets the answer and, subscribed by then, the post.
        auto answer = stack_->WaitForMessages(subscriber, 2);
        ASSERT_EQ(answer.size(), 2u) << Log() << stack_->Logs();
        EXPECT_TRUE(Holds(answer[0] + answer[1], "Subject: RE: Subscribe"));
        auto posts = stack_->WaitForMessages(reader, static_cast<size_t>(round));
        ASSERT_EQ(posts.size(), static_cast<size_t>(round)) << Log() << stack_->Logs();
        EXPECT_TRUE(Holds(posts.back(), "Subject: Post " + std::to_string(round)));
        EXPECT_TRUE(stack_->Messages(kList).empty());

        std::string log = Log();
        int secured = (c.popSecurity != 0 ? 1 : 0) + (c.smtpSecurity != 0 ? 1 : 0);
        // POP3 once; SMTP once for the answer and once for the post, or once
        // for both (the engine decides): at least as many handshakes.
        EXPECT_GE(Occurrences(log, "TLS with " + CMailStack::Host() + " established"), secured) << log;
        EXPECT_EQ(Holds(log, "Sending: STLS"), c.popSecurity == 1) << log;
        EXPECT_EQ(Holds(log, "Sending: STARTTLS"), c.smtpSecurity == 1) << log;
        EXPECT_EQ(Holds(log, "Sending: AUTH PLAIN **********"), c.smtpSecurity != 0) << log;
        EXPECT_EQ(Holds(log, "HELO "), c.smtpSecurity == 0) << log;
        EXPECT_FALSE(Holds(log, kPassword)) << log;
        // The password crosses the wire readable only where the operator
        // chose no security (POP3 "none"; SMTP "none" has no login).
        EXPECT_EQ(Holds(popWire.ClientBytes(), kPassword), c.popSecurity == 0);
        EXPECT_FALSE(Holds(smtpWire.ClientBytes(), "AUTH"));
        EXPECT_GE(popWire.Connections(), 1);
        EXPECT_GE(smtpWire.Connections(), 1);
        lorrow::testing::ClearPortRedirects();
    }
}

TEST_F(SecureCycleTest, TestSettingsReportsEachStepAndOffersToTrustAnUnverifiedCertificate) {
    CSettings s;
    s.popServer = s.smtpServer = CMailStack::Host();
    s.userId = kList;
    s.password = kPassword;
    s.emailAddress = kList;
    s.timeOut = 10;
    s.popSecurity = 2;
    s.smtpSecurity = 1;
    s.smtpLogin = 1;
    const std::string host = CMailStack::Host();
    CServerCheck check(ui_, folder_.Ini());

    ServerCheckResult passed = check.Run(s);
    EXPECT_TRUE(passed.Passed());
    EXPECT_EQ(passed.steps, (std::vector<std::string>{
                                "POP3: connecting to " + host + " port 995 with TLS from the first byte.",
                                "POP3: connected, secured with TLS, logged in as " + kList + ".",
                                "POP3: the mailbox holds 0 message(s).",
                                "SMTP: connecting to " + host + " port 587 with STARTTLS.",
                                "SMTP: connected, secured with TLS, logged in as " + kList + ".",
                                "Both servers accept these settings.",
                            }));
    EXPECT_TRUE(ui_.TimedTexts().empty());

    // A certificate from an unknown authority: named with its fingerprint,
    // and once trusted, accepted for that server.
    CMailStack::TrustTestAuthority(false);
    ServerCheckResult refused = check.Run(s);
    EXPECT_FALSE(refused.popPassed);
    EXPECT_FALSE(refused.smtpPassed);
    ASSERT_TRUE(refused.popCertificate.Present());
    EXPECT_EQ(refused.popCertificate.server, host);
    EXPECT_EQ(refused.steps[1],
              "POP3: failed: The certificate of " + host +
                  " is not trusted: the certificate is signed by an unknown authority. SHA-256 "
                  "fingerprint: " +
                  refused.popCertificate.fingerprint);
    EXPECT_EQ(refused.smtpCertificate.fingerprint, refused.popCertificate.fingerprint);
    EXPECT_NE(
        CServerCheck::TrustQuestion("POP3", refused.popCertificate).find(refused.popCertificate.fingerprint),
        std::string::npos);
    s.popTrustedCertificate = TrustedCertificateValue(host, refused.popCertificate.fingerprint);
    s.smtpTrustedCertificate = TrustedCertificateValue(host, refused.smtpCertificate.fingerprint);
    EXPECT_TRUE(check.Run(s).Passed());

    // A wrong password, on each side.
    CMailStack::TrustTestAuthority(true);
    s.password = "not it";
    ServerCheckResult wrong = check.Run(s);
    EXPECT_FALSE(wrong.popPassed);
    EXPECT_FALSE(wrong.smtpPassed);
    EXPECT_EQ(wrong.steps[1].rfind("POP3: failed: Error on reply: -ERR [AUTH] Authentication failed.", 0), 0u)
        << wrong.steps[1];
    EXPECT_EQ(wrong.steps[3].rfind("SMTP: failed: The SMTP server " + host + " refused the login: 535", 0),
              0u)
        << wrong.steps[3];
    EXPECT_FALSE(wrong.popCertificate.Present());
    EXPECT_TRUE(ui_.TimedTexts().empty());
}

TEST_F(SecureCycleTest, TestSettingsShowsThePlainLoginRefusalForAnotherHost) {
    // The real servers, reached as 192.0.2.25: a host that is not this
    // machine, without security. POP3 goes through a recording relay.
    const std::string remote = "192.0.2.25";
    CRecordingProxy popWire(CMailStack::Host(), CMailStack::Host(), 110);
    popWire.Start();
    lorrow::testing::RedirectAddress(remote, CMailStack::Host());
    lorrow::testing::RedirectPort(110, popWire.Port());
    CSettings s;
    s.popServer = s.smtpServer = remote;
    s.userId = kList;
    s.password = kPassword;
    s.emailAddress = kList;
    s.timeOut = 10;
    CServerCheck check(ui_, folder_.Ini());

    ServerCheckResult refused = check.Run(s);
    EXPECT_FALSE(refused.popPassed);
    ASSERT_GE(refused.steps.size(), 2u);
    EXPECT_EQ(
        refused.steps[1],
        "POP3: failed: The POP3 server 192.0.2.25 is not a loopback address and the connection is not "
        "secured, so the password was not sent (it would cross the network readable) and the connection "
        "was closed: choose STLS or TLS as the POP3 Security, or set \"Allow Plain Login\" (Setup page) "
        "on a network you trust");
    EXPECT_EQ(popWire.Connections(), 1);
    EXPECT_FALSE(Holds(popWire.ClientBytes(), "USER"));
    EXPECT_FALSE(Holds(popWire.ClientBytes(), kPassword));
    // SMTP asks no login here: nothing secret to keep.
    EXPECT_TRUE(refused.smtpPassed);

    s.allowPlainLogin = 1;
    ServerCheckResult allowed = check.Run(s);
    EXPECT_TRUE(allowed.Passed());
    EXPECT_EQ(allowed.steps[1], "POP3: connected, logged in as " + kList + ".");
    EXPECT_TRUE(Holds(popWire.ClientBytes(), kPassword));
    EXPECT_TRUE(ui_.TimedTexts().empty());
    lorrow::testing::ClearPortRedirects();
}

}  // namespace
}  // namespace lorrow::test
