// The Dialup Networking page.
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "core/Settings.h"
#include "dialup/QKDial.h"
#include "tests/settings/SettingsFixture.h"
#include "ui/settings/DialupPage.h"

namespace lorrow::test {
namespace {

class DialupPageTest : public CSettingsFixture {
protected:
    using CSettingsFixture::Shown;
    ui::CLRWPropertyPage5& Open() {
        sheet = OpenSheet();
        EXPECT_TRUE(sheet->SelectPage(4));
        return sheet->Dialup();
    }
    std::vector<std::string> Shown(ui::CLRWPropertyPage5& page) {
        std::vector<std::string> items;
        auto* list = Control<QListWidget>(page, "networks");
        for (int row = 0; row < list->count(); ++row) {
            items.push_back(list->item(row)->text().toStdString());
        }
        return items;
    }
    std::string Selected(ui::CLRWPropertyPage5& page) {
        auto* list = Control<QListWidget>(page, "networks");
        QList<QListWidgetItem*> selected = list->selectedItems();
        return selected.isEmpty() ? std::string("<none>") : selected.first()->text().toStdString();
    }

    std::unique_ptr<ui::CLRWPropertySheet> sheet;
};

TEST_F(DialupPageTest, EntriesAreSortedAndTheStoredOneIsSelectedInAnyCase) {
    PhoneBook() = ",Zeta Net,,alpha,Work ISP,";
    Set(kOptionsSection, "RAS Network", "WORK isp");
    Set(kOptionsSection, "Auto Dialup", "1");
    ui::CLRWPropertyPage5& page = Open();
    EXPECT_EQ(Shown(page), (std::vector<std::string>{"alpha", "Work ISP", "Zeta Net"}));
    EXPECT_EQ(Selected(page), "Work ISP");
    sheet->accept();
    EXPECT_EQ(Key(kOptionsSection, "Ras Network"), "Work ISP");
    CSettings loaded;
    LoadSettings(folder.Ini(), loaded);
    EXPECT_EQ(loaded.rasNetwork, "Work ISP");
}

TEST_F(DialupPageTest, TheBoxEnablesTheFourControlsWhichKeepTheirContents) {
    PhoneBook() = "Home";
    Set(kOptionsSection, "RAS Username", "joe");
    ui::CLRWPropertyPage5& page = Open();
    std::vector<QWidget*> controls = {
        Control<QListWidget>(page, "networks"), Control<QLineEdit>(page, "networkEdit"),
        Control<QLineEdit>(page, "userName"), Control<QLineEdit>(page, "password"),
        Control<QLineEdit>(page, "domain")};
    for (QWidget* control : controls) {
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    }
    Control<QCheckBox>(page, "autoDialup")->click();
    for (QWidget* control : controls) {
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    }
    Control<QCheckBox>(page, "autoDialup")->click();
    Type(page, "domain", "CORP");
    sheet->accept();
    EXPECT_EQ(Key(kOptionsSection, "Auto Dialup"), "0");
    EXPECT_EQ(Key(kOptionsSection, "RAS Username"), "joe");
    EXPECT_EQ(Key(kOptionsSection, "RAS Domain"), "CORP");
}

TEST_F(DialupPageTest, OnlyASelectedEntryIsStored) {
    PhoneBook() = "Home,Work";
    Set(kOptionsSection, "RAS Network", "Gone");
    Set(kOptionsSection, "Auto Dialup", "1");
    ui::CLRWPropertyPage5& page = Open();
    EXPECT_EQ(Selected(page), "<none>");
    Control<QListWidget>(page, "networks")->setCurrentRow(1);
    EXPECT_EQ(Shown(page, "networkEdit"), "Work");
    // Typing in the edit line picks no entry.
    auto* edit = Control<QLineEdit>(page, "networkEdit");
    edit->end(false);
    QTest::keyClick(edit, Qt::Key_S);
    sheet->accept();
    EXPECT_EQ(Key(kOptionsSection, "Ras Network"), "");
}

TEST_F(DialupPageTest, TheLibrarysOwnTextsAreEntriesLikeAnyOther) {
    PhoneBook() = "No Dailup Setups Found";
    Set(kOptionsSection, "Auto Dialup", "1");
    ui::CLRWPropertyPage5& page = Open();
    Control<QListWidget>(page, "networks")->setCurrentRow(0);
    sheet->accept();
    EXPECT_EQ(Key(kOptionsSection, "Ras Network"), "No Dailup Setups Found");

    PhoneBook() = std::string(300, 'x');  // does not fit: the library says "-1"
    EXPECT_EQ(Shown(Open()), std::vector<std::string>{"-1"});
}

// The network service is asked only when dial-up is on or the operator asks;
// a listing that brings nothing says so on the page.
TEST_F(DialupPageTest, TheServiceIsAskedOnlyWhenNeededAndAnEmptyListingShowsOnThePage) {
    struct Case {
        const char* name;
        const char* autoDialup;
        const char* phoneBook;
        std::function<void(ui::CLRWPropertyPage5&)> action;  // after opening
        int wantedAsked;
        std::vector<std::string> wantedShown;
        bool wantedLine;
        const char* wantedStored;  // "Ras Network" after OK
    };
    auto nothing = [](ui::CLRWPropertyPage5&) {};
    auto tick = [](ui::CLRWPropertyPage5& page) { Control<QCheckBox>(page, "autoDialup")->click(); };
    auto press = [](ui::CLRWPropertyPage5& page) { Control<QPushButton>(page, "listEntries")->click(); };
    const Case cases[] = {
        {"off: nothing asked, the entry kept", "0", "Home,Work", nothing, 0, {}, false, "work"},
        {"on at opening", "1", "Home,Work", nothing, 1, {"Home", "Work"}, false, "Work"},
        {"turned on", "0", "Home,Work", tick, 1, {"Home", "Work"}, false, "Work"},
        {"asked with dial-up off", "0", "Home,Work", press, 1, {"Home", "Work"}, false, "Work"},
        {"the service gives nothing", "1", "", nothing, 1, {}, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhoneBook() = c.phoneBook;
        PhoneBookAsked() = 0;
        Set(kOptionsSection, "Auto Dialup", c.autoDialup);
        Set(kOptionsSection, "RAS Network", "work");
        ui::CLRWPropertyPage5& page = Open();
        sheet->show();
        c.action(page);
        EXPECT_EQ(PhoneBookAsked(), c.wantedAsked);
        EXPECT_EQ(Shown(page), c.wantedShown);
        auto* line = Control<QLabel>(page, "listState");
        EXPECT_EQ(line->isVisible(), c.wantedLine);
        if (c.wantedLine) {
            EXPECT_EQ(line->text(), ui::CLRWPropertyPage5::kNothingListedText);
        }
        sheet->accept();
        EXPECT_EQ(Key(kOptionsSection, "Ras Network"), c.wantedStored);
    }
}

TEST_F(DialupPageTest, ThePasswordIsStoredEncodedAndShownDecodedNextTime) {
    ui::CLRWPropertyPage5& page = Open();
    EXPECT_EQ(Control<QLineEdit>(page, "password")->echoMode(), QLineEdit::Password);
    Type(page, "password", "dial-in");
    sheet->accept();
    EXPECT_EQ(Key(kOptionsSection, "RAS Password"), EncodePassword("dial-in"));
    EXPECT_EQ(CSettingsFixture::Shown(Open(), "password"), "dial-in");
}

#ifdef LORROW_TEST_WITH_QKDIAL
// The page against the dial-up library itself, on its scripted backend. The
// library picks its backend at its first use in the process; no other test
// here calls it.
TEST_F(DialupPageTest, ListsTheDialupLibrarysPhoneBook) {
    std::string script = (folder.Path() / "phonebook.txt").string();
    WriteFile(script, "entry Zeta Net\nentry alpha\nconnection Zeta Net\n");
    qputenv("QKDIAL_BACKEND", QByteArray::fromStdString("script:" + script));
    Set(kOptionsSection, "RAS Network", "zeta net");
    Set(kOptionsSection, "Auto Dialup", "1");
    ui::CLRWPropertySheet library(engine, &::GetDialupList);
    ASSERT_TRUE(library.SelectPage(4));
    EXPECT_EQ(Shown(library.Dialup()), (std::vector<std::string>{"alpha", "Zeta Net"}));
    EXPECT_EQ(Selected(library.Dialup()), "Zeta Net");
    qunsetenv("QKDIAL_BACKEND");
}
#endif

}  // namespace
}  // namespace lorrow::test
