// The sheet, the Setup page and the Preferences page.
#include <QCheckBox>
#include <QRadioButton>
#include <QTest>

#include "core/Settings.h"
#include "tests/settings/SettingsFixture.h"
#include "ui/HelpWindow.h"
#include "ui/settings/PreferencesPage.h"
#include "ui/settings/SetupPage.h"

namespace lorrow::test {
namespace {

using SheetTest = CSettingsFixture;

enum Pages { kSetup, kPreferences, kList, kDigest, kDialup };

TEST_F(SheetTest, PageDefaultsAreShownAndWrittenAtOkWhileUnshownPagesWriteNothing) {
    auto sheet = OpenSheet();
    ASSERT_TRUE(sheet->SelectPage(kPreferences));
    ui::CLRWPropertyPage2& page = sheet->Preferences();
    EXPECT_TRUE(Control<QCheckBox>(page, "postMemberMessageOnly")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(page, "logging")->isChecked());
    EXPECT_EQ(Shown(page, "maxMessageSize"), "2500");
    EXPECT_FALSE(Control<QLineEdit>(page, "maxMessageSize")->isEnabled());
    EXPECT_TRUE(Control<QRadioButton>(page, "runModeNormal")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(page, "confirmRequests")->isChecked());

    sheet->accept();
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(Key(kOptionsSection, "Post Member Message Only"), "1");
    EXPECT_EQ(Key(kOptionsSection, "Logging"), "0");
    EXPECT_EQ(Key(kOptionsSection, "Max Message Size"), "2500");
    EXPECT_EQ(Key(kOptionsSection, "Run Mode"), "0");
    EXPECT_EQ(Shown(page, "batchSize"), "100");
    EXPECT_EQ(Shown(page, "dailyLimit"), "0");
    EXPECT_FALSE(Control<QCheckBox>(page, "pipelining")->isChecked());
    EXPECT_EQ(Key(kOptionsSection, "Batch Size"), "100");
    EXPECT_EQ(Key(kOptionsSection, "Daily Limit"), "0");
    EXPECT_EQ(Key(kOptionsSection, "Pipelining"), "0");
    EXPECT_EQ(Key(kOptionsSection, "Confirm Requests"), "1");
    EXPECT_EQ(Key(kOptionsSection, "List Name"), "Lorrow");
    EXPECT_EQ(Key(kOptionsSection, "Digest Name"), "QKDigest");
    EXPECT_EQ(Key(kSetupSection, "Time Out"), "30");
    // The three pages never shown.
    EXPECT_EQ(Key(kOptionsSection, "List Welcome"), "<absent>");
    EXPECT_EQ(Key(kOptionsSection, "Digest Number"), "<absent>");
    EXPECT_EQ(Key(kOptionsSection, "Auto Dialup"), "<absent>");
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SheetTest, OkWritesEveryShownPagesKeysInPageAndKeyOrder) {
    auto sheet = OpenSheet();
    for (int page : {kPreferences, kList, kDigest, kDialup}) {
        ASSERT_TRUE(sheet->SelectPage(page));
    }
    sheet->accept();
    ASSERT_EQ(sheet->result(), QDialog::Accepted);
    // A fresh file takes each key where it is first written: the lines show
    // the order of the writes within each section.
    std::vector<std::string> keys;
    std::string text = ReadFile(folder.Ini());
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        size_t equals = line.find('=');
        if (!line.empty() && line[0] == '[') {
            keys.push_back(line.substr(0, line.find(']') + 1));
        } else if (equals != std::string::npos) {
            keys.push_back(line.substr(0, equals));
        }
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"[Setup]",
                                              "Email Address",
                                              "POP Server",
                                              "SMTP Server",
                                              "Real Name",
                                              "User ID",
                                              "Password",
                                              "Time Out",
                                              "POP Port",
                                              "POP Security",
                                              "SMTP Port",
                                              "SMTP Security",
                                              "SMTP Login",
                                              "SMTP User ID",
                                              "SMTP Password",
                                              "POP Trusted Certificate",
                                              "SMTP Trusted Certificate",
                                              "Allow Plain Login",
                                              "POP Login",
                                              "OAuth Provider",
                                              "OAuth Client ID",
                                              "OAuth Client Secret",
                                              "OAuth Authorize URL",
                                              "OAuth Token URL",
                                              "OAuth Device URL",
                                              "OAuth Scopes",
                                              "[Options]",
                                              "List Name",
                                              "Digest Name",
                                              "Moderated List",
                                              "CheckmailOnStart",
                                              "Check Interval",
                                              "Ignore Who",
                                              "Post Member Message Only",
                                              "Use Command Prefix",
                                              "Command Prefix",
                                              "Use List Prefix",
                                              "List Prefix",
                                              "Limit Message Size",
                                              "Max Message Size",
                                              "Run Mode",
                                              "Logging",
                                              "News Letter Mode",
                                              "Batch Size",
                                              "Daily Limit",
                                              "Pipelining",
                                              "Confirm Requests",
                                              "List Headers",
                                              "Moderate By Mail",
                                              "Moderator Address",
                                              "Hold Days",
                                              "List Welcome",
                                              "Digest Welcome",
                                              "Digest Header",
                                              "Digest Footer",
                                              "Digest Number",
                                              "Auto Dialup",
                                              "RAS Username",
                                              "RAS Password",
                                              "RAS Domain",
                                              "Ras Network"}));
}

TEST_F(SheetTest, SetupPageCarriesRealNameAndStoresThePasswordEncoded) {
    Set(kSetupSection, "Real Name", "Jane Q. Operator");
    Set(kSetupSection, "Password", EncodePassword("old"));
    for (int round = 0; round < 2; ++round) {
        auto sheet = OpenSheet();
        ui::CLRWPropertyPage& setup = sheet->Page(kSetup);
        EXPECT_EQ(Control<QLineEdit>(setup, "password")->echoMode(), QLineEdit::Password);
        EXPECT_EQ(Shown(setup, "password"), round == 0 ? "old" : "s3cret");
        EXPECT_FALSE(Control<QLineEdit>(setup, "realName")->isVisibleTo(&setup));
        Type(setup, "password", "s3cret");
        Type(setup, "popServer", "pop.example.com");
        sheet->accept();
    }
    EXPECT_EQ(Key(kSetupSection, "Real Name"), "Jane Q. Operator");
    EXPECT_EQ(Key(kSetupSection, "Password"), EncodePassword("s3cret"));
    EXPECT_EQ(Key(kSetupSection, "POP Server"), "pop.example.com");
    // Only the Setup page was looked at.
    EXPECT_EQ(Key(kOptionsSection, "Logging"), "<absent>");

    CSettings loaded;
    LoadSettings(folder.Ini(), loaded);
    EXPECT_EQ(loaded.password, "s3cret");
}

TEST_F(SheetTest, CancelStoresNothing) {
    auto sheet = OpenSheet();
    Type(sheet->Page(kSetup), "emailAddress", "list@example.com");
    ASSERT_TRUE(sheet->SelectPage(kPreferences));
    Type(sheet->Page(kPreferences), "checkInterval", "15");
    sheet->reject();
    EXPECT_FALSE(std::filesystem::exists(folder.Ini()));
    EXPECT_TRUE(operatorUi.EventsStartingWith("timer-").empty());
}

struct CValidationCase {
    const char* name;
    int page;
    const char* field;
    const char* typed;
    const char* message;
};

class SheetValidationTest : public CSettingsFixture, public ::testing::WithParamInterface<CValidationCase> {};

TEST_P(SheetValidationTest, AFailingFieldKeepsItsPageAndTheSheetOpen) {
    const CValidationCase& c = GetParam();
    Set(kOptionsSection, "Limit Message Size", "1");  // the size edit takes input
    auto sheet = OpenSheet();
    ASSERT_TRUE(sheet->SelectPage(c.page));
    ui::CLRWPropertyPage& page = sheet->Page(c.page);
    Type(page, c.field, c.typed);

    int other = c.page == kSetup ? kPreferences : kSetup;
    EXPECT_FALSE(sheet->SelectPage(other));
    EXPECT_EQ(sheet->CurrentPage(), c.page);
    EXPECT_EQ(page.focusWidget(), Control<QLineEdit>(page, c.field));

    sheet->accept();
    EXPECT_NE(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{c.message, c.message}));
    EXPECT_EQ(Key(kSetupSection, "Time Out"), "<absent>");
}

INSTANTIATE_TEST_SUITE_P(
    Fields, SheetValidationTest,
    ::testing::Values(
        CValidationCase{"TimeOutBelowRange", kSetup, "timeOut", "5",
                        "Please enter an integer between 10 and 700."},
        CValidationCase{"TimeOutNegative", kSetup, "timeOut", "-20", "Please enter a positive integer."},
        CValidationCase{"TimeOutText", kSetup, "timeOut", "thirty", "Please enter a positive integer."},
        CValidationCase{"IntervalText", kPreferences, "checkInterval", "", "Please enter an integer."},
        CValidationCase{"IntervalAboveRange", kPreferences, "checkInterval", "10001",
                        "Please enter an integer between 0 and 10000."},
        CValidationCase{"SizeAboveRange", kPreferences, "maxMessageSize", "32769",
                        "Please enter an integer between 0 and 32768."},
        CValidationCase{"BatchSizeZero", kPreferences, "batchSize", "0",
                        "Please enter an integer between 1 and 1000."},
        CValidationCase{"BatchSizeAboveRange", kPreferences, "batchSize", "1001",
                        "Please enter an integer between 1 and 1000."},
        CValidationCase{"DailyLimitText", kPreferences, "dailyLimit", "many", "Please enter an integer."},
        CValidationCase{"ModeratorNotAnAddress", kPreferences, "moderatorAddress", "mod@example.org Ann",
                        "Please enter one or more email addresses (name@example.org), separated by blanks."},
        CValidationCase{"ModeratorWithName", kPreferences, "moderatorAddress", "Ann <ann@example.org>",
                        "Please enter one or more email addresses (name@example.org), separated by blanks."},
        CValidationCase{"HoldDaysNegative", kPreferences, "holdDays", "-1",
                        "Please enter a positive integer."},
        CValidationCase{"DigestNumberText", kDigest, "digestNumber", "1x", "Please enter an integer."},
        CValidationCase{"DigestNumberAboveRange", kDigest, "digestNumber", "32769",
                        "Please enter an integer between 0 and 32768."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SheetTest, AFixedFieldLetsTheOperatorMoveOn) {
    auto sheet = OpenSheet();
    Type(sheet->Page(kSetup), "timeOut", "5");
    EXPECT_FALSE(sheet->SelectPage(kList));
    Type(sheet->Page(kSetup), "timeOut", "700");
    EXPECT_TRUE(sheet->SelectPage(kList));
    sheet->accept();
    EXPECT_EQ(Key(kSetupSection, "Time Out"), "700");
}

TEST_F(SheetTest, EachBoxEnablesItsEditAndADisabledEditKeepsItsText) {
    Set(kOptionsSection, "Use Command Prefix", "1");
    Set(kOptionsSection, "Command Prefix", "[L]");
    auto sheet = OpenSheet();
    ASSERT_TRUE(sheet->SelectPage(kPreferences));
    ui::CLRWPropertyPage& page = sheet->Page(kPreferences);
    struct Pair {
        const char* box;
        const char* edit;
        bool openedEnabled;
    };
    for (const Pair& pair :
         {Pair{"useCommandPrefix", "commandPrefix", true}, Pair{"useListPrefix", "listPrefix", false},
          Pair{"limitMessageSize", "maxMessageSize", false}}) {
        SCOPED_TRACE(pair.box);
        auto* box = Control<QCheckBox>(page, pair.box);
        auto* edit = Control<QLineEdit>(page, pair.edit);
        EXPECT_EQ(edit->isEnabled(), pair.openedEnabled);
        box->click();
        EXPECT_EQ(edit->isEnabled(), !pair.openedEnabled);
        box->click();
        EXPECT_EQ(edit->isEnabled(), pair.openedEnabled);
    }
    Control<QCheckBox>(page, "useCommandPrefix")->click();
    EXPECT_EQ(Shown(page, "commandPrefix"), "[L]");
    sheet->accept();
    EXPECT_EQ(Key(kOptionsSection, "Use Command Prefix"), "0");
    EXPECT_EQ(Key(kOptionsSection, "Command Prefix"), "[L]");
}

TEST_F(SheetTest, AChangedIntervalRestartsTheTimerAtOnceAndAnUnchangedOneLeavesIt) {
    Set(kOptionsSection, "Check Interval", "10");
    auto unchanged = OpenSheet();
    ASSERT_TRUE(unchanged->SelectPage(kPreferences));
    unchanged->accept();
    EXPECT_TRUE(operatorUi.EventsStartingWith("timer-").empty());

    auto changed = OpenSheet();
    ASSERT_TRUE(changed->SelectPage(kPreferences));
    Type(changed->Page(kPreferences), "checkInterval", "5");
    changed->accept();
    EXPECT_EQ(operatorUi.EventsStartingWith("timer-"), std::vector<std::string>{"timer-start|300000"});
    EXPECT_EQ(Key(kOptionsSection, "Check Interval"), "5");

    auto stopped = OpenSheet();
    ASSERT_TRUE(stopped->SelectPage(kPreferences));
    Type(stopped->Page(kPreferences), "checkInterval", "0");
    stopped->accept();
    EXPECT_EQ(operatorUi.EventsStartingWith("timer-").back(), "timer-stop");
}

TEST_F(SheetTest, ASmallSizeLimitBringsTheCautionAndIsStoredAsEntered) {
    auto sheet = OpenSheet();
    ASSERT_TRUE(sheet->SelectPage(kPreferences));
    ui::CLRWPropertyPage& page = sheet->Page(kPreferences);
    Control<QCheckBox>(page, "limitMessageSize")->click();
    Type(page, "maxMessageSize", "800");
    Control<QRadioButton>(page, "runModeDigestOnly")->click();
    sheet->accept();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{ui::CLRWPropertyPage2::kSizeCaution});
    EXPECT_EQ(Key(kOptionsSection, "Limit Message Size"), "1");
    EXPECT_EQ(Key(kOptionsSection, "Max Message Size"), "800");
    EXPECT_EQ(Key(kOptionsSection, "Run Mode"), "2");
}

TEST_F(SheetTest, F1OnTheSetupAndPreferencesPagesOpensTheHelp) {
    for (int index : {kSetup, kPreferences}) {
        auto sheet = OpenSheet();
        sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
        ASSERT_TRUE(sheet->SelectPage(index));
        QWidget* field = sheet->Page(index).findChild<QLineEdit*>();
        field->setFocus();
        QTest::keyClick(field, Qt::Key_F1);
        auto* help = sheet->findChild<ui::CHelpWindow*>();
        ASSERT_NE(help, nullptr) << index;
        EXPECT_TRUE(help->isVisible());
    }
}

}  // namespace
}  // namespace lorrow::test
