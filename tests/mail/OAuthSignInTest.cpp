// Signing in against the tests' authorization server: the browser flow
// with PKCE and its state check, and the device flow's answers.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>

#include "mail/oauth/OAuthSignIn.h"
#include "mail/oauth/OAuthTokenStore.h"
#include "platform/Clock.h"
#include "tests/mail/OAuthFixture.h"
#include "tests/support/MailStack.h"
#include "tests/support/SendAll.h"
#include "tests/support/TempFolder.h"

namespace lorrow::test {
namespace {

// Takes the sign-in class through its browser and device flows against a live authorization
// server. In the browser flow a helper thread plays the browser, sending forged answers to the
// local listener before it follows the genuine redirect, while WithBrowser waits for the answer.
// In the device flow a control document scripts the reply to each poll, and the server's record of
// poll times shows whether the client waited long enough. Either way the outcome is a message and,
// on success, a token file that the tests read back. The helper thread must be joined before its
// results are read.
TEST(OAuthPkce, VerifierAndChallengeFollowRfc7636) {
    // base64url(SHA-256(verifier)) without padding, as python's hashlib
    // and base64 give it.
    EXPECT_EQ(COAuthSignIn::ChallengeOf("dBjftJeZ4CVP-mJ92K1ctHfKTVsT7eQ7AX-L6-n2oak"),
              "Zmn7J7RhDfOGaW1YSmZ-mIg-Xw7tCgM_th0OB02jZVs");
    std::string a = COAuthSignIn::MakeVerifier();
    // 43 characters is the shortest verifier the RFC allows, and is what 32 bytes give in
    // base64url without padding.
    EXPECT_EQ(a.size(), 43u);
    EXPECT_NE(a, COAuthSignIn::MakeVerifier());
}

// HttpGet - one plain request to 127.0.0.1:`port` for `target`; the answer.
std::string HttpGet(int port, const std::string& target) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        // The text takes the place of an answer, so a failed connection shows up in the caller's
        // check of the status line. A port of 0, used when the address holds no redirect, ends
        // here too.
        return "no connection";
    }
    SendAll(fd, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    std::string answer;
    char buffer[4096];
    // Reads until the other side closes or an error comes, without looking at any length header,
    // so the listener has to close the connection after its answer.
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        answer.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return answer;
}

// Redirected - where the authorization server sends the browser.
std::string Redirected(const std::string& url) {
    // Curl is not told to follow redirects; it throws the page away and prints only where it would
    // go next. The single quotes keep the shell from acting on "&" in the address, so the address
    // itself must hold no single quote.
    std::string command = "curl -s --cacert " + CMailStack::TrustingBundle() +
                          " -o /dev/null -w '%{redirect_url}' '" + url + "'";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            out.append(buffer, got);
        }
        ::pclose(pipe);
    }
    return out;
}

// CBrowser - plays the operator's browser: first a forged answer with a
// wrong state (and one with none), then the real sign-in.
class CBrowser : public COAuthSignInUi {
public:
    void OpenAddress(const std::string& url) override {
        opened = url;
        // The requests run on their own thread so that this call returns and the sign-in can go on
        // to answer them. The address is captured by copy, since the caller's string may be gone
        // before the thread is done.
        worker = std::thread([this, url] {
            size_t at = url.find("redirect_uri=http%3A%2F%2F127.0.0.1%3A");
            // 38 is the length of the text searched for, so the number is read from the first
            // digit of the port and ends at the first character that is no digit.
            int port = at == std::string::npos ? 0 : std::atoi(url.c_str() + at + 38);
            // The forged answers go first, while the sign-in is still waiting; the genuine one
            // ends the wait.
            forged = HttpGet(port, "/?code=forged&state=wrong");
            missing = HttpGet(port, "/?code=forged");
            std::string target = Redirected(url);
            redirect = target;
            size_t path = target.find('/', 7);
            real = path == std::string::npos ? "no redirect" : HttpGet(port, target.substr(path));
        });
    }
    void ShowDeviceCode(const std::string& uri, const std::string& code) override {
        shownUri = uri;
        shownCode = code;
    }
    bool KeepWaiting() override { return true; }
    ~CBrowser() override {
        // Destroying a thread that is still joinable ends the program. A test may already have
        // joined it, or never opened the browser, hence the check.
        if (worker.joinable()) {
            worker.join();
        }
    }
    std::thread worker;
    std::string opened, forged, missing, redirect, real, shownUri, shownCode;
};

class OAuthSignInFlow : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = StartWithAuthorization(stack);
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
        settings.userId = CMailStack::Address("oauthlist");
        settings.popLogin = 1;
        settings.timeOut = 10;
        UseTestAuthorization(settings);
    }
    // `device` is a JSON list already written as text, one answer for each poll in order, so it
    // goes in without quotes.
    void Control(const std::string& device) {
        CMailStack::SetAuthorizationControl(R"({"email": ")" + settings.userId + R"(", "device": )" + device +
                                            "}");
    }

    CTempWorkingFolder folder;
    CMailStack stack;
    CSettings settings;
    // Declared last and therefore destroyed first: its thread is joined while the stack is still
    // there to answer it.
    CBrowser browser;
};

TEST_F(OAuthSignInFlow, TheBrowserFlowTakesOnlyItsOwnAnswer) {
    Control(R"(["grant"])");
    COAuthSignIn signIn(settings, browser);
    std::string message;
    ASSERT_TRUE(signIn.WithBrowser(message)) << message << "\n" << browser.redirect << "\n" << stack.Logs();
    // WithBrowser can return before the thread has stored the last page, so the join comes before
    // its strings are read.
    browser.worker.join();
    EXPECT_EQ(message, "Signed in as " + settings.userId + ".");
    for (const char* part : {"response_type=code", "code_challenge_method=S256", "code_challenge=", "state=",
                             "client_id=lorrow-test", "login_hint=oauthlist%40lorrow.test"}) {
        EXPECT_NE(browser.opened.find(part), std::string::npos) << part;
    }
    // The forged answers got an error page; the code was never exchanged.
    EXPECT_EQ(browser.forged.rfind("HTTP/1.1 400", 0), 0u) << browser.forged;
    EXPECT_NE(browser.forged.find("state does not match"), std::string::npos);
    EXPECT_EQ(browser.missing.rfind("HTTP/1.1 400", 0), 0u) << browser.missing;
    EXPECT_EQ(browser.real.rfind("HTTP/1.1 200", 0), 0u) << browser.real;
    EXPECT_EQ(AuthorizationServerState()["authorization_code"], 1);
    COAuthTokens tokens = StoredTokens();
    EXPECT_EQ(tokens.account, settings.userId);
    EXPECT_FALSE(tokens.accessToken.empty());
    EXPECT_FALSE(tokens.refreshToken.empty());
    struct stat st {};
    ASSERT_EQ(::stat(COAuthTokenStore::kFileName, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    CSignInState state = ReadSignInState(CurrentTime());
    EXPECT_TRUE(state.signedIn);
    EXPECT_NE(SignInStateText(state, CurrentTime()).find("a refresh token is held"), std::string::npos);
}

TEST_F(OAuthSignInFlow, TheDeviceFlowFollowsEachAnswer) {
    struct Case {
        const char* name;
        const char* answers;
        bool signedIn;
        const char* message;
        double leastGap;  // seconds between the last two polls
    } cases[] = {
        {"pending, then granted", R"(["authorization_pending", "grant"])", true, "Signed in as", 0.9},
        {"slow_down adds 5 seconds", R"(["slow_down", "grant"])", true, "Signed in as", 5.9},
        {"expired", R"(["authorization_pending", "expired_token"])", false, "The code has expired", 0.9},
        {"declined", R"(["access_denied"])", false, "The sign-in was declined", 0},
    };
    // The smallest gap grows from 0.9 to 5.9 seconds for slow_down, which is the 5 seconds the
    // client must add to its wait. A gap of 0 marks the row that is settled by its first poll.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A token file left by a granted row would make a later, refused row look signed in at the
        // last check.
        std::remove(COAuthTokenStore::kFileName);
        Control(c.answers);
        // The server's list of polls keeps growing, so its length here marks where this row
        // begins.
        size_t before = AuthorizationServerState()["device_polls"].size();
        COAuthSignIn signIn(settings, browser);
        std::string message;
        EXPECT_EQ(signIn.WithDevice(message), c.signedIn) << message;
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
        EXPECT_NE(browser.shownCode.find("LRW-"), std::string::npos);
        EXPECT_EQ(browser.shownUri, CMailStack::AuthorizationUrl("/device"));
        nlohmann::json polls = AuthorizationServerState()["device_polls"];
        ASSERT_GT(polls.size(), before);
        if (c.leastGap > 0) {
            // Two new entries are required so that both times in the difference belong to this
            // row.
            ASSERT_GE(polls.size(), before + 2);
            double gap = polls[polls.size() - 1].get<double>() - polls[polls.size() - 2].get<double>();
            EXPECT_GE(gap, c.leastGap);
        }
        EXPECT_EQ(ReadSignInState(CurrentTime()).signedIn, c.signedIn);
    }
}

TEST_F(OAuthSignInFlow, GoogleHasNoDeviceFlowAndEndpointsMustBeSecure) {
    settings.oauthProvider = 2;
    COAuthSignIn google(settings, browser);
    std::string message;
    EXPECT_FALSE(google.WithDevice(message));
    EXPECT_NE(message.find("Google does not allow its mail scope in the device sign-in"), std::string::npos)
        << message;
    settings.oauthProvider = 3;
    // Only the token address is changed; a single plain http address outside the loopback is
    // enough to refuse the sign-in.
    settings.oauthTokenUrl = "http://auth.example/token";
    // A new object is made after the change, so the check does not depend on whether the first one
    // copied its settings.
    COAuthSignIn plain(settings, browser);
    EXPECT_FALSE(plain.WithDevice(message));
    EXPECT_NE(message.find("is not https"), std::string::npos) << message;
}

}  // namespace
}  // namespace lorrow::test
