// The Setup page's secure connection fields and its "Test Settings" button.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/Settings.h"
#include "platform/Socket.h"
#include "tests/settings/SettingsFixture.h"
#include "tests/support/MailStack.h"
#include "tests/support/ScriptedPeer.h"
#include "ui/settings/SetupPage.h"

namespace lorrow::test {
namespace {

// Drives the Setup page the way an operator would: a test prepares the files it needs, opens a
// sheet, finds controls by object name, changes them, then presses OK or runs the settings test.
// Results are read from several sides: Lorrow.ini, the settings loaded back from it, the recorded
// message boxes and the page's result text. Field checks answer with a box and keep the page,
// while connection trouble is listed as a step in the result text. Some tests talk to local peers,
// so the port redirects they set are dropped when the fixture goes away.
class SetupPageTest : public CSettingsFixture {
protected:
    // Redirects are set through free functions and would outlive the test that set them. Clearing
    // them in the destructor also covers a test that ends early at a failed ASSERT.
    ~SetupPageTest() override { lorrow::testing::ClearPortRedirects(); }
    ui::CLRWPropertyPage1& SetupPage(ui::CLRWPropertySheet& sheet) {
        // The cast is unchecked, so the Setup page has to stay the sheet's page 0.
        return static_cast<ui::CLRWPropertyPage1&>(sheet.Page(0));
    }
};

TEST_F(SetupPageTest, NewFieldsShowTodaysDefaultsAndAreStored) {
    // No control is touched for this key below. It is set to show that OK carries a stored
    // certificate through unchanged while the fields around it are edited.
    Set(kSetupSection, "SMTP Trusted Certificate", "smtp.example.org AB:CD");
    auto sheet = OpenSheet();
    ui::CLRWPropertyPage1& page = SetupPage(*sheet);
    EXPECT_EQ(Shown(page, "popPort"), "0");
    EXPECT_EQ(Shown(page, "smtpPort"), "0");
    EXPECT_EQ(Control<QComboBox>(page, "popSecurity")->currentText(), "None");
    EXPECT_EQ(Control<QComboBox>(page, "smtpSecurity")->currentText(), "None");
    EXPECT_EQ(Control<QComboBox>(page, "smtpLogin")->currentText(), "None");
    EXPECT_FALSE(Control<QLineEdit>(page, "smtpUserId")->isEnabled());
    EXPECT_EQ(Control<QLineEdit>(page, "smtpPassword")->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(Control<QCheckBox>(page, "allowPlainLogin")->isChecked());

    // The index of a choice is the number stored for it: index 2 here must load back as
    // popSecurity 2. The POP and SMTP security choices get different indexes, so that swapped keys
    // would show.
    Control<QComboBox>(page, "popSecurity")->setCurrentIndex(2);
    Control<QComboBox>(page, "smtpSecurity")->setCurrentIndex(1);
    Control<QComboBox>(page, "smtpLogin")->setCurrentIndex(2);
    EXPECT_TRUE(Control<QLineEdit>(page, "smtpUserId")->isEnabled());
    Type(page, "smtpPort", "2587");
    Type(page, "smtpUserId", "sender@example.org");
    Type(page, "smtpPassword", "app password");
    Control<QCheckBox>(page, "allowPlainLogin")->setChecked(true);
    sheet->accept();
    ASSERT_EQ(sheet->result(), QDialog::Accepted);
    // Reading back through LoadSettings checks what the engine will see, not what the page still
    // holds. popPort was never typed into and must come back as 0.
    CSettings loaded;
    LoadSettings(folder.Ini(), loaded);
    EXPECT_EQ(loaded.popPort, 0);
    EXPECT_EQ(loaded.popSecurity, 2);
    EXPECT_EQ(loaded.smtpSecurity, 1);
    EXPECT_EQ(loaded.smtpPort, 2587);
    EXPECT_EQ(loaded.smtpLogin, 2);
    EXPECT_EQ(loaded.smtpUserId, "sender@example.org");
    EXPECT_EQ(loaded.smtpPassword, "app password");
    // The loaded password above is plain text again; the raw key must hold the encoded form.
    EXPECT_EQ(Key(kSetupSection, "SMTP Password"), EncodePassword("app password"));
    EXPECT_EQ(loaded.smtpTrustedCertificate, "smtp.example.org AB:CD");
    EXPECT_EQ(loaded.allowPlainLogin, 1);
}

TEST_F(SetupPageTest, OAuthFieldsAreOfferedWithTheSignInStateAndStored) {
    // The relative name lands in the fixture's working folder. With an expires_at of 1 the state
    // label reports an expired access token, and the non-empty refresh_token makes it report one
    // as held.
    WriteFile("LRWOAuth.dat", R"({"account":"list@example.org","refresh_token":"r","expires_at":1})");
    auto sheet = OpenSheet();
    ui::CLRWPropertyPage1& page = SetupPage(*sheet);
    EXPECT_EQ(Control<QComboBox>(page, "popLogin")->currentText(), "USER/PASS");
    EXPECT_EQ(Control<QComboBox>(page, "oauthProvider")->currentText(), "None");
    EXPECT_FALSE(Control<QPushButton>(page, "oauthSignIn")->isEnabled());
    EXPECT_EQ(Control<QLabel>(page, "oauthState")->text().toStdString(),
              "Signed in as list@example.org; the access token has expired; a refresh token is held.");
    Control<QComboBox>(page, "popLogin")->setCurrentIndex(1);
    Control<QComboBox>(page, "smtpLogin")->setCurrentIndex(3);
    // The provider is still None at this point, so it is the login choices that enable the button,
    // not the provider.
    EXPECT_TRUE(Control<QPushButton>(page, "oauthSignIn")->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(page, "oauthTokenUrl")->isEnabled());
    // Typing below goes through setText, which also works on a disabled edit. Only the checks on
    // isEnabled prove that provider 3 opens the token URL.
    Control<QComboBox>(page, "oauthProvider")->setCurrentIndex(3);
    EXPECT_TRUE(Control<QLineEdit>(page, "oauthTokenUrl")->isEnabled());
    Type(page, "oauthClientId", "client-1");
    Type(page, "oauthClientSecret", "not so secret");
    Type(page, "oauthTokenUrl", "https://login.example/token");
    Type(page, "oauthScopes", "mail offline_access");
    sheet->accept();
    ASSERT_EQ(sheet->result(), QDialog::Accepted);
    CSettings loaded;
    LoadSettings(folder.Ini(), loaded);
    EXPECT_EQ(loaded.popLogin, 1);
    EXPECT_EQ(loaded.smtpLogin, 3);
    EXPECT_EQ(loaded.oauthProvider, 3);
    EXPECT_EQ(loaded.oauthClientId, "client-1");
    EXPECT_EQ(loaded.oauthClientSecret, "not so secret");
    EXPECT_EQ(Key(kSetupSection, "OAuth Client Secret"), EncodePassword("not so secret"));
    EXPECT_EQ(loaded.oauthTokenUrl, "https://login.example/token");
    EXPECT_EQ(loaded.oauthScopes, "mail offline_access");
}

TEST_F(SetupPageTest, ADamagedChoiceShowsWhatTheEngineTakesItFor) {
    // The two keys do not fall back alike: a security of 7 shows TLS, while a login of 9 shows
    // None. One shared rule, such as taking the first entry for both, would fail here.
    Set(kSetupSection, "POP Security", "7");
    Set(kSetupSection, "SMTP Login", "9");
    auto sheet = OpenSheet();
    ui::CLRWPropertyPage1& page = SetupPage(*sheet);
    EXPECT_EQ(Control<QComboBox>(page, "popSecurity")->currentText(), "TLS");
    EXPECT_EQ(Control<QComboBox>(page, "smtpLogin")->currentText(), "None");
}

TEST_F(SetupPageTest, APortOutsideItsRangeKeepsThePage) {
    auto sheet = OpenSheet();
    ui::CLRWPropertyPage1& page = SetupPage(*sheet);
    // 70000 is above the limit of 65535, so the field check stops the run with its one box before
    // a server is tried.
    Type(page, "popPort", "70000");
    EXPECT_FALSE(page.TestSettings());
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Please enter an integer between 0 and 65535."});
}

// The key table's text rules, as `lorrow-cli settings set` applies them: a
// changed field that breaks one keeps the page, and nothing is stored.
TEST_F(SetupPageTest, AChangedTextThatBreaksItsKeysRuleKeepsThePage) {
    // One byte over the limit of 1000.
    const std::string longName(1001, 'p');
    // The rule tested by this text concerns the encoded form, not the typed one, so keep both the
    // length of 140 and the last character.
    const std::string lineEndStored = std::string(139, 'a') + "~";
    struct Case {
        const char* field;
        std::string typed;
        std::string message;
    } const cases[] = {
        {"popServer", "", "POP Server: A server name cannot be empty."},
        {"smtpServer", " ", "SMTP Server: A server name cannot be empty."},
        {"emailAddress", longName, "Email Address: A setting cannot be longer than 1000 bytes."},
        {"password", lineEndStored,
         "Password: This password cannot be kept in Lorrow.ini: its stored form would hold a line end, or "
         "begin or end with a blank. Please choose another one."},
    };
    // The servers need stored values, so that emptying them counts as a change. Servers that were
    // empty from the start are accepted, as the next test shows.
    Set(kSetupSection, "POP Server", "pop.example.org");
    Set(kSetupSection, "SMTP Server", "smtp.example.org");
    // Taken after the two Set calls; every case must leave exactly these bytes.
    const std::string before = ReadFile(folder.Ini());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // The recorder lives as long as the fixture, so boxes of the case before would otherwise
        // be counted again.
        boxes.shown.clear();
        auto sheet = OpenSheet();
        ui::CLRWPropertyPage1& page = SetupPage(*sheet);
        Type(page, c.field, c.typed.c_str());
        // Leaving the page and pressing OK each run the check, which is why the same message is
        // expected twice below.
        EXPECT_FALSE(sheet->SelectPage(1));
        sheet->accept();
        EXPECT_NE(sheet->result(), QDialog::Accepted);
        EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{c.message, c.message}));
        EXPECT_EQ(ReadFile(folder.Ini()), before);
    }
}

TEST_F(SetupPageTest, ANewFoldersEmptyServersDoNotKeepThePage) {
    auto sheet = OpenSheet();
    EXPECT_TRUE(sheet->SelectPage(1));
    sheet->accept();
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{});
}

TEST_F(SetupPageTest, ADamagedLorrowIniIsNotWrittenOverByTheSheet) {
    // The explicit length is needed because the text starts with a zero byte; built from the
    // pointer alone the string would be empty. It counts 2 control bytes, 7 letters and the line
    // end.
    const std::string garbage("\x00\x01garbage\r\n", 11);
    WriteFile(folder.Ini(), garbage);
    auto sheet = OpenSheet();
    Type(SetupPage(*sheet), "popServer", "pop.example.org");
    sheet->accept();
    EXPECT_NE(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{SettingsFileProblem(folder.Ini()) + "\nNothing was stored."});
    EXPECT_EQ(ReadFile(folder.Ini()), garbage);
}

TEST_F(SetupPageTest, TestSettingsTriesBothServersWithThePagesValuesAndListsTheSteps) {
    CScriptedPeer pop;
    pop.AutoPop3({"Subject: one\r\n\r\nbody\r\n"});
    pop.Start();
    CScriptedPeer smtp;
    smtp.AutoSmtp();
    smtp.Start();
    // Both port fields stay at 0, and the steps below show 110 and 25 being used for them. The
    // redirects lead those ports to the peers, which were started first so that their own ports
    // can be asked for.
    lorrow::testing::RedirectPort(110, pop.Port());
    lorrow::testing::RedirectPort(25, smtp.Port());
    auto sheet = OpenSheet();
    ui::CLRWPropertyPage1& page = SetupPage(*sheet);
    Type(page, "popServer", "127.0.0.1");
    Type(page, "smtpServer", "127.0.0.1");
    Type(page, "userId", "list");
    Type(page, "password", "typed not saved");
    // Clicking the button, instead of calling TestSettings, also covers its connection to the
    // page. The steps are expected to be complete when click returns.
    Control<QPushButton>(page, "testSettings")->click();
    EXPECT_EQ(Control<QPlainTextEdit>(page, "testResult")->toPlainText().toStdString(),
              "POP3: connecting to 127.0.0.1 port 110 without security.\n"
              "POP3: connected, logged in as list.\n"
              "POP3: the mailbox holds 1 message(s).\n"
              "SMTP: connecting to 127.0.0.1 port 25 without security.\n"
              "SMTP: connected, no login asked.\n"
              "Both servers accept these settings.\n");
    EXPECT_NE(pop.Received().find("PASS typed not saved\r\n"), std::string::npos);
    EXPECT_NE(smtp.Received().find("HELO 127.0.0.1\r\n"), std::string::npos);
    EXPECT_TRUE(smtp.Transactions().empty());  // nothing was sent
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(operatorUi.TimedTexts().empty());
    // The engine's own settings are untouched until OK.
    EXPECT_EQ(engine.Context().settings.password, "");
    EXPECT_EQ(Key(kSetupSection, "Password"), "<absent>");
}

TEST_F(SetupPageTest, AFailureIsAStepNotABox) {
    auto sheet = OpenSheet();
    ui::CLRWPropertyPage1& page = SetupPage(*sheet);
    Type(page, "popServer", "127.0.0.1");
    // The empty SMTP server gets a step of its own, which shows that the POP3 failure does not end
    // the run.
    Type(page, "smtpServer", "");
    Type(page, "popPort", "1");  // nothing listens there
    EXPECT_FALSE(page.TestSettings());
    std::string text = Control<QPlainTextEdit>(page, "testResult")->toPlainText().toStdString();
    EXPECT_NE(
        text.find("POP3: connecting to 127.0.0.1 port 1 without security.\nPOP3: failed: Cannot connect to "
                  "127.0.0.1\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("SMTP: no server is set.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("These settings do not work yet; see the steps above."), std::string::npos);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(operatorUi.TimedTexts().empty());
}

TEST_F(SetupPageTest, AYesTrustsExactlyTheCertificateShownAndOkStoresIt) {
    CMailStack stack;
    // Start returns the reason when the servers cannot run here, and the test is then skipped, not
    // failed.
    std::string why = stack.Start();
    if (!why.empty()) {
        GTEST_SKIP() << why;
    }
    // The servers' certificate comes from an authority this process does
    // not know.
    CMailStack::TrustTestAuthority(false);
    auto sheet = OpenSheet();
    ui::CLRWPropertyPage1& page = SetupPage(*sheet);
    Type(page, "popServer", CMailStack::Host().c_str());
    Type(page, "smtpServer", CMailStack::Host().c_str());
    Type(page, "userId", "anyone");
    Control<QComboBox>(page, "popSecurity")->setCurrentIndex(2);
    boxes.answers = {true};  // POP3's certificate: Yes; SMTP's is not asked (plain)
    // The run that asks still returns false even though the answer is Yes. The answer fills
    // popTrustedCertificate, and the second run below uses it without another box.
    EXPECT_FALSE(page.TestSettings());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].question);
    const std::string& question = boxes.shown[0].text;
    size_t at = question.find("SHA-256 fingerprint: ");
    ASSERT_NE(at, std::string::npos) << question;
    // The label searched for is 21 characters long. A SHA-256 value has 32 bytes, written as 64
    // hex digits with 31 separators between them, which makes 95.
    std::string fingerprint = question.substr(at + 21, 95);
    EXPECT_EQ(page.popTrustedCertificate, CMailStack::Host() + " " + fingerprint);

    // Trusted now: the test passes, and OK keeps the trust.
    EXPECT_TRUE(page.TestSettings());
    EXPECT_EQ(boxes.shown.size(), 1u);
    sheet->accept();
    EXPECT_EQ(Key(kSetupSection, "POP Trusted Certificate"), CMailStack::Host() + " " + fingerprint);
    // OK writes this key too, so it is present and empty, not absent.
    EXPECT_EQ(Key(kSetupSection, "SMTP Trusted Certificate"), "");
    // The switch is static and so not tied to this fixture; it is turned back on for tests that
    // run later in the same process.
    CMailStack::TrustTestAuthority(true);
}

}  // namespace
}  // namespace lorrow::test
