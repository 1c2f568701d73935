// OAuth 2.0 logins against the real stack: Dovecot checks the tokens itself
// (POP3 XOAUTH2 and OAUTHBEARER) and Postfix's submission port takes them
// through Dovecot; the tests' authorization server refreshes them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "core/EngineContext.h"
#include "mail/Pop3Mailbox.h"
#include "mail/SaslOAuth.h"
#include "mail/ServerConnection.h"
#include "mail/SmtpLogin.h"
#include "mail/SmtpTransaction.h"
#include "mail/oauth/OAuthAccount.h"
#include "mail/oauth/OAuthTokenStore.h"
#include "platform/Clock.h"
#include "tests/mail/OAuthFixture.h"
#include "tests/support/FakeOperatorUi.h"
#include "tests/support/MailStack.h"
#include "tests/support/TempFolder.h"

namespace lorrow::test {
namespace {

// Tests token logins on two levels: first the helpers that pick a mechanism, build its response
// and judge addresses and token age, then whole POP3 and SMTP logins on live servers. In the live
// part a test writes a token file, logs in, and reads back the file, the log and the authorization
// server's counters. The expiry in the file and the one inside the token are set apart from each
// other, and that choice decides whether a refresh comes before the login, after a refusal, or not
// at all. Tokens are also searched for wherever they must not appear.
TEST(OAuthPieces, MechanismResponsesAndEndpointRules) {
    // OAUTHBEARER wins although it is offered last: the choice goes by mechanism and not by the
    // order of the offer.
    EXPECT_EQ(ChooseOAuthMechanism("PLAIN XOAUTH2 OAUTHBEARER"), OAuthMechanism::OAuthBearer);
    EXPECT_EQ(ChooseOAuthMechanism("PLAIN XOAUTH2"), OAuthMechanism::XOAuth2);
    EXPECT_EQ(ChooseOAuthMechanism("PLAIN LOGIN"), OAuthMechanism::None);
    // The literals are split after \x01 because "a" is a hex digit: in one piece, "\x01auth" would
    // be read as the escape \x01a. Host and port are passed but do not appear in the XOAUTH2 form.
    EXPECT_EQ(OAuthInitialResponse(OAuthMechanism::XOAuth2, "u@x", "T", "h", 1),
              Base64("user=u@x\x01"
                     "auth=Bearer T\x01\x01"));
    // A comma ends a field in this header and "=" starts an escape, so both are escaped in the
    // account name: "a,b=c" is sent as "a=2Cb=3Dc" after its "a=" label.
    EXPECT_EQ(OAuthInitialResponse(OAuthMechanism::OAuthBearer, "a,b=c", "T", "mail.x", 587),
              Base64("n,a=a=2Cb=3Dc,\x01host=mail.x\x01port=587\x01"
                     "auth=Bearer T\x01\x01"));
    // The capability line is matched in any letter case, and its mechanisms come back in capitals
    // without the leading keyword.
    EXPECT_EQ(SaslWords("USER\r\nsasl plain xoauth2\r\nTOP\r\n"), "PLAIN XOAUTH2");
    EXPECT_EQ(SaslWords("USER\r\n"), "");
    const std::pair<const char*, bool> urls[] = {
        {"https://login.example/token", true}, {"http://127.0.0.1:8080/token", true},
        {"http://localhost/token", true},      {"http://[::1]:9/t", true},
        {"http://login.example/token", false}, {"ftp://127.0.0.1/x", false},
        {"login.example/token", false},        {"http://128.0.0.1/token", false},
    };
    for (const auto& [url, allowed] : urls) {
        std::string why;
        EXPECT_EQ(AllowedEndpoint(url, why), allowed) << url << ": " << why;
    }
    // Refresh when under 5 minutes or under half the lifetime remain.
    const std::tuple<std::time_t, std::time_t, bool> times[] = {
        {-3600, 3600, false}, {-3600, 1000, true}, {-100, 200, true}, {0, -1, true}, {-60, 3540, false},
    };
    // With 3600 seconds gone and 1000 left, the lifetime is 4600 and less than its half of 2300
    // remains, so a refresh is due. With 100 gone and 200 left, more than half remains but less
    // than 300 seconds, so it is due as well. Exactly half, 3600 of 7200, is not yet due.
    for (const auto& [received, expires, due] : times) {
        COAuthTokens tokens;
        tokens.receivedAt = 1'000'000 + received;
        tokens.expiresAt = 1'000'000 + expires;
        EXPECT_EQ(COAuthAccount::NeedsRefresh(tokens, 1'000'000), due) << received << " " << expires;
    }
}

// Fixture for logins of one account on both protocols. The constructor fills in the sign-in
// settings and SetUp starts the servers, but no token is stored, so each test calls Store before
// it logs in.
class OAuthLogin : public ::testing::Test {
protected:
    OAuthLogin()
        : context(folder.Ini(), ui),
          connection(context),
          mailbox(context, connection),
          smtp(context, connection) {
        context.log.PrepareLogFile();
        CSettings& s = context.settings;
        s.popServer = CMailStack::Host();
        s.smtpServer = CMailStack::Host();
        s.userId = user;
        s.emailAddress = user;
        s.timeOut = 10;
        s.popLogin = 1;
        s.smtpLogin = 3;
        s.smtpSecurity = 1;  // submission on 587 with STARTTLS
        UseTestAuthorization(s);
    }
    void SetUp() override {
        std::string why = StartWithAuthorization(stack);
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
        ASSERT_TRUE(stack.CreateMailbox(user));
        // The control document tells the authorization server which account it signs in; it is
        // JSON put together as text around the address.
        CMailStack::SetAuthorizationControl(R"({"email": ")" + user + R"("})");
    }
    // Store - LRWOAuth.dat with `access` expiring in `expiresIn` seconds.
    void Store(const std::string& access, long expiresIn, const std::string& refresh) {
        // The token counts as received a minute ago. Stored with 3600 seconds to go it is not due
        // for a refresh, while with 200 it is, being under the 5 minutes.
        COAuthTokens tokens{user, access, refresh, CurrentTime() + expiresIn, CurrentTime() - 60};
        std::string why;
        ASSERT_TRUE(COAuthTokenStore::Save(tokens, why)) << why;
    }
    // A refresh token the server knows: one sign-in through its own refresh.
    std::string ServerRefreshToken() {
        // The device grant hands one out without a browser.
        CMailStack::SetAuthorizationControl(R"({"email": ")" + user + R"(", "device": ["grant"]})");
        COAuthEndpoints endpoints;
        std::string why;
        EXPECT_TRUE(EndpointsFor(context.settings, endpoints, why)) << why;
        COAuthClient client(endpoints, 10);
        CDeviceStart start;
        EXPECT_TRUE(client.StartDevice(start, why)) << why;
        // One poll is enough, since the control document scripts a grant as the first answer.
        CTokenResult result = client.PollDevice(start.deviceCode);
        EXPECT_TRUE(result.granted) << result.why;
        // The token is only handed back here; the caller puts it into the file through Store, next
        // to an access token of its choice.
        return result.refreshToken;
    }
    std::string Log() { return ReadFile("QKLog.txt"); }
    // ExpectNoTokenOutside - no token of `tokens` in the log or any file of
    // the folder but LRWOAuth.dat, which only its owner may read.
    void ExpectNoTokenOutside(const std::vector<std::string>& tokens) {
        // Looks at the entries of the folder itself and does not go down into subfolders.
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
            std::string name = entry.path().filename().string();
            std::string bytes = ReadFile(entry.path().string());
            if (name == COAuthTokenStore::kFileName) {
                struct stat st {};
                ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
                // The mask drops the file type bits, so only the permissions are compared.
                EXPECT_EQ(st.st_mode & 0777, 0600u);
                // This file is meant to hold the tokens, so its contents are not searched.
                continue;
            }
            for (const std::string& token : tokens) {
                // An empty string is found at position 0 of any text, so callers must pass only
                // tokens that are not empty.
                EXPECT_EQ(bytes.find(token), std::string::npos) << name;
                // The Base64 form is searched for as well. Its first 40 characters stand for the
                // first 30 bytes of the token, so a log entry holding just the beginning is caught
                // too.
                EXPECT_EQ(bytes.find(Base64(token).substr(0, 40)), std::string::npos) << name;
            }
        }
        for (const std::string& text : ui.TimedTexts()) {
            for (const std::string& token : tokens) {
                EXPECT_EQ(text.find(token), std::string::npos) << text;
            }
        }
    }

    const std::string user = CMailStack::Address("oauthlist");
    // The folder, ui, context and connection are handed to the constructors of members further
    // down, so their order must be kept.
    CTempWorkingFolder folder;
    CFakeOperatorUi ui;
    CEngineContext context;
    CServerConnection connection;
    CPop3Mailbox mailbox;
    CSmtpTransaction smtp;
    CMailStack stack;
};

TEST_F(OAuthLogin, EachMechanismLogsInToPop3AndSmtpWithAToken) {
    // A long token (over 2,000 bytes of AUTH line) goes after SMTP's 334.
    struct Case {
        const char* name;
        const char* offered;  // empty: what the server offers
        size_t tokenLength;
    } cases[] = {
        {"OAUTHBEARER, offered first", "", 0},
        {"XOAUTH2", "XOAUTH2", 0},
        {"a long OAUTHBEARER token", "", 2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string token = CMailStack::MakeAccessToken(user, 3600, c.tokenLength);
        Store(token, 3600, "");
        // An empty offer goes through the normal Open, with the mechanisms the server announces.
        // Otherwise the connection is made by hand and Login gets the list directly, which is how
        // XOAUTH2 is reached although OAUTHBEARER would be preferred.
        if (std::string(c.offered).empty()) {
            ASSERT_TRUE(mailbox.Open()) << ui.TimedTexts().back() << stack.Logs();
        } else {
            CProgressWindow progress(context.ui);
            ASSERT_TRUE(connection.Connect(Protocol::Pop3, CMailStack::Host(), 110, progress));
            ASSERT_TRUE(COAuthLogin(context, connection).Login(c.offered, user, 110)) << stack.Logs();
        }
        int count = -1;
        // POP3 answers STAT only after a login, so this shows that the session is truly open for
        // the account.
        EXPECT_TRUE(mailbox.Stat(count));
        mailbox.Quit();
        ASSERT_TRUE(smtp.Open()) << (ui.TimedTexts().empty() ? "" : ui.TimedTexts().back()) << stack.Logs();
        smtp.Quit();
        EXPECT_TRUE(ui.TimedTexts().empty());
        std::string log = Log();
        EXPECT_NE(log.find(std::string("Sending: AUTH ") +
                           (std::string(c.offered).empty() ? "OAUTHBEARER" : c.offered)),
                  std::string::npos)
            << log;
        ExpectNoTokenOutside({token});
    }
    // The CR right after the name means that the AUTH line ended there, without a response behind
    // it, as the long token requires.
    EXPECT_NE(Log().find("Sending: AUTH OAUTHBEARER\r"), std::string::npos) << "the 334 path";
}

TEST_F(OAuthLogin, RefusedTokensAreAnsweredRefreshedOnceAndRetried) {
    // Each mechanism's refusal challenge is answered as it requires.
    struct Case {
        const char* name;
        const char* offered;
        const char* answer;
    } cases[] = {
        {"OAUTHBEARER", "OAUTHBEARER", "Sending: AQ==\r"},
        {"XOAUTH2", "XOAUTH2", "Sending: \r"},
    };
    // Each row carries the log entry for the client's answer to the refusal. For XOAUTH2 that
    // answer is an empty line, so the entry ends directly after "Sending: ".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string refresh = ServerRefreshToken();
        // The file says the token is fresh; the server knows it has expired.
        std::string stale = CMailStack::MakeAccessToken(user, -60);
        // The file claims an hour of life, so no refresh happens before the login, and the
        // server's refusal is what sets it off.
        Store(stale, 3600, refresh);
        // The server's counter runs on from one row to the next, so it is read before the login
        // and compared by difference. A second refresh would show as 2 more.
        int refreshes = AuthorizationServerState()["refresh_token"];
        CProgressWindow progress(context.ui);
        ASSERT_TRUE(connection.Connect(Protocol::Pop3, CMailStack::Host(), 110, progress));
        ASSERT_TRUE(COAuthLogin(context, connection).Login(c.offered, user, 110))
            << (ui.TimedTexts().empty() ? "" : ui.TimedTexts().back()) << stack.Logs();
        mailbox.Quit();
        EXPECT_EQ(AuthorizationServerState()["refresh_token"], refreshes + 1);
        // The file is read again because the refresh must have stored both new tokens; the server
        // replaces the refresh token too, and keeping the old one would spoil the next refresh.
        COAuthTokens now = StoredTokens();
        EXPECT_NE(now.accessToken, stale);
        EXPECT_NE(now.refreshToken, refresh) << "rotated";
        std::string log = Log();
        EXPECT_NE(log.find(c.answer), std::string::npos) << log;
        EXPECT_NE(log.find("refused the OAuth token; refreshing it once"), std::string::npos) << log;
        ExpectNoTokenOutside({stale, refresh, now.accessToken, now.refreshToken});
    }
}

TEST_F(OAuthLogin, AnExpiredTokenIsRefreshedBeforeTheLogin) {
    std::string refresh = ServerRefreshToken();
    std::string old = CMailStack::MakeAccessToken(user, -10);
    // File and token agree that it ran out 10 seconds ago, so the age check alone starts the
    // refresh and the old token is not tried.
    Store(old, -10, refresh);
    ASSERT_TRUE(smtp.Open()) << ui.TimedTexts().back();
    smtp.Quit();
    EXPECT_EQ(AuthorizationServerState()["refresh_token"], 1);
    EXPECT_EQ(Log().find("refreshing it once"), std::string::npos) << "refreshed before, not after";
    COAuthTokens now = StoredTokens();
    // An expiry this far ahead can only come from the new token, as the stored one lay in the
    // past.
    EXPECT_GT(now.expiresAt, CurrentTime() + 3000);
    ExpectNoTokenOutside({old, refresh, now.accessToken, now.refreshToken});
}

TEST_F(OAuthLogin, ARevokedSignInEndsCleanlyAndSaysToSignInAgain) {
    // The refresh token is fetched first and revoked afterwards, so that the file holds one the
    // server once gave out.
    std::string refresh = ServerRefreshToken();
    CMailStack::SetAuthorizationControl(R"({"revoked": true})");
    struct Case {
        const char* name;
        long jwtLifetime;   // what the server thinks of the token
        long fileLifetime;  // what LRWOAuth.dat says of it
        bool loggedIn;
        const char* says;
    } cases[] = {
        // Still valid, but due: used for now, and a sign-in is due.
        {"due but valid", 200, 200, true, "A sign-in is due."},
        {"expired", -10, -10, false, "invalid_grant: The refresh token has been revoked"},
        {"refused by the server", -10, 3600, false, "invalid_grant: The refresh token has been revoked"},
    };
    // The rows part ways at the age check. With 200 seconds left the refresh fails but the token
    // still logs in; at -10 the refresh fails before any login; with 3600 in the file the expired
    // token is sent, refused, and only then does the refresh fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what earlier rows showed, so that the last text read below belongs to this row.
        ui.events.clear();
        std::string token = CMailStack::MakeAccessToken(user, c.jwtLifetime);
        Store(token, c.fileLifetime, refresh);
        EXPECT_EQ(mailbox.Open(), c.loggedIn);
        if (c.loggedIn) {
            mailbox.Quit();
        }
        // A login that works shows no error to the operator, so its notice is looked for in the
        // log; a failed one is judged by the last text shown.
        std::string said = c.loggedIn ? Log() : (ui.TimedTexts().empty() ? "" : ui.TimedTexts().back());
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_NE(said.find("Sign in again"), std::string::npos) << said;
        // Nothing of the sign-in is lost: the file is as it was.
        EXPECT_EQ(StoredTokens().refreshToken, refresh);
        EXPECT_EQ(StoredTokens().accessToken, token);
        ExpectNoTokenOutside({token, refresh});
    }
}

}  // namespace
}  // namespace lorrow::test
