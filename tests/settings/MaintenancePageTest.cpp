// The List and Digest Maintenance pages and their add-member dialogs.
#include <QApplication>
#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include "core/Settings.h"
#include "platform/Clock.h"
#include "platform/FaultPoints.h"
#include "platform/Files.h"
#include "processing/OutgoingQueue.h"
#include "store/BounceRecord.h"
#include "store/PendingFile.h"
#include "tests/settings/SettingsFixture.h"
#include "tests/ui/ModalHelper.h"
#include "ui/settings/AddMemberDialog.h"
#include "ui/settings/BouncesBox.h"
#include "ui/settings/DigestPage.h"
#include "ui/settings/ListPage.h"
#include "ui/settings/MemberLinesModel.h"
#include "ui/settings/PendingRequestsBox.h"

namespace lorrow::test {
namespace {

// Each test compares up to three views of the members: the engine's list, the open page's working
// copy and the sorted lines on the screen. The status, delete and add buttons change the working
// copy, and the sheet's OK carries those changes to the engine and the file. SetUp puts the
// members in memory without saving them, so a test can take the absence of the list file as proof
// that nothing was written yet.
class MaintenancePageTest : public CSettingsFixture {
protected:
    void SetUp() override {
        // Stored out of alphabetical order on purpose, so storage positions and screen rows
        // differ. The stored order is dave 0, Bob 1, carol 2, alice 3; the rows are alice 0, Bob
        // 1, carol 2, dave 3. SelectRows takes rows, while Statuses and PageStatuses are indexed
        // by storage.
        for (const char* address : {"dave@x.org", "Bob@x.org", "carol@x.org", "alice@x.org"}) {
            engine.Lists().list.members.push_back(
                CMember{address, "", kStatusActive, "Wed, Mar 05, 1997 14:03"});
        }
        // The members must be in the engine before the page is selected, or its lines would not
        // include them.
        sheet = OpenSheet();
        ASSERT_TRUE(sheet->SelectPage(2));
    }

    // The reference belongs to the current sheet and dangles once a test assigns a new one, so
    // call this afresh instead of keeping the result.
    ui::CLRWPropertyPage3& Page() { return sheet->ListMaintenance(); }

    // Reads the model row by row, so the result is in screen order. A line is address, status and
    // joined date with tabs between, and its index is the row number to give to SelectRows.
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        const ui::CMemberLinesModel& model = *Page().Lines();
        for (int row = 0; row < model.rowCount(); ++row) {
            lines.emplace_back(model.Line(row));
        }
        return lines;
    }
    // Keeps the storage order of the list and leaves out name and joined date, so a failed
    // comparison points at a member's place or status.
    static std::vector<std::string> StatusesOf(const CMembers& list) {
        std::vector<std::string> statuses;
        for (const CMember& member : list.members) {
            statuses.push_back(member.address + "=" + member.status);
        }
        return statuses;
    }
    // The engine's list, and the list as the page shows it.
    std::vector<std::string> Statuses() { return StatusesOf(engine.Lists().list); }
    // Differs from Statuses() between a button press and OK; many tests check both to show that a
    // change has not reached the engine too early.
    std::vector<std::string> PageStatuses() { return StatusesOf(Page().WorkingList()); }
    // Adds to the selection without clearing it, so rows chosen earlier stay selected unless the
    // page has dropped them. Repeated calls work after a status button or a confirmed delete
    // because the page then opens again with nothing selected.
    void SelectRows(std::initializer_list<int> rows) {
        QTreeView* view = Page().MemberView();
        for (int row : rows) {
            view->selectionModel()->select(view->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // Goes through the button itself, so a disabled button does nothing here, as it would for a
    // user.
    void Press(const char* button) { Control<QPushButton>(Page(), button)->click(); }
    // The next add-member dialog gets `typed` and OK (or Cancel).
    void AnswerAddDialog(const char* typed, bool ok = true) {
        // The hook keeps the pointer `typed`, not a copy of the text, so pass a string literal or
        // something that outlives the dialog. The cast to a reference throws if some other dialog
        // opens, which fails the test instead of answering the wrong question.
        ui::SetModalHook([this, typed, ok](QDialog& dialog) {
            auto& add = dynamic_cast<ui::CAddMemberDialog&>(dialog);
            titles.push_back(add.windowTitle().toStdString());
            add.AddressEdit()->setText(QString::fromUtf8(typed));
            // Calling accept() bypasses the OK button and its enabled state, so the dialog's own
            // check of the address decides whether it closes.
            ok ? add.accept() : add.reject();
        });
    }

    // Assigning a new sheet builds it before the old one is destroyed, so two exist for a moment.
    // Tests that need the old one gone first call reset() before opening the next.
    std::unique_ptr<ui::CLRWPropertySheet> sheet;
    // Window titles of the add-member dialogs in the order a hook answered them, which shows which
    // list a dialog was for.
    std::vector<std::string> titles;
};

// Bob between alice and carol shows that letter case is ignored: in plain byte order the capital B
// would come before the small a and put Bob first.
TEST_F(MaintenancePageTest, LinesAreSortedWithStatusAndJoinedAfterTheAddress) {
    EXPECT_EQ(Lines(), (std::vector<std::string>{"alice@x.org\tActive\tWed, Mar 05, 1997 14:03",
                                                 "Bob@x.org\tActive\tWed, Mar 05, 1997 14:03",
                                                 "carol@x.org\tActive\tWed, Mar 05, 1997 14:03",
                                                 "dave@x.org\tActive\tWed, Mar 05, 1997 14:03"}));
    EXPECT_EQ(Page().MemberView()->selectionMode(), QAbstractItemView::ExtendedSelection);
}

TEST_F(MaintenancePageTest, AStatusButtonChangesThePagesLinesAndOkAppliesThem) {
    const std::vector<std::string> before = Statuses();
    SelectRows({0, 1, 3});  // alice, Bob, dave
    Press("banned");
    // Rows 0, 1 and 3 are stored members 3, 1 and 0, so carol at index 2 is the one left Active.
    EXPECT_EQ(PageStatuses(), (std::vector<std::string>{"dave@x.org=Banned", "Bob@x.org=Banned",
                                                        "carol@x.org=Active", "alice@x.org=Banned"}));
    EXPECT_EQ(Lines()[1], "Bob@x.org\tBanned\tWed, Mar 05, 1997 14:03");
    EXPECT_TRUE(Page().SelectedRows().empty());  // the page opened again

    // Carol is still row 2, since a new status does not move a line. The earlier selection is
    // gone, so this press reaches her alone.
    SelectRows({2});
    Press("recvOnly");
    EXPECT_EQ(PageStatuses()[2], "carol@x.org=Active RO");
    EXPECT_EQ(Statuses(), before);  // the lists in use wait for OK
    EXPECT_FALSE(std::filesystem::exists(kListFileName));
    sheet->accept();
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"dave@x.org=Banned", "Bob@x.org=Banned",
                                                    "carol@x.org=Active RO", "alice@x.org=Banned"}));
    // Emptying the list in memory makes sure that what is checked next can have come from nowhere
    // but the saved file.
    engine.Lists().list.members.clear();
    ASSERT_TRUE(engine.Lists().LoadLists());
    EXPECT_EQ(Statuses()[2], "carol@x.org=Active RO");
    EXPECT_TRUE(boxes.shown.empty());
}

// Through the real buttons and the real add-member dialog: a status, a
// delete and an add on each page, then the sheet's Cancel button.
TEST_F(MaintenancePageTest, CancelOnAMemberPageRestoresTheFile) {
    // Two digest members, so that this page too has a row 0 to ban and a row 1 to delete. Sorted,
    // yan is banned and zed deleted; on the list page it is alice and Bob.
    engine.Lists().digest.members.push_back(CMember{"zed@x.org", "", kStatusActive, "j"});
    engine.Lists().digest.members.push_back(CMember{"yan@x.org", "", kStatusActive, "j"});
    ASSERT_TRUE(engine.SaveLists());
    // The exact file contents are taken after a save and before any button is pressed, as the
    // state Cancel has to leave behind.
    const std::string listFile = ReadFile(kListFileName);
    const std::string digestFile = ReadFile(kDigestFileName);
    const std::vector<CMember> list = engine.Lists().list.members;
    const std::vector<CMember> digest = engine.Lists().digest.members;
    ui::SetModalHook({});  // the dialog runs its own event loop
    sheet = OpenSheet();
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    for (int pageIndex : {2, 3}) {
        SCOPED_TRACE(pageIndex);
        ASSERT_TRUE(sheet->SelectPage(pageIndex));
        auto& page = dynamic_cast<ui::CMaintenancePage&>(sheet->Page(pageIndex));
        QTreeView* view = page.MemberView();
        // Replaces the selection, where SelectRows would add to it, so the delete can never take
        // the banned row along.
        auto select = [&](int row) {
            view->selectionModel()->select(view->model()->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        };
        select(0);
        Control<QPushButton>(page, "banned")->click();
        select(1);
        Control<QPushButton>(page, "delete")->click();
        // Must be set up before the click on the add button: that click does not return until the
        // dialog has closed, so nothing after it could fill the dialog in.
        ui::test::WhenModalOpens([](QWidget* modal) {
            auto* add = dynamic_cast<ui::CAddMemberDialog*>(modal);
            ASSERT_NE(add, nullptr);
            add->AddressEdit()->setText(QStringLiteral("Grace Hopper <grace@example.test>"));
            add->OkButton()->click();
        });
        Control<QPushButton>(page, "addNew")->click();
        const std::vector<CMember>& shown = page.WorkingList().members;
        ASSERT_FALSE(shown.empty());
        // A new member goes to the end of the working copy, wherever its line is sorted on the
        // screen. The typed text has been split into the bare address and the name.
        EXPECT_EQ(shown.back().address + "|" + shown.back().name, "grace@example.test|Grace Hopper");
        EXPECT_EQ(page.Lines()->rowCount(), static_cast<int>(shown.size()));
    }
    EXPECT_EQ(boxes.shown.size(), 2u);  // each delete asked
    QDialogButtonBox* buttons = sheet->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    buttons->button(QDialogButtonBox::Cancel)->click();
    EXPECT_FALSE(sheet->isVisible());

    // Whole records are compared here, so a changed name or joined date would show up as well as a
    // changed status.
    EXPECT_EQ(engine.Lists().list.members, list);
    EXPECT_EQ(engine.Lists().digest.members, digest);
    EXPECT_EQ(ReadFile(kListFileName), listFile);
    EXPECT_EQ(ReadFile(kDigestFileName), digestFile);
    // Nothing waits in memory for a later save either (a check's, an
    // import's).
    ASSERT_TRUE(engine.SaveLists());
    EXPECT_EQ(ReadFile(kListFileName), listFile);
    EXPECT_EQ(ReadFile(kDigestFileName), digestFile);
}

// The lists may change under an open page (a check, a confirmation): OK
// makes the page's changes on the lists as they are then.
TEST_F(MaintenancePageTest, OkAppliesThePagesChangesOnTopOfWhatChangedMeanwhile) {
    SelectRows({0});  // alice
    Press("banned");
    ASSERT_TRUE(engine.ChangeLists([&] {
        AddMember(engine.Lists().list, "new@x.org", kStatusActive);
        engine.Lists().list.members[0].status = kStatusInactive;  // dave
        return true;
    }));
    sheet->accept();
    EXPECT_EQ(Statuses(),
              (std::vector<std::string>{"dave@x.org=InActive", "Bob@x.org=Active", "carol@x.org=Active",
                                        "alice@x.org=Banned", "new@x.org=Active"}));
}

// A list save that fails keeps the sheet open, puts the lists in use back
// and keeps the page's changes, made once when OK then saves.
TEST_F(MaintenancePageTest, AListSaveThatFailsKeepsTheSheetOpenAndTheChangesOnThePage) {
    // A second carol makes a change applied twice visible: one delete must leave this InActive
    // record, while repeating it at the second OK would remove her too.
    engine.Lists().list.members.push_back(CMember{"carol@x.org", "", kStatusInactive, "later"});
    const std::vector<std::string> before = Statuses();
    sheet = OpenSheet();
    ASSERT_TRUE(sheet->SelectPage(2));
    // Which write of an OK saves QKMList.dat, from a sheet like this one.
    int listWrite = 0;
    int writes = 0;
    // Counts writes as they start and notes the count when a file is first renamed to the list's
    // name. If that rename follows the third write, listWrite is 3, the write that produced the
    // new list file.
    lorrow::testing::SetFaultHandler(
        [&](int, FaultOp op, bool after, std::string_view what) {
            writes += op == FaultOp::Write && !after ? 1 : 0;
            if (op == FaultOp::Rename && what.ends_with(kListFileName) && listWrite == 0) {
                listWrite = writes;
            }
        },
        false);
    {
        // A rehearsal: an OK without changes, to learn the order of writes. It saves the list
        // file, so the contents to compare with later are read after it.
        auto like = OpenSheet();
        ASSERT_TRUE(like->SelectPage(2));
        like->accept();
    }
    // With zero the failing write would never be reached, and the test would go on without any
    // failure to check.
    ASSERT_GT(listWrite, 0);
    const std::string listFile = ReadFile(kListFileName);

    SelectRows({2});  // the first carol
    Press("delete");
    boxes.shown.clear();
    // That write finds the disk full.
    writes = 0;
    // The failure is switched on just before the counted write and off again as soon as that write
    // ends, so the OK's other writes go through. The counter goes up at the start of a write only,
    // so the end of the same write still matches listWrite.
    lorrow::testing::SetFaultHandler(
        [&](int, FaultOp op, bool after, std::string_view) {
            if (op == FaultOp::Write && !after && ++writes == listWrite) {
                lorrow::testing::FailWritesAfter(0, ENOSPC);
            } else if (op == FaultOp::Write && after && writes == listWrite) {
                lorrow::testing::FailWritesAfter(-1, 0);
            }
        },
        false);
    sheet->accept();
    lorrow::testing::SetFaultHandler({});
    EXPECT_NE(sheet->result(), QDialog::Accepted);
    // The new contents take the file's place by the rename that follows the write, so a write that
    // fails leaves the old file whole.
    EXPECT_EQ(ReadFile(kListFileName), listFile);
    // Told once, by the save itself.
    EXPECT_TRUE(boxes.shown.empty());
    const std::vector<std::string> told = operatorUi.EventsStartingWith("box|");
    ASSERT_EQ(told.size(), 1u);
    // Only the start of the message is compared, since the rest is the system's reason, which may
    // be worded differently.
    EXPECT_EQ(told[0].rfind("box|Unable to write list file QKMList.dat: ", 0), 0u) << told[0];
    EXPECT_EQ(Statuses(), before);
    // Five members less the deleted carol: the page still holds its change while the engine is
    // back at five.
    EXPECT_EQ(PageStatuses().size(), 4u);

    boxes.shown.clear();
    sheet->accept();
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_TRUE(boxes.shown.empty());
    // One carol is gone and the InActive one remains, so the delete was made once although OK was
    // pressed twice.
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"dave@x.org=Active", "Bob@x.org=Active",
                                                    "alice@x.org=Active", "carol@x.org=InActive"}));
}

// A list file that another program damaged while the page was open takes
// none of the page's changes; the sheet says so and stays open.
TEST_F(MaintenancePageTest, ChangesForAListWhoseFileWasDamagedMeanwhileAreRefusedAtOk) {
    // Puts a good list file on disk first, so that the damage below happens to a file that had
    // been in order.
    ASSERT_TRUE(engine.SaveLists());
    const std::vector<std::string> before = Statuses();
    SelectRows({0});
    Press("banned");
    WriteFile(kListFileName, "not a list file");
    sheet->accept();
    EXPECT_NE(sheet->result(), QDialog::Accepted);
    ASSERT_FALSE(boxes.Texts().empty());
    EXPECT_EQ(boxes.Texts().back().rfind("The member changes were not saved: the list file QKMList.dat did "
                                         "not load (",
                                         0),
              0u)
        << boxes.Texts().back();
    // The damaged file is left as found, not replaced by the list in memory, so whatever it still
    // holds can be looked at.
    EXPECT_EQ(ReadFile(kListFileName), "not a list file");
    EXPECT_EQ(Statuses(), before);
    EXPECT_EQ(PageStatuses()[3], "alice@x.org=Banned");  // kept for Cancel
}

TEST_F(MaintenancePageTest, AListWhoseFileDidNotLoadIsShownReadOnly) {
    WriteFile("QKMList.dat", "not a list file");
    WriteFile("QKDList.dat", "");
    // The lists are opened again after the files are damaged, and a new sheet after that, so the
    // page is built from the failed load.
    engine.Lists().OpenLists();
    sheet = OpenSheet();
    ASSERT_TRUE(sheet->SelectPage(2));
    for (const char* button :
         {"fullAccess", "recvOnly", "postOnly", "inActive", "banned", "addNew", "delete"}) {
        EXPECT_FALSE(Control<QPushButton>(Page(), button)->isEnabled()) << button;
    }
    EXPECT_TRUE(Page().MemberView()->toolTip().startsWith("Read only: the list file did not load ("));
    // Called directly because the disabled button would swallow a click and never reach this
    // method.
    Page().AddNew();  // refused even when called
    EXPECT_TRUE(titles.empty());
    // The digest page is a list of its own: it too did not load.
    ASSERT_TRUE(sheet->SelectPage(3));
    sheet->reject();
    EXPECT_EQ(ReadFile("QKMList.dat"), "not a list file");
}

TEST_F(MaintenancePageTest, ButtonsWithoutASelectionSayNoMembersSelected) {
    for (const char* button : {"fullAccess", "recvOnly", "postOnly", "inActive", "banned", "delete"}) {
        Press(button);
    }
    // One message for each of the six presses. The add button is not among them, as it needs no
    // selection.
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>(6, "No members selected!"));
    EXPECT_EQ(Statuses().size(), 4u);
    EXPECT_EQ(Statuses()[0], "dave@x.org=Active");
}

TEST_F(MaintenancePageTest, DeleteAsksThenRemovesTheSelectedMembersAndKeepsTheOthersInOrder) {
    const std::vector<std::string> before = Statuses();
    SelectRows({1, 2});  // Bob, carol
    // Sets No for the first question only; the second press gives no answer and relies on the
    // fixture then saying Yes.
    boxes.answers = {false};
    Press("delete");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].question);
    EXPECT_EQ(boxes.shown[0].text,
              "Delete the 2 selected members from the mailing list?\nThe lists change when the settings "
              "are closed with OK.");
    EXPECT_EQ(PageStatuses(), before);  // No: nothing changed
    // A refused delete keeps the selection, so the second press acts on the same two rows.
    EXPECT_EQ(Page().SelectedRows(), (std::vector<int>{1, 2}));

    Press("delete");  // Yes
    EXPECT_EQ(PageStatuses(), (std::vector<std::string>{"dave@x.org=Active", "alice@x.org=Active"}));
    EXPECT_EQ(Lines().size(), 2u);
    EXPECT_EQ(Lines()[0].substr(0, 11), "alice@x.org");
    EXPECT_EQ(Statuses(), before);
    // With Bob and carol gone, dave has moved up from row 3 to row 1. For a single member the
    // question gives the address instead of a count.
    SelectRows({1});
    Press("delete");
    EXPECT_EQ(
        boxes.Texts().back(),
        "Delete dave@x.org from the mailing list?\nThe lists change when the settings are closed with OK.");
    EXPECT_FALSE(std::filesystem::exists(kListFileName));
    sheet->accept();
    EXPECT_EQ(Statuses(), std::vector<std::string>{"alice@x.org=Active"});
    EXPECT_TRUE(std::filesystem::exists(kListFileName));
}

TEST_F(MaintenancePageTest, EnterPressesTheFocusedButtonNotTheSheetsOk) {
    sheet->show();
    // Keyboard focus is given only in an active window, so the focus and the key press below
    // depend on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    SelectRows({1});  // Bob
    auto* banned = Control<QPushButton>(Page(), "banned");
    banned->setFocus();
    QTest::keyClick(banned, Qt::Key_Return);
    EXPECT_EQ(PageStatuses()[1], "Bob@x.org=Banned");
    EXPECT_TRUE(sheet->isVisible());
    // An OK set off by the Enter key would have stored the settings, so the missing key shows that
    // it was not pressed.
    EXPECT_EQ(Key(kOptionsSection, "List Welcome"), "<absent>");  // nothing stored
}

TEST_F(MaintenancePageTest, TabMovesFromTheMemberButtonsThroughTheFieldsRowByRow) {
    struct CCase {
        int page;
        std::vector<std::string> order;  // after the Delete button
    };
    // The digest page has the list page's seven stops, plus the digest number before the welcome
    // file and the header and footer fields with their buttons after it: 7 + 1 + 4 = 12.
    const CCase cases[] = {
        {2, {"pending", "approve", "drop", "bouncing", "reenable", "welcomeFile", "browseWelcome"}},
        {3,
         {"pending", "approve", "drop", "bouncing", "reenable", "digestNumber", "welcomeFile",
          "browseWelcome", "headerFile", "browseHeader", "footerFile", "browseFooter"}},
    };
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    for (const CCase& c : cases) {
        ASSERT_TRUE(sheet->SelectPage(c.page));
        Control<QPushButton>(sheet->Page(c.page), "delete")->setFocus();
        std::vector<std::string> reached;
        for (size_t i = 0; i < c.order.size(); ++i) {
            // The key goes to whatever has the focus now, so a widget that keeps Tab for itself
            // would show up as the same name twice.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached.push_back(QApplication::focusWidget()->objectName().toStdString());
        }
        EXPECT_EQ(reached, c.order) << "page " << c.page;
    }
}

// The rows are alice, Bob, carol, carol, dave. Each selected carol line removes the first carol
// still in the list, so two lines remove two records. If both lines stood for the same record, one
// carol would be left.
TEST_F(MaintenancePageTest, DuplicateAddressesActOnTheFirstMatchingRecordPerLine) {
    engine.Lists().list.members.push_back(CMember{"carol@x.org", "", kStatusInactive, "later"});
    sheet = OpenSheet();
    ASSERT_TRUE(sheet->SelectPage(2));
    SelectRows({2, 3});  // both carol lines
    Press("delete");
    sheet->accept();
    EXPECT_EQ(Statuses(),
              (std::vector<std::string>{"dave@x.org=Active", "Bob@x.org=Active", "alice@x.org=Active"}));
}

TEST_F(MaintenancePageTest, AddNewKeepsTheNameFollowsNewsLetterModeAndOkSaves) {
    AnswerAddDialog("erin@x.org");
    Press("addNew");
    // Set between the two adds with the sheet still open: erin gets Active and fred Active RO, so
    // the mode is read when a member is added, not when the page opens.
    Set(kOptionsSection, "News Letter Mode", "1");
    AnswerAddDialog("  Fred Jones <fred@x.org> ");
    Press("addNew");
    EXPECT_EQ(titles, std::vector<std::string>(2, "Manual Add Member to List"));
    ASSERT_EQ(Page().WorkingList().members.size(), 6u);
    EXPECT_EQ(PageStatuses()[4], "erin@x.org=Active");
    EXPECT_EQ(PageStatuses()[5], "fred@x.org=Active RO");
    EXPECT_EQ(Lines().size(), 6u);
    // Rows here are screen rows: alice, Bob, carol, dave, erin, fred, which puts erin at 4 and
    // fred at 5.
    auto tip = [this](int row) {
        return Page().Lines()->data(Page().Lines()->index(row, 0), Qt::ToolTipRole).toString().toStdString();
    };
    EXPECT_EQ(tip(5), "Fred Jones <fred@x.org>");  // the lines' last, sorted
    EXPECT_EQ(tip(4), "erin@x.org");
    EXPECT_EQ(engine.Lists().list.members.size(), 4u);
    EXPECT_FALSE(std::filesystem::exists(kListFileName));

    // An address the page holds (in any letter case) or no address: refused
    // with the reason, the dialog open with the typing; empty or Cancel:
    // nothing.
    struct CRefusal {
        const char* typed;
        std::string shown;
    };
    // Fred is so far on the page alone and not in the engine's list, so his refusal shows that the
    // check uses the working copy. The message repeats the address as typed, without the name.
    const CRefusal refusals[] = {
        {"Bob Smith <BOB@x.org>", "'BOB@x.org' is already a member of this list."},
        {"Fred@X.org", "'Fred@X.org' is already a member of this list."},
        {"erin@x",
         "'erin@x' is not one valid email address. Type the address alone, like "
         "jsmith@example.com, or with a name, like John Smith <jsmith@example.com>."},
    };
    for (const CRefusal& refusal : refusals) {
        boxes.shown.clear();
        // The hook refers to this round's refusal and must not run once the loop has moved on;
        // each round, and AnswerAddDialog after the loop, replaces it before the next dialog
        // opens.
        ui::SetModalHook([&](QDialog& dialog) {
            auto& add = dynamic_cast<ui::CAddMemberDialog&>(dialog);
            add.AddressEdit()->setText(QString::fromUtf8(refusal.typed));
            EXPECT_FALSE(add.OkButton()->isEnabled()) << refusal.typed;
            // Accepting in spite of the disabled button shows that the dialog checks the address
            // again by itself and does not rely on the button.
            add.accept();
            EXPECT_NE(add.result(), QDialog::Accepted) << refusal.typed;
            EXPECT_EQ(add.AddressEdit()->text().toStdString(), refusal.typed);
        });
        Press("addNew");
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{refusal.shown});
    }
    AnswerAddDialog("");
    Press("addNew");
    AnswerAddDialog("frank@x.org", false);
    Press("addNew");
    EXPECT_EQ(Page().WorkingList().members.size(), 6u);

    sheet->accept();
    engine.Lists().list.members.clear();
    ASSERT_TRUE(engine.Lists().LoadLists());
    ASSERT_EQ(engine.Lists().list.members.size(), 6u);
    const CMember& fred = engine.Lists().list.members[5];
    EXPECT_EQ(fred.address + "|" + fred.name + "|" + fred.status, "fred@x.org|Fred Jones|Active RO");
    EXPECT_EQ(engine.Lists().list.members[4].name, "");
}

// The real dialog, typed into: what OK would do is shown as the text
// changes, and Enter on a refused address leaves the dialog open.
TEST_F(MaintenancePageTest, TheAddDialogChecksAsYouTypeAndStaysOpenOnARefusal) {
    ui::SetModalHook({});
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    struct CStep {
        const char* typed;
        bool ok;
        std::string verdict;
    };
    const CStep steps[] = {
        {"", false, ""},
        {"Grace Hopper <grace@", false, "Not one valid email address yet."},
        {"Grace Hopper <bob@x.org>", false, "'bob@x.org' is already a member of this list."},
        {"Grace Hopper <grace@example.test>", true, "Adds grace@example.test, named Grace Hopper."},
        {"grace@example.test", true, "Adds grace@example.test."},
    };
    // A failed assertion inside the callback leaves only the callback, and a dialog that never
    // opens would not run it at all. This flag shows that every step was reached.
    bool checked = false;
    ui::test::WhenModalOpens([&](QWidget* modal) {
        auto* add = dynamic_cast<ui::CAddMemberDialog*>(modal);
        ASSERT_NE(add, nullptr);
        for (const CStep& step : steps) {
            // Emptied first, then typed key by key, so the verdict checked is the one that
            // followed the last key.
            add->AddressEdit()->clear();
            QTest::keyClicks(add->AddressEdit(), QString::fromUtf8(step.typed));
            EXPECT_EQ(add->OkButton()->isEnabled(), step.ok) << step.typed;
            EXPECT_EQ(add->Verdict()->text().toStdString(), step.verdict) << step.typed;
        }
        add->AddressEdit()->setText(QStringLiteral("Grace Hopper <bob@x.org>"));
        QTest::keyClick(add->AddressEdit(), Qt::Key_Return);
        // After the refused Enter the dialog is still the active modal window. The second Enter,
        // with a valid address, closes it, and that lets the press of the add button return.
        EXPECT_EQ(QApplication::activeModalWidget(), add);
        EXPECT_EQ(add->AddressEdit()->text(), "Grace Hopper <bob@x.org>");
        add->AddressEdit()->setText(QStringLiteral("Grace Hopper <grace@example.test>"));
        QTest::keyClick(add->AddressEdit(), Qt::Key_Return);
        checked = true;
    });
    Press("addNew");
    EXPECT_TRUE(checked);
    ASSERT_EQ(Page().WorkingList().members.size(), 5u);
    EXPECT_EQ(Page().WorkingList().members.back().name, "Grace Hopper");
}

TEST_F(MaintenancePageTest, PendingRequestsOfEachListAreShownAndCanBeApprovedOrDropped) {
    const std::string listToken(32, 'A'), digestToken(32, 'B'), dropToken(32, 'C');
    const std::time_t now = CurrentTime();
    CPendingRequests pending;
    pending.requests = {{listToken, "new@x.org", RequestAction::Subscribe, now, now},
                        {digestToken, "dig@x.org", RequestAction::SubscribeDigest, now, now},
                        {dropToken, "forged@x.org", RequestAction::Subscribe, now, now}};
    int reason = 0;
    ASSERT_TRUE(CPendingFile::Save(pending, reason));
    sheet.reset();
    // Reads the saved requests back in. The lists are read again too, and as no list file was ever
    // saved, the four members from SetUp are gone; that is why the approved member is later the
    // only one.
    engine.StartUp();
    sheet = OpenSheet();
    ASSERT_TRUE(sheet->SelectPage(2));
    QTreeWidget* view = Page().PendingBox()->View();
    ASSERT_EQ(view->topLevelItemCount(), 2);  // the digest's request is on the other page
    EXPECT_EQ(view->topLevelItem(0)->text(0), "new@x.org");
    EXPECT_EQ(view->topLevelItem(0)->text(1), "SUBSCRIBE");
    EXPECT_FALSE(view->topLevelItem(0)->text(2).isEmpty());

    Control<QPushButton>(Page(), "approve")->click();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"No requests selected!"});
    view->topLevelItem(1)->setSelected(true);
    Control<QPushButton>(Page(), "drop")->click();
    ASSERT_EQ(view->topLevelItemCount(), 1);
    view->topLevelItem(0)->setSelected(true);
    Control<QPushButton>(Page(), "approve")->click();
    EXPECT_EQ(view->topLevelItemCount(), 0);
    // Approved: a member at once, shown and saved; its welcome waits for the
    // next cycle.
    ASSERT_EQ(engine.Lists().list.members.size(), 1u);
    EXPECT_EQ(Statuses(), std::vector<std::string>{"new@x.org=Active"});
    EXPECT_EQ(Lines().size(), 1u);
    CPendingRequests saved;
    std::string error;
    // Read from the file to show that approving and dropping were stored at once, without the
    // sheet's OK; the digest's request is untouched.
    ASSERT_EQ(CPendingFile::Load(saved, error, reason), CPendingFile::LoadResult::Loaded);
    ASSERT_EQ(saved.requests.size(), 1u);
    EXPECT_EQ(saved.requests[0].token, digestToken);
    OutgoingQueue replies = DecodeQueue(ReadFile(kWaitingRepliesFile));
    // The approval queued one reply; the dropped request queued none.
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].recipient, "new@x.org");
    EXPECT_EQ(replies[0].subject, "RE: Subscribe");

    ASSERT_TRUE(sheet->SelectPage(3));
    EXPECT_EQ(sheet->DigestMaintenance().PendingBox()->View()->topLevelItemCount(), 1);
}

TEST_F(MaintenancePageTest, AChangeBringsBackTheStoredWelcomeNameAndOkStoresAndSaves) {
    EXPECT_EQ(Shown(Page(), "welcomeFile"), "LRWListWelcome.txt");
    // Typed but not stored. The status button below opens the page again, which fills the field
    // from the settings and loses this text.
    Type(Page(), "welcomeFile", "typed.txt");
    SelectRows({0});
    Press("inActive");
    EXPECT_EQ(Shown(Page(), "welcomeFile"), "LRWListWelcome.txt");

    // Typed after the last status change, so nothing refills the field before OK stores it.
    Type(Page(), "welcomeFile", "Hello.txt");
    sheet->accept();
    EXPECT_EQ(Key(kOptionsSection, "List Welcome"), "Hello.txt");
    EXPECT_TRUE(std::filesystem::exists(kListFileName));
    engine.Lists().list.members.clear();
    ASSERT_TRUE(engine.Lists().LoadLists());
    EXPECT_EQ(engine.Lists().list.members[3].status, kStatusInactive);
}

TEST_F(MaintenancePageTest, DigestBrowseStoresTheFullPathAndLeavesTheWorkingFolder) {
    ASSERT_TRUE(sheet->SelectPage(3));
    ui::CLRWPropertyPage4& digest = sheet->DigestMaintenance();
    std::filesystem::path working = std::filesystem::current_path();
    std::vector<ui::CFileChoice> asked;
    ui::SetFileChooserHook([&](const ui::CFileChoice& choice) -> std::optional<std::string> {
        asked.push_back(choice);
        std::filesystem::current_path("/");  // as a chooser that wanders off
        if (choice.title == "Select Digest Footer file") {
            return std::nullopt;
        }
        // Takes six characters from position 7, after "Select ", so the header and the welcome
        // file both become /srv/lists/Digest.txt. The footer gets no name, as when a chooser is
        // cancelled.
        return "/srv/lists/" + choice.title.substr(7, 6) + ".txt";
    });
    // Unstored typing that must outlast both the cancelled footer chooser and the two that return
    // a file: browsing fills one field and does not reload the page.
    Type(digest, "footerFile", "footer-kept.txt");
    Control<QPushButton>(digest, "browseHeader")->click();
    Control<QPushButton>(digest, "browseFooter")->click();
    Control<QPushButton>(digest, "browseWelcome")->click();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].title, "Select Digest Header file");
    EXPECT_EQ(asked[0].filterText, "All files (*)");
    EXPECT_FALSE(asked[0].save);
    EXPECT_EQ(asked[2].title, "Select Digest Welcome file");
    // The chooser hook moved to the root folder each time, so the page has put the working folder
    // back. The lists have relative file names and would otherwise be saved elsewhere.
    EXPECT_EQ(std::filesystem::current_path(), working);
    EXPECT_EQ(Shown(digest, "headerFile"), "/srv/lists/Digest.txt");
    EXPECT_EQ(Shown(digest, "footerFile"), "footer-kept.txt");

    sheet->accept();
    EXPECT_EQ(Key(kOptionsSection, "Digest Header"), "/srv/lists/Digest.txt");
    EXPECT_EQ(Key(kOptionsSection, "Digest Footer"), "footer-kept.txt");
    EXPECT_EQ(Key(kOptionsSection, "Digest Welcome"), "/srv/lists/Digest.txt");
    EXPECT_EQ(Key(kOptionsSection, "Digest Number"), "1");
    EXPECT_TRUE(std::filesystem::exists(working / kDigestFileName));
}

TEST_F(MaintenancePageTest, TheDigestPageWorksOnTheDigestList) {
    // Added with the sheet open but before the digest page is selected; the one row expected below
    // shows that the page takes its list on being selected.
    engine.Lists().digest.members.push_back(CMember{"zed@x.org", "", kStatusActive, "j"});
    ASSERT_TRUE(sheet->SelectPage(3));
    ui::CLRWPropertyPage4& digest = sheet->DigestMaintenance();
    EXPECT_EQ(digest.Lines()->rowCount(), 1);
    // SelectRows works on the list page, so the digest page's own view is used here.
    digest.MemberView()->selectionModel()->select(digest.MemberView()->model()->index(0, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Control<QPushButton>(digest, "postOnly")->click();
    EXPECT_EQ(digest.WorkingList().members[0].status, kStatusPostOnly);
    ui::SetModalHook([this](QDialog& dialog) {
        titles.push_back(dialog.windowTitle().toStdString());
        dynamic_cast<ui::CAddMemberDialog&>(dialog).AddressEdit()->setText("new@x.org");
        dialog.accept();
    });
    Control<QPushButton>(digest, "addNew")->click();
    EXPECT_EQ(titles, std::vector<std::string>{"Manual Add Member to Digest"});
    EXPECT_EQ(digest.WorkingList().members.size(), 2u);
    sheet->accept();
    EXPECT_EQ(engine.Lists().digest.members[0].status, kStatusPostOnly);
    EXPECT_EQ(engine.Lists().digest.members.size(), 2u);
    EXPECT_EQ(engine.Lists().list.members.size(), 4u);
}

TEST_F(MaintenancePageTest, BouncingMembersShowTheirScoreAndCanBeReenabled) {
    engine.Lists().list.members[2].status = kStatusPostOnly;  // carol, held back
    // The first record is of a held member: score 5, and last the status from before the hold. Day
    // numbers count from 1 January 1970, so 20792 is 2026-12-05. Dave's record has no hold and no
    // earlier status, so his last column stays empty.
    WriteFile(kBounceFileName,
              "LRWBounce 1\nM\tlist\tcarol@x.org\t5\t20788\t20792\t20792\t0\t20792\tActive\n"
              "M\tlist\tdave@x.org\t2\t20791\t20792\t0\t0\t0\t\n");
    sheet.reset();
    sheet = OpenSheet();
    ASSERT_TRUE(sheet->SelectPage(2));
    QTreeWidget* view = Page().BounceBox()->View();
    ASSERT_EQ(view->topLevelItemCount(), 2);
    EXPECT_EQ(view->topLevelItem(0)->text(0), "carol@x.org");
    EXPECT_EQ(view->topLevelItem(0)->text(1), "5");
    EXPECT_EQ(view->topLevelItem(0)->text(2), "2026-12-05");
    EXPECT_EQ(view->topLevelItem(0)->text(3), "since 2026-12-05, was Active");
    EXPECT_EQ(view->topLevelItem(1)->text(3), "");
    // Both records are marked as the list's, so the digest page has none to show.
    EXPECT_EQ(sheet->DigestMaintenance().BounceBox()->View()->topLevelItemCount(), 0);

    Control<QPushButton>(Page(), "reenable")->click();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"No members selected!"});
    view->topLevelItem(0)->setSelected(true);
    Control<QPushButton>(Page(), "reenable")->click();
    ASSERT_EQ(view->topLevelItemCount(), 1);
    EXPECT_EQ(view->topLevelItem(0)->text(0), "dave@x.org");
    // This is the engine's list, and OK was not pressed: re-enabling takes effect at once, unlike
    // the status buttons. Carol gets back the Active kept in her record in place of the post-only
    // status, and the record leaves the file.
    EXPECT_EQ(Statuses()[2], "carol@x.org=Active");
    EXPECT_EQ(ReadFile(kBounceFileName).find("carol"), std::string::npos);
}

}  // namespace
}  // namespace lorrow::test
