// Check-mail cycles that sign in with OAuth 2.0 on both sides against the
// private Dovecot and Postfix, with the tests' authorization server handing
// out and rotating the tokens.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "mail/oauth/OAuthClient.h"
#include "mail/oauth/OAuthTokenStore.h"
#include "platform/Clock.h"
#include "platform/FaultPoints.h"
#include "tests/engine/StackCycleFixture.h"
#include "tests/support/MailStack.h"

namespace lorrow::test {
namespace {

struct CKilled {};

class OAuthCycleTest : public StackCycleTest {
protected:
    static void SetUpTestSuite() {
        StackCycleTest::SetUpTestSuite();
        if (skipReason_.empty()) {
            skipReason_ = stack_->StartAuthorizationServer();
        }
    }
    void SetUp() override {
        if (!skipReason_.empty()) {
            GTEST_SKIP() << skipReason_;
        }
        CMailStack::TrustTestAuthority(true);
        UseStack(kList);
        Setup("Password", "");
        Setup("POP Login", "1");
        Setup("SMTP Login", "3");
        Setup("SMTP Security", "1");
        Setup("OAuth Provider", "3");
        Setup("OAuth Client ID", "lorrow-test");
        Setup("OAuth Token URL", CMailStack::AuthorizationUrl("/token"));
        Setup("OAuth Device URL", CMailStack::AuthorizationUrl("/device"));
        Setup("OAuth Scopes", "mail offline_access");
        Control("{}");
        for (const std::string& box : {kList, kPoster, kReader}) {
            stack_->CreateMailbox(box);
            stack_->EmptyMailbox(box);
        }
        WriteFile("LRWListWelcome.txt", "Welcome.\r\n");
    }
    void TearDown() override { lorrow::testing::SetFaultHandler({}); }

    static void Control(const std::string& extra) {
        nlohmann::json control = nlohmann::json::parse(extra);
        control["email"] = kList;
        CMailStack::SetAuthorizationControl(control.dump());
    }
    // What the authorization server has seen; empty before its first save.
    static nlohmann::json State() {
        std::string text = CMailStack::AuthorizationState();
        return text.empty() ? nlohmann::json::object() : nlohmann::json::parse(text);
    }
    // SignIn - LRWOAuth.dat as a sign-in leaves it, its access token moved
    // `expiresIn` seconds from now.
    COAuthTokens SignIn(long expiresIn) {
        CSettings settings;
        LoadSettings(folder_.Ini(), settings);
        COAuthEndpoints endpoints;
        std::string why;
        EXPECT_TRUE(EndpointsFor(settings, endpoints, why)) << why;
        COAuthClient client(endpoints, 10);
        CDeviceStart start;
        EXPECT_TRUE(client.StartDevice(start, why)) << why;
        CTokenResult result = client.PollDevice(start.deviceCode);
        EXPECT_TRUE(result.granted) << result.why;
        COAuthTokens tokens;
        tokens.account = kList;
        COAuthClient::Apply(result, CurrentTime(), tokens);
        tokens.expiresAt = CurrentTime() + expiresIn;
        EXPECT_TRUE(COAuthTokenStore::Save(tokens, why)) << why;
        return tokens;
    }
    COAuthTokens Stored() {
        COAuthTokens tokens;
        std::string why;
        EXPECT_TRUE(COAuthTokenStore::Load(tokens, why)) << why;
        return tokens;
    }
    void Post(const std::string& subject) {
        ASSERT_EQ(stack_->Deliver(kPoster, {kList}, MakeMessage(kPoster, subject)), "") << stack_->Logs();
        ASSERT_EQ(stack_->WaitForMessages(kList, 1).size(), 1u) << stack_->Logs();
    }
    // ExpectNoTokenOutside - no token in the log, a box, or any file of the
    // folder but LRWOAuth.dat, which is its owner's alone.
    void ExpectNoTokenOutside(const std::vector<std::string>& tokens) {
        for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
            std::string name = entry.path().filename().string();
            if (name == COAuthTokenStore::kFileName) {
                struct stat st {};
                ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 0777, 0600u);
                continue;
            }
            std::string bytes = ReadFile(entry.path().string());
            for (const std::string& token : tokens) {
                EXPECT_EQ(bytes.find(token), std::string::npos) << name;
            }
        }
        for (const std::string& event : ui_.events) {
            for (const std::string& token : tokens) {
                EXPECT_EQ(event.find(token), std::string::npos) << event;
            }
        }
    }

    static inline const std::string kList = CMailStack::Address("oauth-list");
    static inline const std::string kPoster = CMailStack::Address("oauth-poster");
    static inline const std::string kReader = CMailStack::Address("oauth-reader");
};

TEST_F(OAuthCycleTest, AWholeCycleRefreshesAnExpiredTokenFirstAndSignsInOnBothSides) {
    COAuthTokens before = SignIn(-30);
    Start();
    AddListMembers({kPoster}, kStatusPostOnly);
    AddListMembers({kReader}, kStatusReceiveOnly);
    Post("Post by token");
    ASSERT_TRUE(dlg_->CheckMail()) << Log() << stack_->Logs();
    auto posts = stack_->WaitForMessages(kReader, 1);
    ASSERT_EQ(posts.size(), 1u) << Log() << stack_->Logs();
    EXPECT_NE(posts[0].find("Subject: Post by token"), std::string::npos);
    EXPECT_TRUE(stack_->Messages(kList).empty());
    std::string log = Log();
    EXPECT_EQ(Occurrences(log, "Refreshing the OAuth access token"), 1) << log;  // once, before POP3
    EXPECT_EQ(log.find("refreshing it once"), std::string::npos) << log;
    EXPECT_NE(log.find("Sending: AUTH OAUTHBEARER **********"), std::string::npos) << log;
    EXPECT_NE(log.find("Reply: 235"), std::string::npos) << log;
    EXPECT_TRUE(ui_.TimedTexts().empty());
    COAuthTokens after = Stored();
    EXPECT_NE(after.refreshToken, before.refreshToken);
    ExpectNoTokenOutside({before.accessToken, before.refreshToken, after.accessToken, after.refreshToken});
}

TEST_F(OAuthCycleTest, ARevokedSignInStopsTheCycleCleanlyAndLosesNothing) {
    COAuthTokens before = SignIn(-30);
    Control(R"({"revoked": true})");
    Start();
    AddListMembers({kPoster}, kStatusPostOnly);
    AddListMembers({kReader}, kStatusReceiveOnly);
    Post("Waiting post");
    EXPECT_FALSE(dlg_->CheckMail());
    ASSERT_FALSE(ui_.TimedTexts().empty()) << Log();
    std::string shown = ui_.TimedTexts().back();
    EXPECT_NE(shown.find("The OAuth sign-in has ended"), std::string::npos) << shown;
    EXPECT_NE(shown.find("invalid_grant: The refresh token has been revoked"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Sign in again"), std::string::npos) << shown;
    // The post waits on the server, the sign-in's file is as it was.
    EXPECT_EQ(stack_->Messages(kList).size(), 1u);
    EXPECT_TRUE(stack_->Messages(kReader).empty());
    EXPECT_EQ(Stored().refreshToken, before.refreshToken);
    ExpectNoTokenOutside({before.accessToken, before.refreshToken});
    // Signed in again, the next cycle delivers it.
    Control("{}");
    SignIn(3600);
    EXPECT_TRUE(dlg_->CheckMail()) << Log();
    EXPECT_EQ(stack_->WaitForMessages(kReader, 1).size(), 1u);
}

TEST_F(OAuthCycleTest, ARotatedRefreshTokenSurvivesAKillRightAfterItWasSaved) {
    COAuthTokens before = SignIn(-30);
    // Short-lived tokens: the next cycle must refresh again.
    Control(R"({"lifetime": 120})");
    {
        CLorrowDlg dlg(folder_.Ini(), ui_, dialup_);
        dlg.StartUp();
        bool killed = false;
        lorrow::testing::SetFaultHandler([](int, FaultOp op, bool after, std::string_view what) {
            if (op == FaultOp::Rename && after && what.ends_with(COAuthTokenStore::kFileName)) {
                lorrow::testing::DropUnsyncedData();
                throw CKilled{};
            }
        });
        try {
            dlg.CheckMail();
        } catch (const CKilled&) {
            killed = true;
        }
        lorrow::testing::SetFaultHandler({});
        ASSERT_TRUE(killed) << Log();
    }
    // The provider has retired the old refresh token; the file holds the new.
    COAuthTokens saved = Stored();
    nlohmann::json state = State();
    EXPECT_NE(saved.refreshToken, before.refreshToken);
    EXPECT_TRUE(state["valid_refresh"].contains(saved.refreshToken));
    EXPECT_FALSE(state["valid_refresh"].contains(before.refreshToken));
    int refreshes = state["refresh_token"];
    int refused = state["refused_refresh"];
    // The next start's cycle refreshes with it (the token is due) and works.
    // A 120-second token is due again as soon as it is issued, so the SMTP
    // login may refresh once more: at least one refresh, none refused.
    Start();
    EXPECT_TRUE(dlg_->CheckMail()) << Log();
    EXPECT_GE(State()["refresh_token"].get<int>(), refreshes + 1);
    EXPECT_EQ(State()["refused_refresh"], refused);
    EXPECT_TRUE(ui_.TimedTexts().empty()) << ui_.TimedTexts().back();
}

}  // namespace
}  // namespace lorrow::test
