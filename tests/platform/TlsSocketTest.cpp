// TLS under the blocking socket, against the private Dovecot's POP3S (995)
// and STLS (110) listeners, an in-process TLS server with made-up
// certificates (self-signed, expired, not yet valid) or asking to
// renegotiate, and a silent peer for the cancelled handshake.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/Socket.h"
#include "tests/support/MailStack.h"
#include "tests/support/ScriptedPeer.h"
#include "tests/support/TlsPeer.h"

namespace lorrow::test {
namespace {

// ReadLine - receives until a line end; empty on a failure or close.
std::string ReadLine(CBlockingSocket& socket) {
    // Reads one byte at a time so that nothing beyond the line end is taken from the socket. The
    // next call, or a handshake, then starts at the right byte. An incomplete line is discarded.
    std::string line;
    char c;
    // The test for empty comes first because back() must not be called on an empty string.
    while (line.empty() || line.back() != '\n') {
        if (socket.Receive(&c, 1) != 1) {
            return {};
        }
        line += c;
    }
    return line;
}

// Puts a fingerprint into the other form a pin may take: "AB:CD" becomes "abcd".
std::string LowerWithoutColons(const std::string& fingerprint) {
    std::string out;
    for (char c : fingerprint) {
        if (c != ':') {
            // tolower is undefined for negative values, which a plain char may hold, hence the
            // cast to unsigned char.
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

// Shares one mail stack among its tests, started before the first and deleted after the last. If
// it cannot start, the reason is kept in why_ and each test is skipped with that text instead of
// failing.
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
        // Set again before each test, because the test of refused certificates switches this trust
        // on and off and may leave it off.
        CMailStack::TrustTestAuthority(true);
    }
    // OpenTls - a POP3S connection verified as `name`, pinned to `pin`.
    bool OpenTls(CBlockingSocket& socket, const std::string& name, const std::string& pin = {}) {
        // The order is fixed: a socket, then a connection, then the handshake over it. The first
        // step that fails ends the chain, and its error stays readable in the socket.
        return socket.Create() && socket.Connect(CMailStack::Host(), 995) && socket.StartTls(name, pin);
    }
    static CMailStack* stack_;
    static std::string why_;
};
CMailStack* TlsSocket::stack_ = nullptr;
std::string TlsSocket::why_;

TEST_F(TlsSocket, TlsFromTheFirstByteByAddressAndByName) {
    // Both rounds connect to the same address; only the name the certificate is checked against
    // changes, so the certificate must cover the address and the host name.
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
    // Nothing may be waiting after the reply to STLS. Bytes that came in the clear before the
    // handshake must not be taken for part of the protected session.
    EXPECT_FALSE(socket.HasUnreadBytes());
    ASSERT_TRUE(socket.StartTls(CMailStack::Host(), "")) << socket.TlsFailureText();
    ASSERT_TRUE(socket.Send("USER anyone\r\n"));
    EXPECT_EQ(ReadLine(socket).substr(0, 3), "+OK");
}

TEST_F(TlsSocket, RefusedCertificatesNameHostReasonAndFingerprint) {
    std::string fingerprint;
    {
        // A first connection, with the test authority trusted, learns the fingerprint that the
        // pins and the expected messages below are built from.
        CBlockingSocket socket;
        ASSERT_TRUE(OpenTls(socket, CMailStack::Host()));
        fingerprint = socket.PeerFingerprint();
    }
    std::string otherPin(fingerprint);
    // Changing only the first digit gives a pin that is well formed but belongs to another
    // certificate.
    otherPin[0] = otherPin[0] == 'A' ? 'B' : 'A';
    // Each refused row has one cause. The two wrong names are tried with the authority trusted, so
    // only the name can be at fault. The pinned rows run without that trust, so the pin alone must
    // be enough. A pin that does not match falls back to the usual check and gets its reason.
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
            // The refusal must be marked as a certificate matter and not only as a failed
            // handshake, so that a caller can tell the two apart.
            EXPECT_EQ(socket.LastError(), kErrTls) << c.name;
            EXPECT_TRUE(socket.TlsCertificateRefused()) << c.name;
            EXPECT_EQ(socket.TlsFailureText(), "The certificate of " + c.verifyAs +
                                                   " is not trusted: the certificate is " + c.reason +
                                                   ". SHA-256 fingerprint: " + fingerprint)
                << c.name;
        }
    }
}

TEST(TlsCertificates, EachReasonIsNamedAndAPinAcceptsExactlyItsCertificate) {
    // The arguments set the start and end of validity relative to now: the first certificate
    // covers the present, the second has ended and the third has not begun.
    CTestCertificate current(-1, 30), expired(-30, -1), future(1, 30);
    std::string bundle = ::testing::TempDir() + "lorrow-tls-trusted.pem";
    struct Case {
        const char* name;
        // A reference, so the certificates above must outlive the table.
        const CTestCertificate& certificate;
        bool trusted;  // the certificate itself is the trusted bundle
        bool pinned;
        const char* reason;  // empty: accepted
    } cases[] = {
        {"self-signed", current, false, false, "the certificate is self-signed"},
        {"self-signed and pinned", current, false, true, ""},
        {"trusted", current, true, false, ""},
        {"expired", expired, true, false, "the certificate has expired"},
        {"not valid yet", future, true, false, "the certificate is not valid yet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is written anew for each row. OpenSSL takes its default trusted certificates
        // from the file named in SSL_CERT_FILE, so an untrusted row points it at a path that does
        // not exist. This is done before the sockets of the row are made.
        c.certificate.WritePem(bundle);
        ::setenv("SSL_CERT_FILE", c.trusted ? bundle.c_str() : "/nonexistent", 1);
        std::string pin;
        {
            CTlsPeer probe(c.certificate, CTlsPeer::Trickle::None);
            probe.Start();
            CBlockingSocket socket;
            ASSERT_TRUE(socket.Create() && socket.Connect("127.0.0.1", probe.Port()));
            // The result is ignored because most rows are refused here. The fingerprint can be
            // read after a refusal too, and it serves as the pin and as part of the expected
            // message.
            socket.StartTls("127.0.0.1", "");
            pin = socket.PeerFingerprint();
        }
        CTlsPeer server(c.certificate, CTlsPeer::Trickle::None);
        server.Start();
        CBlockingSocket socket;
        ASSERT_TRUE(socket.Create() && socket.Connect("127.0.0.1", server.Port()));
        bool secured = socket.StartTls("127.0.0.1", c.pinned ? pin : "");
        // An empty reason marks a row that must be accepted.
        EXPECT_EQ(secured, std::string(c.reason).empty()) << socket.TlsFailureText();
        if (secured) {
            EXPECT_EQ(ReadLine(socket), "+OK\r\n");
        } else {
            EXPECT_EQ(socket.TlsFailureText(), "The certificate of 127.0.0.1 is not trusted: " +
                                                   std::string(c.reason) + ". SHA-256 fingerprint: " + pin);
        }
        socket.Close();
    }
    ::unsetenv("SSL_CERT_FILE");
}

TEST(TlsHandshake, TheHookRunsAndCanCancelDuringTheHandshake) {
    CScriptedPeer peer;
    peer.Silence(2000);
    peer.Start();
    // Unlike CCancellingSocket in the plain socket tests, this hook does not call the base one, so
    // it only counts and cancels.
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
    // The peer accepts the connection but does not answer the handshake, so StartTls is still
    // waiting when the third hook run cancels it. The socket must not count as secured afterwards.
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
    // The handshake broke off before any certificate arrived, so this must not be reported as a
    // refused one.
    EXPECT_FALSE(socket.TlsCertificateRefused());
    EXPECT_FALSE(socket.TlsActive());
    // The words in brackets are OpenSSL's own reason, given when the bytes received do not form a
    // TLS record. The rest points the operator to the likely cause, a wrong port or security
    // setting.
    EXPECT_EQ(
        socket.TlsFailureText(),
        "TLS with 127.0.0.1 failed: the server does not answer in TLS (wrong version number); check the port "
        "and the security chosen for it");
}

TEST(TlsHandshake, ARequestToRenegotiateIsRefused) {
    // A TLS 1.2 server that would swap the session, and with it the
    // certificate, under a connection already checked.
    CTlsPeer peer(CTlsPeer::Trickle::None, "+OK\r\n");
    peer.Renegotiate().Start();
    CBlockingSocket socket;
    ASSERT_TRUE(socket.Create() && socket.Connect("127.0.0.1", peer.Port()));
    // The peer's certificate is accepted by its pin, so the handshake succeeds without any trusted
    // authority.
    ASSERT_TRUE(socket.StartTls("127.0.0.1", peer.Fingerprint())) << socket.TlsFailureText();
    EXPECT_EQ(ReadLine(socket), "+OK\r\n");
    // The greeting arrives as usual, but the next read meets the request to renegotiate and must
    // end without data. The peer then confirms from its side that no new session was agreed.
    EXPECT_EQ(ReadLine(socket), "");
    EXPECT_FALSE(peer.Renegotiated());
}

}  // namespace
}  // namespace lorrow::test
