// TLS under the blocking socket, against the private Dovecot's POP3S (995)
// and STLS (110) listeners, and a silent peer for the cancelled handshake.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "platform/Socket.h"
#include "tests/support/MailStack.h"
#include "tests/support/ScriptedPeer.h"

namespace lorrow::test {
namespace {

// ReadLine - receives until a line end; empty on a failure or close.
std::string ReadLine(CBlockingSocket& socket) {
    std::string line;
    char c;
    while (line.empty() || line.back() != '\n') {
        if (socket.Receive(&c, 1) != 1) {
            return {};
        }
        line += c;
    }
    return line;
}

std::string LowerWithoutColons(const std::string& fingerprint) {
    std::string out;
    for (char c : fingerprint) {
        if (c != ':') {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

class TlsSocket : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        stack_ = new CMailStack;
        why_ = stack_->Start();
    }
    static void TearDownTestSuite() {
        delete stack_;
        stack_ = nullptr;
    }
    void SetUp() override {
        if (!why_.empty()) {
            GTEST_SKIP() << why_;
        }
        CMailStack::TrustTestAuthority(true);
    }
    // OpenTls - a POP3S connection verified as `name`, pinned to `pin`.
    bool OpenTls(CBlockingSocket& socket, const std::string& name, const std::string& pin = {}) {
        return socket.Create() && socket.Connect(CMailStack::Host(), 995) && socket.StartTls(name, pin);
    }
    static CMailStack* stack_;
    static std::string why_;
};
CMailStack* TlsSocket::stack_ = nullptr;
std::string TlsSocket::why_;

TEST_F(TlsSocket, TlsFromTheFirstByteByAddressAndByName) {
    for (const std::string& name : {CMailStack::Host(), CMailStack::ServerName()}) {
        CBlockingSocket socket;
        ASSERT_TRUE(OpenTls(socket, name)) << name << ": " << socket.TlsFailureText();
        EXPECT_TRUE(socket.TlsActive());
        EXPECT_EQ(ReadLine(socket).substr(0, 3), "+OK") << name;
        ASSERT_TRUE(socket.Send("CAPA\r\n"));
        EXPECT_EQ(ReadLine(socket).substr(0, 3), "+OK") << name;
        // 32 hex pairs joined by colons.
        EXPECT_EQ(socket.PeerFingerprint().size(), 95u);
        socket.ShutDown();
    }
}

TEST_F(TlsSocket, UpgradesAnOpenPlainConnection) {
    CBlockingSocket socket;
    ASSERT_TRUE(socket.Create());
    ASSERT_TRUE(socket.Connect(CMailStack::Host(), 110));
    EXPECT_EQ(ReadLine(socket).substr(0, 3), "+OK");
    ASSERT_TRUE(socket.Send("STLS\r\n"));
    EXPECT_EQ(ReadLine(socket).substr(0, 3), "+OK");
    EXPECT_FALSE(socket.HasUnreadBytes());
    ASSERT_TRUE(socket.StartTls(CMailStack::Host(), "")) << socket.TlsFailureText();
    ASSERT_TRUE(socket.Send("USER anyone\r\n"));
    EXPECT_EQ(ReadLine(socket).substr(0, 3), "+OK");
}

TEST_F(TlsSocket, RefusedCertificatesNameHostReasonAndFingerprint) {
    std::string fingerprint;
    {
        CBlockingSocket socket;
        ASSERT_TRUE(OpenTls(socket, CMailStack::Host()));
        fingerprint = socket.PeerFingerprint();
    }
    std::string otherPin(fingerprint);
    otherPin[0] = otherPin[0] == 'A' ? 'B' : 'A';
    struct Case {
        const char* name;
        bool trustTestCa;
        std::string verifyAs;
        std::string pin;
        bool accepted;
        const char* reason;
    } cases[] = {
        {"unknown CA", false, CMailStack::Host(), "", false, "signed by an unknown authority"},
        {"wrong host name", true, "other.lorrow.test", "", false, "for another host name"},
        {"wrong address", true, "127.0.0.9", "", false, "for another host name"},
        {"pinned certificate", false, CMailStack::Host(), fingerprint, true, ""},
        {"pin in lower case without colons", false, CMailStack::Host(), LowerWithoutColons(fingerprint), true,
         ""},
        {"a different pin", false, CMailStack::Host(), otherPin, false, "signed by an unknown authority"},
    };
    for (const Case& c : cases) {
        CMailStack::TrustTestAuthority(c.trustTestCa);
        CBlockingSocket socket;
        bool opened = OpenTls(socket, c.verifyAs, c.pin);
        EXPECT_EQ(opened, c.accepted) << c.name << ": " << socket.TlsFailureText();
        if (!c.accepted) {
            EXPECT_EQ(socket.LastError(), kErrTls) << c.name;
            EXPECT_TRUE(socket.TlsCertificateRefused()) << c.name;
            EXPECT_EQ(socket.TlsFailureText(), "The certificate of " + c.verifyAs +
                                                   " is not trusted: the certificate is " + c.reason +
                                                   ". SHA-256 fingerprint: " + fingerprint)
                << c.name;
        }
    }
}

TEST(TlsHandshake, TheHookRunsAndCanCancelDuringTheHandshake) {
    CScriptedPeer peer;
    peer.Silence(2000);
    peer.Start();
    struct CCancelling : CBlockingSocket {
        int calls = 0;
        void OnMessagePending() override {
            if (++calls == 3) {
                CancelBlockingCall();
            }
        }
    } socket;
    ASSERT_TRUE(socket.Create());
    ASSERT_TRUE(socket.Connect("127.0.0.1", peer.Port()));
    EXPECT_FALSE(socket.StartTls("127.0.0.1", ""));
    EXPECT_EQ(socket.LastError(), kErrInterrupted);
    EXPECT_EQ(socket.calls, 3);
    EXPECT_FALSE(socket.TlsActive());
}

TEST(TlsHandshake, APlainServerIsAFailureNotData) {
    CScriptedPeer peer;
    peer.Send("+OK plain text greeting\r\n");
    peer.Start();
    CBlockingSocket socket;
    ASSERT_TRUE(socket.Create());
    ASSERT_TRUE(socket.Connect("127.0.0.1", peer.Port()));
    EXPECT_FALSE(socket.StartTls("127.0.0.1", ""));
    EXPECT_EQ(socket.LastError(), kErrTls);
    EXPECT_FALSE(socket.TlsCertificateRefused());
    EXPECT_EQ(socket.TlsFailureText().rfind("TLS with 127.0.0.1 failed: ", 0), 0u) << socket.TlsFailureText();
}

}  // namespace
}  // namespace lorrow::test
