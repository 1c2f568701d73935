// CMailStack - private Dovecot (POP3 + LMTP) and Postfix (SMTP) for tests.
//
// Start() brings up, on the loopback address Host() (127.0.0.2), Dovecot's
// POP3 on port 110 (STLS offered) and 995 (TLS from the first byte) and LMTP
// on port 24, and Postfix's SMTP on port 25 (STARTTLS offered, no login),
// 587 (submission: STARTTLS and a login required) and 465 (TLS from the
// first byte, login required); Postfix delivers every address of Domain() to
// Dovecot over LMTP and checks logins through Dovecot. Configuration, spool,
// mailboxes, certificates and logs live under one fixed base folder
// (/tmp/lorrow-mailstack). Postfix runs with "smtpd_forbid_bare_newline =
// reject" and a 100 MB message size limit; it accepts mail for sink.test
// (from the loopback or a logged-in client) and discards it.
//
// Logins: an account whose name begins with "secure" needs the password given
// to SetPassword (and exists only once it has one); any other account logs in
// with any password (plain logins
// are allowed on 110, so the older tests run as before).
//
// TLS: Start() makes a throwaway CA and a server certificate for
// ServerName() and Host(), and points this process's OpenSSL at a bundle of
// the system's CAs plus the test CA (SSL_CERT_FILE); TrustTestAuthority(false)
// switches to the system's CAs alone, so the servers' certificate comes from
// an unknown authority.
//
// One stack runs at a time on the machine: Start() takes a lock held until
// Stop(), so test programs run side by side simply wait for each other, and
// it first stops whatever a killed earlier run left behind (by the pid files
// under the base folder). The destructor stops the stack.
//
// Needs root (ports below 1024, the servers' own users). Start() returns an
// empty string when the stack runs, else the reason to skip:
//     CMailStack stack;
//     std::string why = stack.Start();
//     if (!why.empty()) GTEST_SKIP() << why;
//
// OAuth 2.0: Dovecot also takes XOAUTH2 and OAUTHBEARER (and Postfix through
// it), checking the token itself: an HS256 JWT signed with the key Start()
// makes, issued by kIssuer, whose "email" claim names the account.
// MakeAccessToken signs one here; StartAuthorizationServer() runs the tests'
// own authorization server (tests/support/oauth_server.py) on
// https://Host():kAuthPort, steered by SetAuthorizationControl (its
// control.json) and watched through AuthorizationState (its state.json).
//
// Mailboxes are maildirs: MailboxPath(address) holds new/ and cur/. Messages
// in them are kept byte for byte as delivered (LF line ends; Dovecot serves
// them with CR LF).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lorrow::test {

class CMailStack {
public:
    static constexpr const char* kBase = "/tmp/lorrow-mailstack";
    static constexpr const char* kHost = "127.0.0.2";
    static constexpr const char* kDomain = "lorrow.test";
    static constexpr const char* kServerName = "mail.lorrow.test";
    static constexpr const char* kIssuer = "https://auth.lorrow.test";
    static constexpr int kAuthPort = 8443;

    CMailStack() = default;
    ~CMailStack();
    CMailStack(const CMailStack&) = delete;
    CMailStack& operator=(const CMailStack&) = delete;

    // Start - empty when running; otherwise why the stack cannot run.
    std::string Start();
    void Stop();
    bool Running() const { return running_; }

    static std::string Host() { return kHost; }
    static std::string Domain() { return kDomain; }
    static std::string ServerName() { return kServerName; }
    // SetPassword - the password of a "secure..." account (any earlier one
    // replaced).
    bool SetPassword(const std::string& address, const std::string& password);
    // TrustTestAuthority - whether this process's OpenSSL trusts the test CA.
    static void TrustTestAuthority(bool trust);
    static std::string TrustingBundle();
    static std::string SystemOnlyBundle();
    // Address - local part + "@" + Domain().
    static std::string Address(const std::string& local) { return local + "@" + kDomain; }

    // CreateMailbox - makes the (empty) maildir of an address of Domain().
    bool CreateMailbox(const std::string& address);
    std::string MailboxPath(const std::string& address) const;
    // PlaceMessage - puts `bytes` straight into the mailbox as a new message
    // (for messages too large or too odd for SMTP). Messages placed one after
    // another are served in that order.
    bool PlaceMessage(const std::string& address, const std::string& bytes);
    // PlaceMessageFile - the same for a message in a file, which is moved (or
    // copied) into the mailbox without being read into memory.
    bool PlaceMessageFile(const std::string& address, const std::string& path);
    // Deliver - sends one message through Postfix's SMTP: `data` is the
    // message as it should arrive (CR LF lines), dot-stuffed here. Returns the
    // empty string, or the server's refusal / the failure.
    std::string Deliver(const std::string& from, const std::vector<std::string>& to, const std::string& data);
    // Messages - the files of the mailbox (new/ and cur/), in delivery order,
    // byte for byte.
    std::vector<std::string> Messages(const std::string& address) const;
    // WaitForMessages - waits until the mailbox holds at least `count`
    // messages (Postfix delivers in the background); returns them.
    std::vector<std::string> WaitForMessages(const std::string& address, size_t count,
                                             int milliseconds = 10000) const;
    // EmptyMailbox - removes every message of the mailbox.
    void EmptyMailbox(const std::string& address);

    // WithoutTraceLines - a delivered message without the lines the servers
    // put above its own header ("Return-Path:", "Delivered-To:", "Received:"
    // with their continuation lines).
    static std::string WithoutTraceLines(const std::string& message);

    // MakeAccessToken - a token Dovecot accepts for `address` until
    // `lifetimeSeconds` from now (a negative lifetime: already expired).
    // `padTo`: a filler claim makes the token at least that long.
    static std::string MakeAccessToken(const std::string& address, long lifetimeSeconds, size_t padTo = 0);
    // StartAuthorizationServer - empty when it runs, else why not.
    std::string StartAuthorizationServer();
    // AuthorizationUrl - the server's address with `path` ("/token").
    static std::string AuthorizationUrl(const std::string& path);
    static bool SetAuthorizationControl(const std::string& json);
    static std::string AuthorizationState();

    // The servers' logs, for diagnosing a failed test.
    std::string Logs() const;

private:
    // NewMessagePath - a fresh name in the mailbox's tmp/ and new/ folders.
    std::pair<std::string, std::string> NewMessagePath(const std::string& address);
    bool Deposit(const std::string& temporary, const std::string& final);
    bool MakeCertificates(std::string& why);
    bool StartDovecot(std::string& why);
    bool StartPostfix(std::string& why);
    bool MakeOAuthKey(std::string& why);
    static void KillStale();

    bool running_ = false;
    int lockFd_ = -1;
    int placed_ = 0;
};

}  // namespace lorrow::test
