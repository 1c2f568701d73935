// The sheet, the Setup page and the Preferences page.
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QTest>

#include "core/Settings.h"
#include "platform/Files.h"
#include "tests/settings/SettingsFixture.h"
#include "ui/HelpWindow.h"
#include "ui/settings/PreferencesPage.h"
#include "ui/settings/SetupPage.h"

namespace lorrow::test {
namespace {

using SheetTest = CSettingsFixture;

// Opens the settings sheet, moves between its pages by these indexes, drives the controls by
// object name and closes it with accept or reject. What follows is compared with Lorrow.ini, the
// settings loaded from it, the recorded boxes and the timer events of the operator interface. The
// sheet opens on the Setup page, and OK writes the pages that have been shown, so tests select
// another page before they expect its keys. Leaving a page and pressing OK both check its fields,
// and a failing field stops either one. The values must follow the sheet's own page order.
enum Pages { kSetup, kPreferences, kList, kDigest, kDialup };

// What a control shows, as the key's stored text: a box 1 or 0, a choice its
// index, an edit its text.
std::string ShownValue(QWidget& page, const char* name) {
    QWidget* control = page.findChild<QWidget*>(QString::fromLatin1(name));
    // This does not end the function. A missing control runs on through the casts, which give null
    // for null, and comes back as "<no control>" instead of crashing.
    EXPECT_NE(control, nullptr) << name;
    if (auto* box = qobject_cast<QCheckBox*>(control)) {
        return box->isChecked() ? "1" : "0";
    }
    if (auto* choice = qobject_cast<QComboBox*>(control)) {
        return std::to_string(choice->currentIndex());
    }
    auto* edit = qobject_cast<QLineEdit*>(control);
    return edit != nullptr ? edit->text().toStdString() : "<no control>";
}

std::string EngineValue(const CSettings& settings, const CSettingKey& key) {
    // A key refers either to a text member or to a number member of CSettings, and a null text
    // pointer selects the number. Numbers become decimal text, so that a port of 0 equals the "0"
    // shown in its edit.
    return key.text != nullptr ? settings.*key.text : std::to_string(settings.*key.number);
}

// Every key a page shows, with its control. In a Lorrow.ini that lacks them
// the page shows what the engine follows, and OK saves that.
TEST_F(SheetTest, EveryPageShowsAndSavesTheEngineDefaultOfAMissingKey) {
    // The page is part of each case because control names repeat: welcomeFile is on the List and
    // Digest pages, and password is on the Setup and Dialup pages. The run mode is shown by radio
    // buttons, which ShownValue cannot read, so it is checked separately below.
    const struct {
        int page;
        const char* control;
        const char* key;
    } kCases[] = {
        {kSetup, "emailAddress", "Email Address"},
        {kSetup, "popServer", "POP Server"},
        {kSetup, "smtpServer", "SMTP Server"},
        {kSetup, "userId", "User ID"},
        {kSetup, "password", "Password"},
        {kSetup, "listName", "List Name"},
        {kSetup, "digestName", "Digest Name"},
        {kSetup, "timeOut", "Time Out"},
        {kSetup, "realName", "Real Name"},
        {kSetup, "popPort", "POP Port"},
        {kSetup, "smtpPort", "SMTP Port"},
        {kSetup, "popSecurity", "POP Security"},
        {kSetup, "smtpSecurity", "SMTP Security"},
        {kSetup, "smtpLogin", "SMTP Login"},
        {kSetup, "smtpUserId", "SMTP User ID"},
        {kSetup, "smtpPassword", "SMTP Password"},
        {kPreferences, "moderatedList", "Moderated List"},
        {kPreferences, "checkmailOnStart", "CheckmailOnStart"},
        {kPreferences, "ignoreWho", "Ignore Who"},
        {kPreferences, "checkInterval", "Check Interval"},
        {kPreferences, "postMemberMessageOnly", "Post Member Message Only"},
        {kPreferences, "logging", "Logging"},
        {kPreferences, "useCommandPrefix", "Use Command Prefix"},
        {kPreferences, "commandPrefix", "Command Prefix"},
        {kPreferences, "useListPrefix", "Use List Prefix"},
        {kPreferences, "listPrefix", "List Prefix"},
        {kPreferences, "limitMessageSize", "Limit Message Size"},
        {kPreferences, "maxMessageSize", "Max Message Size"},
        {kPreferences, "newsLetterMode", "News Letter Mode"},
        {kPreferences, "batchSize", "Batch Size"},
        {kPreferences, "dailyLimit", "Daily Limit"},
        {kPreferences, "pipelining", "Pipelining"},
        {kPreferences, "confirmRequests", "Confirm Requests"},
        {kPreferences, "listHeaders", "List Headers"},
        {kPreferences, "notifyFailedCheck", "Notify Failed Check"},
        {kPreferences, "notifyPostsWaiting", "Notify Posts Waiting"},
        {kPreferences, "notifyDailyLimit", "Notify Daily Limit"},
        {kList, "welcomeFile", "List Welcome"},
        {kDigest, "digestNumber", "Digest Number"},
        {kDigest, "welcomeFile", "Digest Welcome"},
        {kDigest, "headerFile", "Digest Header"},
        {kDigest, "footerFile", "Digest Footer"},
        {kDialup, "autoDialup", "Auto Dialup"},
        {kDialup, "userName", "RAS Username"},
        {kDialup, "password", "RAS Password"},
        {kDialup, "domain", "RAS Domain"},
    };
    // A file that exists but holds none of the page keys.
    Set(kCurrentSection, "Master", "0");
    // The expected values come from the engine's own loading of the same file, before the sheet is
    // opened. A changed default therefore needs no change here, as long as page and engine still
    // agree.
    CSettings engineUses;
    LoadSettings(folder.Ini(), engineUses);

    auto sheet = OpenSheet();
    // Selecting every page first makes OK write them all. It also shows that the defaults pass the
    // pages' own checks, since a page with a failing field could not be left.
    for (const auto& c : kCases) {
        ASSERT_TRUE(sheet->SelectPage(c.page)) << c.key;
    }
    for (const auto& c : kCases) {
        const CSettingKey& key = SettingKey(c.key);
        // Confirms that the lookup returned the key asked for before its member pointers are used;
        // otherwise a misspelled name in the table could compare some other setting.
        ASSERT_EQ(key.name, std::string_view(c.key));
        QWidget& page = sheet->Page(c.page);
        EXPECT_EQ(ShownValue(page, c.control), EngineValue(engineUses, key)) << c.key;
    }
    // The default run mode has no row in the table above.
    EXPECT_TRUE(Control<QRadioButton>(sheet->Page(kPreferences), "runModeNormal")->isChecked());

    sheet->accept();
    ASSERT_EQ(sheet->result(), QDialog::Accepted);
    CSettings saved;
    LoadSettings(folder.Ini(), saved);
    for (const auto& c : kCases) {
        const CSettingKey& key = SettingKey(c.key);
        // Saving the defaults must not change what the engine follows: each key, now present in
        // the file, has to load as it did while it was missing.
        EXPECT_EQ(EngineValue(saved, key), EngineValue(engineUses, key)) << c.key;
    }
    EXPECT_TRUE(boxes.shown.empty());
}

// A folder with no Lorrow.ini starts with the safe values written.
TEST_F(SheetTest, ANewFolderStartsWithMembersOnlyPostingAndLogging) {
    // The test only means something if the file is really missing before StartUp.
    ASSERT_FALSE(ExactFileExists(folder.Ini()));
    engine.StartUp();
    // Read before a sheet is opened, so these values can only have been written by StartUp and not
    // by an OK.
    EXPECT_EQ(Key(kOptionsSection, "Post Member Message Only"), "1");
    EXPECT_EQ(Key(kOptionsSection, "Logging"), "1");
    auto sheet = OpenSheet();
    ASSERT_TRUE(sheet->SelectPage(kPreferences));
    EXPECT_TRUE(Control<QCheckBox>(sheet->Preferences(), "postMemberMessageOnly")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(sheet->Preferences(), "logging")->isChecked());

    // A file that says otherwise keeps its word.
    Set(kOptionsSection, "Logging", "0");
    // The file exists by now, so this second start must leave the 0 alone and not put the starting
    // value back.
    engine.StartUp();
    EXPECT_EQ(Key(kOptionsSection, "Logging"), "0");
}

TEST_F(SheetTest, OkWritesEveryShownPagesKeysInPageAndKeyOrder) {
    auto sheet = OpenSheet();
    // The Setup page is not in this list because the sheet opens on it; its keys are still
    // expected first in the file.
    for (int page : {kPreferences, kList, kDigest, kDialup}) {
        ASSERT_TRUE(sheet->SelectPage(page));
    }
    sheet->accept();
    ASSERT_EQ(sheet->result(), QDialog::Accepted);
    // A fresh file takes each key where it is first written: the lines show
    // the order of the writes within each section.
    std::vector<std::string> keys;
    std::string text = ReadFile(folder.Ini());
    // Reduces the file to section names and key names. A line such as "Time Out=700" gives "Time
    // Out", and cutting at the equals sign or the closing bracket also drops any carriage return.
    // Lines with neither are skipped, and a last line without a line end moves start to the end of
    // the text, which ends the loop.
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
    // Sections stand in the order they were first written to, and the keys of one section can come
    // from several pages. List Name and Digest Name are edited on the Setup page but belong to
    // [Options], so they lead that section ahead of the Preferences keys. A key added to a page
    // needs its entry here at the place where it is written.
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
                                              "Notify Failed Check",
                                              "Notify Posts Waiting",
                                              "Notify Daily Limit",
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
    // The first round opens on the stored "old" and saves "s3cret"; the second must show "s3cret"
    // again. A password encoded twice, or not decoded on loading, would show up in the second
    // round.
    for (int round = 0; round < 2; ++round) {
        auto sheet = OpenSheet();
        ui::CLRWPropertyPage& setup = sheet->Page(kSetup);
        EXPECT_EQ(Control<QLineEdit>(setup, "password")->echoMode(), QLineEdit::Password);
        EXPECT_EQ(Shown(setup, "password"), round == 0 ? "old" : "s3cret");
        // The sheet is never shown here, so isVisible would be false for every control.
        // isVisibleTo asks whether the edit itself is hidden within its page.
        EXPECT_FALSE(Control<QLineEdit>(setup, "realName")->isVisibleTo(&setup));
        Type(setup, "password", "s3cret");
        Type(setup, "popServer", "pop.example.com");
        sheet->accept();
    }
    // The operator cannot see this field, so two rounds of OK must hand the stored name back
    // unchanged.
    EXPECT_EQ(Key(kSetupSection, "Real Name"), "Jane Q. Operator");
    EXPECT_EQ(Key(kSetupSection, "Password"), EncodePassword("s3cret"));
    EXPECT_EQ(Key(kSetupSection, "POP Server"), "pop.example.com");
    // Only the Setup page was looked at.
    EXPECT_EQ(Key(kOptionsSection, "Logging"), "<absent>");

    CSettings loaded;
    LoadSettings(folder.Ini(), loaded);
    EXPECT_EQ(loaded.password, "s3cret");
}

// Changes are made on two pages, one of them the check interval, which would restart the timer on
// OK. After reject there must be neither a timer event nor a file, as the folder started without
// one.
TEST_F(SheetTest, CancelStoresNothing) {
    auto sheet = OpenSheet();
    Type(sheet->Page(kSetup), "emailAddress", "list@example.com");
    ASSERT_TRUE(sheet->SelectPage(kPreferences));
    Type(sheet->Page(kPreferences), "checkInterval", "15");
    sheet->reject();
    EXPECT_FALSE(std::filesystem::exists(folder.Ini()));
    EXPECT_TRUE(operatorUi.EventsStartingWith("timer-").empty());
}

// One wrong entry and the message it must bring. The name becomes part of the test's name, so it
// has to be unique and made of letters, digits and underscores only. The field is the object name
// of a line edit on the given page.
struct CValidationCase {
    const char* name;
    int page;
    const char* field;
    const char* typed;
    const char* message;
};

// Value-parameterized tests need a fixture that also carries the parameter interface, which
// SheetTest, a plain alias of CSettingsFixture, lacks.
class SheetValidationTest : public CSettingsFixture, public ::testing::WithParamInterface<CValidationCase> {};

TEST_P(SheetValidationTest, AFailingFieldKeepsItsPageAndTheSheetOpen) {
    const CValidationCase& c = GetParam();
    Set(kOptionsSection, "Limit Message Size", "1");  // the size edit takes input
    auto sheet = OpenSheet();
    ASSERT_TRUE(sheet->SelectPage(c.page));
    ui::CLRWPropertyPage& page = sheet->Page(c.page);
    Type(page, c.field, c.typed);

    // The target must differ from the page under test, or nothing would be left: Setup cases try
    // to go to Preferences, the others to Setup.
    int other = c.page == kSetup ? kPreferences : kSetup;
    EXPECT_FALSE(sheet->SelectPage(other));
    EXPECT_EQ(sheet->CurrentPage(), c.page);
    // focusWidget gives the child that was last given the focus, even while the window is not
    // active, so this works without showing the sheet.
    EXPECT_EQ(page.focusWidget(), Control<QLineEdit>(page, c.field));

    sheet->accept();
    EXPECT_NE(sheet->result(), QDialog::Accepted);
    // The first message comes from the attempt to change pages, the second from OK.
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{c.message, c.message}));
    // The Setup page comes first in the order of writing. Its key being absent, even when the
    // wrong field is on a later page, shows that the failing check comes before the first write.
    EXPECT_EQ(Key(kSetupSection, "Time Out"), "<absent>");
}

// The cases pin down which check answers. Text that does not read as the wanted kind of number
// gets the plain message, as with "thirty", the empty interval, or "-20" where no sign is allowed.
// A number that reads well but lies outside the limits gets the range message: 5 is below 10, and
// 32769 is one above 32768. Zero is refused for the batch size only because that range starts at
// 1.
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
    // 5 is below the lowest time-out of 10 and holds the page. 700 is the upper limit itself and
    // must pass, so the range includes its ends.
    Type(sheet->Page(kSetup), "timeOut", "5");
    EXPECT_FALSE(sheet->SelectPage(kList));
    Type(sheet->Page(kSetup), "timeOut", "700");
    EXPECT_TRUE(sheet->SelectPage(kList));
    sheet->accept();
    EXPECT_EQ(Key(kSetupSection, "Time Out"), "700");
}

TEST_F(SheetTest, EachBoxEnablesItsEditAndADisabledEditKeepsItsText) {
    // Only this box is stored as ticked, so the first pair below opens with its edit enabled and
    // the other two open with theirs disabled.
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
        // One click turns the edit's state over and the second brings it back, so each pair leaves
        // the page as it found it and the pairs do not affect one another.
        box->click();
        EXPECT_EQ(edit->isEnabled(), !pair.openedEnabled);
        box->click();
        EXPECT_EQ(edit->isEnabled(), pair.openedEnabled);
    }
    // The box is now off and its edit disabled, yet the prefix must stay in the edit and be
    // written on OK. Ticking the box again later then finds the old text.
    Control<QCheckBox>(page, "useCommandPrefix")->click();
    EXPECT_EQ(Shown(page, "commandPrefix"), "[L]");
    sheet->accept();
    EXPECT_EQ(Key(kOptionsSection, "Use Command Prefix"), "0");
    EXPECT_EQ(Key(kOptionsSection, "Command Prefix"), "[L]");
}

TEST_F(SheetTest, AChangedIntervalRestartsTheTimerAtOnceAndAnUnchangedOneLeavesIt) {
    // Three sheets are opened in turn over the same engine and file, so each starts from the
    // interval the one before has stored: 10, again 10, then 5.
    Set(kOptionsSection, "Check Interval", "10");
    auto unchanged = OpenSheet();
    ASSERT_TRUE(unchanged->SelectPage(kPreferences));
    unchanged->accept();
    EXPECT_TRUE(operatorUi.EventsStartingWith("timer-").empty());

    auto changed = OpenSheet();
    ASSERT_TRUE(changed->SelectPage(kPreferences));
    Type(changed->Page(kPreferences), "checkInterval", "5");
    changed->accept();
    // The interval is entered in minutes and the timer takes milliseconds: 5 * 60 * 1000 = 300000.
    // Comparing the whole list also shows that the timer was started just once.
    EXPECT_EQ(operatorUi.EventsStartingWith("timer-"), std::vector<std::string>{"timer-start|300000"});
    EXPECT_EQ(Key(kOptionsSection, "Check Interval"), "5");

    auto stopped = OpenSheet();
    ASSERT_TRUE(stopped->SelectPage(kPreferences));
    Type(stopped->Page(kPreferences), "checkInterval", "0");
    stopped->accept();
    // The recorded events still include the start from the sheet before, so only the last one is
    // looked at. An interval of 0 stops the timer.
    EXPECT_EQ(operatorUi.EventsStartingWith("timer-").back(), "timer-stop");
}

TEST_F(SheetTest, ASmallSizeLimitBringsTheCautionAndIsStoredAsEntered) {
    auto sheet = OpenSheet();
    ASSERT_TRUE(sheet->SelectPage(kPreferences));
    ui::CLRWPropertyPage& page = sheet->Page(kPreferences);
    // The limit is off in a fresh folder and its edit disabled; ticking the box puts the size to
    // use.
    Control<QCheckBox>(page, "limitMessageSize")->click();
    Type(page, "maxMessageSize", "800");
    Control<QRadioButton>(page, "runModeDigestOnly")->click();
    sheet->accept();
    // The caution is a notice and not a refusal: it appears once, the sheet still saves, and the
    // 800 is neither raised nor dropped.
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{ui::CLRWPropertyPage2::kSizeCaution});
    EXPECT_EQ(Key(kOptionsSection, "Limit Message Size"), "1");
    EXPECT_EQ(Key(kOptionsSection, "Max Message Size"), "800");
    // The run mode is stored as a number, and the digest-only button stands for 2.
    EXPECT_EQ(Key(kOptionsSection, "Run Mode"), "2");
}

TEST_F(SheetTest, F1OnTheSetupAndPreferencesPagesOpensTheHelp) {
    for (int index : {kSetup, kPreferences}) {
        // A new sheet for each page, because the help window is looked for among the sheet's
        // children; one left from the first page would let the second pass without F1 doing
        // anything.
        auto sheet = OpenSheet();
        sheet->show();
        // Focus and key handling depend on an active window, so the test waits for it and stops
        // here if it never comes.
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
        ASSERT_TRUE(sheet->SelectPage(index));
        QWidget* field = sheet->Page(index).findChild<QLineEdit*>();
        field->setFocus();
        // The key goes to a line edit and not to the sheet, since help has to open while the
        // operator is in a field.
        QTest::keyClick(field, Qt::Key_F1);
        auto* help = sheet->findChild<ui::CHelpWindow*>();
        ASSERT_NE(help, nullptr) << index;
        EXPECT_TRUE(help->isVisible());
    }
}

}  // namespace
}  // namespace lorrow::test

namespace lorrow::test {
namespace {

// A save that fails keeps the sheet open with the system's reason.
TEST_F(SheetTest, ASaveThatFailsKeepsTheSheetOpenWithTheReason) {
    // Creates the file while writes still work, so that the failure below meets a save into an
    // existing file.
    Set(kCurrentSection, "Master", "0");
    auto sheet = OpenSheet();
    ASSERT_TRUE(sheet->SelectPage(kPreferences));
    // The failure is switched on just before OK and off right after it. It is not tied to the
    // sheet, so left on it would also hit the second OK below.
    lorrow::testing::FailWritesAfter(0, ENOSPC);
    sheet->accept();
    lorrow::testing::FailWritesAfter(-1, 0);
    EXPECT_NE(sheet->result(), QDialog::Accepted);
    ASSERT_EQ(boxes.shown.size(), 1u);
    // The text must name both the file and the system's reason for ENOSPC. A search is used
    // because the words in front of this part are not fixed here.
    EXPECT_NE(boxes.Texts()[0].find("could not be saved in " + folder.Ini() + ": No space left on device"),
              std::string::npos)
        << boxes.Texts()[0];
    // Once the disk has room, OK saves.
    boxes.shown.clear();
    // The same sheet is accepted again without selecting or typing anything, so a failed save must
    // leave it able to save. The boxes were cleared first, so that the last check sees this
    // attempt alone.
    sheet->accept();
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
}  // namespace lorrow::test
