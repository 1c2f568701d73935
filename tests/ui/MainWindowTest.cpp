// The main window over the real engine, in a temporary working folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <deque>

#include "core/Settings.h"
#include "platform/Profile.h"
#include "platform/Socket.h"
#include "store/MemberList.h"
#include "tests/support/ScriptedPeer.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/ModalHelper.h"
#include "ui/HelpWindow.h"
#include "ui/MainWindow.h"
#include "ui/MessageBoxes.h"
#include "ui/TextViewer.h"
#include "ui/TimedMessageDlg.h"

namespace lorrow::ui {
namespace {

using lorrow::test::CTempWorkingFolder;

// Drives a real main window, built on an ini file in a temporary folder, through its fields,
// menus, keys and buttons, and checks the settings, the file, the message boxes and the log. A
// fixture builds the window before a test; tests with several cases that need a clean start
// replace it with a new one. Message boxes go to a recorder, so a test reads their texts and
// supplies answers beforehand. A derived fixture adds a POP3 peer that stays silent, so that
// timers can act on the window in the middle of a check. Port redirects, the message timeout and
// the viewer launcher are shared beyond a single window and are put back afterwards.
class MainWindowTest : public ::testing::Test {
protected:
    CTempWorkingFolder folder;
    CNoDialup dialup;
    CMessageBoxRecorder boxes;
    // Declared last and so destroyed first: the window is given the ini path and the dialup
    // object, and both must still exist while it is torn down.
    std::unique_ptr<CMainWindow> window;

    // The window is built here rather than in a constructor so that a derived fixture can write
    // the ini file first and then call this.
    void SetUp() override {
        window = std::make_unique<CMainWindow>(folder.Ini(), dialup);
        window->show();
        // Keyboard focus belongs to the active window, so the tests that look at hasFocus() depend
        // on this.
        QApplication::setActiveWindow(window.get());
    }
    // The live settings of the engine, not a copy. Writing through it bypasses the fields, so
    // RefreshFields() has to follow before they show the value. The reference ends with the
    // window, which some tests replace.
    CSettings& Settings() { return window->Engine().Context().settings; }
    // Reads the ini file itself, past anything held in memory. -99 stands for a key that is not
    // there; it differs from the counts the tests store, among them -1.
    int Stored(const char* key) { return ProfileReadInt(folder.Ini(), "Current", key, -99); }
    QLineEdit* Field(const char* name) { return window->findChild<QLineEdit*>(name); }
    // The labels of a menu's items, "-" for a separator, "Label>" for a submenu.
    static QStringList Items(QMenu* menu) {
        QStringList items;
        for (QAction* action : menu->actions()) {
            // The label keeps its '&', so a comparison with this list also pins the mnemonics.
            items << (action->isSeparator() ? "-" : action->text() + (action->menu() ? ">" : ""));
        }
        return items;
    }
    // Goes down one menu level per step, comparing labels without their '&': {"File", "Archive
    // Messages"} finds "&Archive Messages" in the File menu. Of two equal labels the later one
    // wins. An unknown step gives null, and the tests use the result at once, so a path has to
    // name existing items.
    QAction* MenuAction(const QStringList& path) {
        QList<QAction*> actions = window->MenuBar()->actions();
        QAction* found = nullptr;
        for (const QString& step : path) {
            found = nullptr;
            for (QAction* action : actions) {
                // text() returns a copy, so removing the '&' leaves the menu itself as it was.
                if (action->text().remove('&') == step) {
                    found = action;
                }
            }
            if (found == nullptr) {
                return nullptr;
            }
            // An item without a submenu leaves nothing to search, so a further step after it ends
            // in null.
            actions = found->menu() ? found->menu()->actions() : QList<QAction*>();
        }
        return found;
    }
};

TEST_F(MainWindowTest, EveryCountFieldStoresItsKeyAtEveryChange) {
    struct Case {
        const char* field;
        const char* key;
        // A pointer to member lets one loop read a different setting for each field.
        int CSettings::*count;
    };
    const Case cases[] = {
        {"digestCount", "Digest", &CSettings::digestCount},
        {"masterCount", "Master", &CSettings::masterCount},
        {"commandCount", "Command", &CSettings::commandCount},
        {"privateCount", "Private", &CSettings::privateCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        QLineEdit* field = Field(c.field);
        ASSERT_NE(field, nullptr);
        // With the old text selected, the first key replaces it; otherwise the digits would be
        // added to the count already shown.
        field->selectAll();
        // Two separate key presses, so the field passes through "1" before "17". Nothing presses
        // Enter or leaves the field, which shows that the change alone stores the count.
        QTest::keyClicks(field, "17");
        EXPECT_EQ(Settings().*c.count, 17);
        EXPECT_EQ(Stored(c.key), 17);
    }
    // The intermediate "1" is a valid count too, so typing normally must not raise a box.
    EXPECT_TRUE(boxes.shown.empty());
}

// Two kinds of bad input end differently. Text that is no integer leaves the held count of 5 and
// stores that; a private count outside the range brings a message but is still held and stored, so
// "1000001" ends up in the file as 1000001 and "-1" as -1.
TEST_F(MainWindowTest, CountFieldValidation) {
    struct Case {
        const char* name;
        const char* field;
        const char* typed;
        std::string message;
        const char* key;
        int wantedCount;  // held, and stored under the key
    };
    const Case cases[] = {
        {"digits deleted", "masterCount", "", "Please enter an integer.", "Master", 5},
        {"not a number", "commandCount", "x1", "Please enter an integer.", "Command", 5},
        {"plus sign", "masterCount", "+3", "Please enter an integer.", "Master", 5},
        {"blank after the digits", "commandCount", "3 ", "Please enter an integer.", "Command", 5},
        {"private above the range", "privateCount", "1000001",
         "Please enter an integer between 0 and 1000000.", "Private", 1000001},
        {"private below the range", "privateCount", "-1", "Please enter an integer between 0 and 1000000.",
         "Private", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A known count to fall back on: a refused text must leave 5, whatever the case before it
        // left behind.
        Settings().masterCount = Settings().commandCount = Settings().privateCount = 5;
        // Puts "5" into the fields, so that the text set below is a real change. A line edit
        // reports no change when it is given the text it already has.
        window->RefreshFields();
        boxes.shown.clear();
        QLineEdit* field = Field(c.field);
        field->setText(c.typed);
        // Asserted before back() is used, which needs at least one entry.
        ASSERT_FALSE(boxes.shown.empty());
        EXPECT_EQ(boxes.shown.back().text, c.message);
        EXPECT_EQ(boxes.shown.back().icon, MessageIcon::Exclamation);
        // After the message the cursor is back in the field at fault, ready for a correction.
        EXPECT_TRUE(field->hasFocus());
        EXPECT_EQ(Stored(c.key), c.wantedCount);
    }
}

TEST_F(MainWindowTest, ARefreshShowsTheCountsAndStoresNone) {
    Settings().masterCount = 42;
    Settings().privateCount = 9;
    // Member counts are kept in the engine's window state, not among the settings, and the same
    // refresh has to pick them up.
    window->Engine().Context().window.listMemberCount = 3;
    window->RefreshFields();
    EXPECT_EQ(Field("masterCount")->text(), "42");
    EXPECT_EQ(Field("listMembers")->text(), "3");
    EXPECT_EQ(Settings().masterCount, 42);
    // What the engine holds in memory reaches the file when the engine
    // stores it, not because a field showed it.
    EXPECT_EQ(Stored("Master"), -99);
    // Still missing from the file although 9 is held in memory and has been shown.
    EXPECT_EQ(Stored("Private"), -99);
    // A typed count is stored at once.
    Field("masterCount")->setText("43");
    EXPECT_EQ(Stored("Master"), 43);
}

TEST_F(MainWindowTest, ReconcileShowsAndStoresTheCountsOfTheFiles) {
    // Two <LRW> separators make two messages, so the recount must arrive at 2.
    lorrow::test::WriteFile("LRWMsg.dat", "\r\n<LRW>\r\none\r\n<LRW>\r\ntwo");
    // Deliberately wrong, so that the 2 expected below can only come from counting the file.
    Settings().masterCount = 7;
    window->RefreshFields();
    MenuAction({"File", "Reconcile Message Counts"})->trigger();
    EXPECT_EQ(Field("masterCount")->text(), "2");
    EXPECT_EQ(Stored("Master"), 2);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the wait cursor is gone again
}

// Clicks each button twice, first without its file and then with it. Nothing is refreshed in
// between, so the file has to be looked for at the time of the click.
TEST_F(MainWindowTest, ViewButtonsStartTheViewerOrTellWhatIsMissing) {
    struct Case {
        const char* button;
        // The spelling on disk differs in case from the message for some files, such as
        // "lrwdgst.dat" against "LRWDgst.dat": the search must ignore case.
        const char* fileOnDisk;
        std::string missing;
    };
    const Case cases[] = {
        {"viewDigest", "lrwdgst.dat", "No Digest file (LRWDgst.dat) to view."},
        {"viewMaster", "LRWMsg.dat", "No Master file (LRWMsg.dat) to view."},
        {"viewCommand", "LRWCMD.DAT", "No Command file (LRWCmd.dat) to view."},
        {"viewPrivate", "LRWPrivate.dat", "No Private file (LRWPrivate.dat) to view."},
    };
    QStringList started;
    // Takes the place of the real launcher, so no viewer program starts and the file names can be
    // compared. The former launcher is kept and put back at the end.
    ViewerLauncher previous = SetViewerLauncher([&](const QString& file) {
        started << file;
        return true;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        auto* button = window->findChild<QPushButton*>(c.button);
        ASSERT_NE(button, nullptr);
        boxes.shown.clear();
        started.clear();
        button->click();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, c.missing);
        EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Information);
        EXPECT_TRUE(started.isEmpty());

        lorrow::test::WriteFile(c.fileOnDisk, "\r\n<LRW>\r\nmessage");
        boxes.shown.clear();
        button->click();
        EXPECT_TRUE(boxes.shown.empty());
        // The launcher must receive the name as it is spelled on disk, which matters on a file
        // system that tells case apart.
        EXPECT_EQ(started, QStringList{c.fileOnDisk});
    }
    SetViewerLauncher(std::move(previous));
}

TEST_F(MainWindowTest, MenusHoldEveryCommandInOrder) {
    QList<QAction*> top = window->MenuBar()->actions();
    // Asserted because the lines below index both menus.
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(Items(top[0]->menu()),
              QStringList({"&Open List Folder...", "&Recent List Folders>", "-", "&Properties/Preferences...",
                           "-", "Re&concile Message Counts", "&Archive Messages>", "-",
                           "&Import Addresses...>", "&Export Addresses...>", "-", "&Quit"}));
    EXPECT_EQ(Items(top[1]->menu()), QStringList({"&Help", "-", "&About"}));
    EXPECT_EQ(Items(MenuAction({"File", "Archive Messages"})->menu()),
              QStringList({"List Messages", "Command Messages"}));
    EXPECT_EQ(Items(MenuAction({"File", "Import Addresses..."})->menu()), QStringList({"List", "Digest"}));
    EXPECT_EQ(Items(MenuAction({"File", "Export Addresses..."})->menu()), QStringList({"List", "Digest"}));
    // The blank at the end of "Check Mail " is part of the label.
    EXPECT_EQ(Items(window->PopupMenu()),
              QStringList({"Check Mail ", "-", "Properties", "-", "&About Lorrow..."}));
}

TEST_F(MainWindowTest, ArchiveNoticesOnly) {
    // The recorder keeps boxes in the order they were shown, so entry 0 belongs to List Messages
    // and entry 1 to Command Messages.
    MenuAction({"File", "Archive Messages", "List Messages"})->trigger();
    MenuAction({"File", "Archive Messages", "Command Messages"})->trigger();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text,
              "This version does not have archiving. To manually archive:\n"
              "1. Rename \"LRWMsg.dat\" in the list folder (with the file manager).\n"
              "2. Start Lorrow and set the 'Master Message Count' to 0.");
    EXPECT_EQ(boxes.shown[1].text,
              "This version does not have archiving. To manually archive:\n"
              "1. Rename \"LRWCmd.dat\" in the list folder (with the file manager).\n"
              "2. Start Lorrow and set the 'Command Message Count' to 0.");
    EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Information);
    EXPECT_EQ(boxes.shown[1].icon, MessageIcon::Information);
}

TEST_F(MainWindowTest, AboutBoxFromThePopupAndTheHelpMenu) {
    // The last popup item and the Help menu item have to open the same box.
    for (QAction* about : {window->PopupMenu()->actions().back(), MenuAction({"Help", "About"})}) {
        QString title, lines;
        // Has to be set up before the trigger, which does not return until the box closes. The
        // helper's timer runs inside the box's own event loop, reads the labels and closes it.
        test::WhenModalOpens([&](QWidget* box) {
            title = box->windowTitle();
            for (QLabel* label : box->findChildren<QLabel*>()) {
                lines += label->text() + "|";
            }
            box->close();
        });
        about->trigger();
        EXPECT_EQ(title, "About Lorrow");
        // The leading "|" comes from a first label that has no text.
        EXPECT_EQ(lines, "|Lorrow|Version " LORROW_VERSION "|");
    }
}

TEST_F(MainWindowTest, PopupOpensAtTheMouseOrNearTheTopLeftCorner) {
    QMenu* popup = window->PopupMenu();
    QWidget* controls = window->findChild<QPushButton*>("checkMail")->parentWidget();
    // The keyboard position is measured from the top left of the widget holding the buttons, not
    // from the window's frame, and is converted to screen coordinates because popup->pos() uses
    // those.
    QPoint corner = controls->mapToGlobal(QPoint(CMainWindow::kPopupOffset, CMainWindow::kPopupOffset));

    // Sent to a button rather than the window: the key must work wherever the focus is, and the
    // popup must open at the corner, not at that button.
    QTest::keyClick(window->findChild<QPushButton*>("viewMaster"), Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->pos(), corner);
    // Hidden between the steps, so that a popup left open cannot pass for a newly opened one.
    popup->hide();

    QPoint inside(200, 120);
    QContextMenuEvent click(QContextMenuEvent::Mouse, inside, window->mapToGlobal(inside));
    QApplication::sendEvent(window.get(), &click);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->pos(), window->mapToGlobal(inside));
    popup->hide();

    // Same kind of event, but with the keyboard as its reason: its position (300, 200) must be
    // ignored in favour of the corner.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(300, 200),
                          window->mapToGlobal(QPoint(300, 200)));
    QApplication::sendEvent(window.get(), &key);
    EXPECT_EQ(popup->pos(), corner);
    popup->hide();
}

TEST_F(MainWindowTest, F1OpensTheHelpFileAtItsContents) {
    QTest::keyClick(window->findChild<QPushButton*>("checkMail"), Qt::Key_F1);
    // The help window is looked up as a child of the main window. The key press returns while it
    // is open, so the test can go on examining it.
    auto* help = window->findChild<CHelpWindow*>();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_FALSE(CHelpWindow::HelpFile().isEmpty());
    // The address is the plain file without an anchor, so the page opens at its beginning.
    EXPECT_EQ(help->Browser()->source(), QUrl::fromLocalFile(CHelpWindow::HelpFile()));
    EXPECT_TRUE(help->Browser()->toPlainText().contains("Check Mail Now"));
}

TEST_F(MainWindowTest, OnlyQuitEndsTheWindowAndReleasesTheLists) {
    struct Case {
        const char* name;
        std::function<void()> action;
        // One flag drives three expectations: the member lists are emptied, the dialog result is
        // Accepted and the window is gone from the screen.
        bool quits;
        std::vector<std::string> boxes;
        // Handed to the recorder as the replies to the questions it is asked; true stands for Yes.
        std::deque<bool> answers = {};
    };
    // Builds an action that sets the focus and presses a key. It captures the fixture, not the
    // window, because the loop replaces the window before the action runs.
    auto key = [this](const char* field, Qt::Key k) {
        return [this, field, k] {
            Field(field)->setFocus();
            QTest::keyClick(Field(field), k);
        };
    };
    const Case cases[] = {
        {"Escape", key("masterCount", Qt::Key_Escape), false, {}},
        {"Enter in a field", key("masterCount", Qt::Key_Return), false, {}},
        {"Enter with a count that is no number",
         [this] {
             // The bad text raises its one message here. Enter in the other field must not bring a
             // second, since exactly one box is expected.
             Field("commandCount")->setText("x");
             Field("masterCount")->setFocus();
             QTest::keyClick(Field("masterCount"), Qt::Key_Return);
         },
         false,
         {"Please enter an integer."}},
        {"Enter on a button",
         [this] {
             auto* button = window->findChild<QPushButton*>("viewMaster");
             button->setFocus();
             QTest::keyClick(button, Qt::Key_Return);
         },
         false,
         {"No Master file (LRWMsg.dat) to view."}},
        {"File > Quit",
         [this] {
             MenuAction({"File", "Quit"})->trigger();
         },
         true,
         {}},
        {"Ctrl+Q", [this] { QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier); }, true, {}},
        {"close box, no tray, Yes", [this] { window->close(); }, true, {CMainWindow::kQuitQuestion}, {true}},
        {"close box, no tray, No", [this] { window->close(); }, false, {CMainWindow::kQuitQuestion}, {false}},
        {"close box with a tray",
         [this] {
             // Stands in for a tray that accepts the window. The close then asks nothing and hides
             // the window, but the lists stay loaded and the result stays Rejected.
             window->hideToTray = [] { return true; };
             window->close();
         },
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, because a quit leaves behind empty lists and an Accepted
        // result that would spoil the next one.
        window = std::make_unique<CMainWindow>(folder.Ini(), dialup);
        window->show();
        QApplication::setActiveWindow(window.get());
        // Keys and shortcuts such as Ctrl+Q go to the active window, and activation may arrive
        // only after some events have run.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // One member serves as a marker: the list becomes empty only if the window released it.
        window->Engine().Lists().list.members.push_back({"ann@example.org", "", "Active", ""});
        boxes.shown.clear();
        boxes.answers = c.answers;
        bool hidden = false;
        c.action();
        hidden = !window->isVisible();
        EXPECT_EQ(window->Engine().Lists().list.members.empty(), c.quits);
        EXPECT_EQ(window->result(), c.quits ? QDialog::Accepted : QDialog::Rejected);
        // With a tray the window is hidden without having quit, the one case where the two differ.
        // The name becomes a std::string so that text is compared and not pointers.
        EXPECT_EQ(hidden, c.quits || c.name == std::string("close box with a tray"));
        EXPECT_EQ(boxes.Texts(), c.boxes);
    }
}

// Looks for the F5 and F1 shortcuts and the mnemonics without pressing a key.
TEST_F(MainWindowTest, F5ChecksMailNowAndTheMenusAndButtonsCarryMnemonics) {
    QStringList keys;
    for (QShortcut* shortcut : window->findChildren<QShortcut*>()) {
        keys << shortcut->key().toString();
    }
    EXPECT_TRUE(keys.contains("F5")) << keys.join(" ").toStdString();
    EXPECT_TRUE(keys.contains("F1"));
    for (QAction* top : window->MenuBar()->actions()) {
        EXPECT_TRUE(top->text().contains('&')) << top->text().toStdString();
        for (QAction* item : top->menu()->actions()) {
            // Only the items directly in the top menus are checked; submenu entries such as "List
            // Messages" have no '&'.
            EXPECT_TRUE(item->isSeparator() || item->text().contains('&')) << item->text().toStdString();
        }
    }
    EXPECT_EQ(window->findChild<QPushButton*>("checkMail")->text(), "&Check Mail Now");
}

TEST_F(MainWindowTest, NoCommandOrCloseWhileTheInputAreaIsHeld) {
    // The same hold that a progress window puts on its owner: while it lasts, a close request is
    // refused and Shift+F10 opens no popup.
    window->OperatorUi().SetMainWindowEnabled(false);
    window->close();
    EXPECT_TRUE(window->isVisible());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    QTest::keyClick(window.get(), Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_FALSE(window->PopupMenu()->isVisible());
    window->OperatorUi().SetMainWindowEnabled(true);
}

TEST_F(MainWindowTest, PropertiesRecountsTheMembersHoweverTheSheetCloses) {
    // Two list members but an expected count of 1: the banned one is not counted. The digest's
    // "Active RO" member is.
    window->Engine().Lists().list.members.push_back({"ann@example.org", "", "Active", ""});
    window->Engine().Lists().list.members.push_back({"bob@example.org", "", "Banned", ""});
    window->Engine().Lists().digest.members.push_back({"cy@example.org", "", "Active RO", ""});
    // Closes the sheet without pressing a button, so the recount cannot depend on the changes
    // being accepted.
    test::WhenModalOpens([](QWidget* sheet) { sheet->close(); });
    MenuAction({"File", "Properties/Preferences..."})->trigger();
    EXPECT_EQ(Field("listMembers")->text(), "1");
    EXPECT_EQ(Field("digestMembers")->text(), "1");
}

}  // namespace
}  // namespace lorrow::ui

namespace lorrow::ui {
namespace {

// A check-mail cycle kept waiting by a silent POP3 server, with the main
// window minimised (no progress window: the window still takes commands).
class MainWindowDuringACheckTest : public MainWindowTest {
protected:
    lorrow::test::CScriptedPeer pop3;
    int previousTimeout = 0;

    // The order matters: the ini entries come first because the window is built on them, and the
    // peer is started and port 110 redirected before any check can connect.
    void SetUp() override {
        for (const char* key : {"POP Server", "SMTP Server"}) {
            ProfileWriteString(folder.Ini(), "Setup", key, "127.0.0.1");
        }
        ProfileWriteString(folder.Ini(), "Setup", "User ID", "list");
        ProfileWriteString(folder.Ini(), "Setup", "Password", EncodePassword("secret"));
        ProfileWriteString(folder.Ini(), "Setup", "Time Out", "30");
        // The tests of this fixture read the outcome from the log file, so logging has to be on.
        ProfileWriteInt(folder.Ini(), "Options", "Logging", 1);
        // The peer says nothing and then hangs up: the check is left waiting while a timer set to
        // 50 ms fires, and still comes to an end.
        pop3.Silence(400).Close();
        pop3.Start();
        lorrow::testing::RedirectPort(110, pop3.Port());
        // Self-closing boxes give up quickly, as nobody is there to press OK.
        previousTimeout = CTimedMessageDlg::SetTimeoutForTests(20);
        MainWindowTest::SetUp();
        window->StartUp();
        window->Engine().Lists().list.members.push_back({"ann@example.org", "", "Active", ""});
        window->showMinimized();
    }
    // The timeout and the redirects outlive the fixture, so leaving them set would change the
    // tests that follow.
    void TearDown() override {
        CTimedMessageDlg::SetTimeoutForTests(previousTimeout);
        lorrow::testing::ClearPortRedirects();
    }
    // Counts occurrences, not lines: a line holding the text twice counts as two. The comparison
    // respects case.
    int LogLines(const std::string& text) {
        std::string log = lorrow::test::ReadFile((folder.Path() / "QKLog.txt").string());
        int count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
            ++count;
        }
        return count;
    }
};

TEST_F(MainWindowDuringACheckTest, TicksAndPopupChecksAreRefusedAndACloseWaitsForTheEnd) {
    CQtOperatorUi& ui = window->OperatorUi();
    int ticks = 0;
    // The window's own handler is kept and called from the wrapper, so the real tick still runs.
    std::function<void()> tick = ui.onCheckTimer;
    ui.onCheckTimer = [&] {
        // Stopped before anything else, so that exactly one tick is counted however long the check
        // lasts.
        ui.StopCheckTimer();
        ++ticks;
        tick();
    };
    bool visibleAfterClose = false;
    size_t membersAfterClose = 0;
    QString statusAfterClose;
    // CheckMail() does not return until the cycle is over, so only a timer can act in the middle
    // of it. The values are sampled here because they may have changed by the time it returns.
    QTimer::singleShot(50, [&] {
        window->PopupMenu()->actions().front()->trigger();  // "Check Mail "
        window->close();
        visibleAfterClose = window->isVisible();
        membersAfterClose = window->Engine().Lists().list.members.size();
        statusAfterClose = window->StatusLine()->text();
    });
    // No events run between this and CheckMail(), so the tick falls due inside the check.
    ASSERT_TRUE(ui.StartCheckTimer(1));
    window->CheckMail();
    EXPECT_FALSE(window->Engine().CheckMailRunning());

    EXPECT_EQ(ticks, 1);
    // One refusal for the timer's tick and one for the popup's Check Mail.
    EXPECT_EQ(LogLines("Checkmail already running!"), 2);
    EXPECT_FALSE(Field("nextCheck")->text().isEmpty());  // the tick still showed the next time
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_EQ(membersAfterClose, 1u);
    EXPECT_EQ(statusAfterClose, CMainWindow::kQuitAfterCheckText);
    EXPECT_TRUE(pop3.WaitDone(5000));

    // The close happens once the cycle is over.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000));
    // The member still there right after the close request is released once the window has really
    // closed.
    EXPECT_TRUE(window->Engine().Lists().list.members.empty());
}

// Minimised, the window is not disabled during a check, so its digest
// button can be pressed from inside the check's wait: the digest is refused
// and never touches the check's connection. (Before, the digest connected on
// that connection and freed the socket the check was waiting in, which
// AddressSanitizer reports as a heap-use-after-free in the socket's wait.)
TEST_F(MainWindowDuringACheckTest, TheDigestButtonDuringACheckIsRefused) {
    const std::string digest = (folder.Path() / "LRWDgst.dat").string();
    const std::string item =
        "\r\n<LRW>\r\nDate: x\r\nTo: y\r\nFrom: a@example.org\r\nSubject:  Item\r\n\r\n\r\nBody\r\n";
    lorrow::test::WriteFile(digest, item);
    Field("digestCount")->setText("1");  // typed: stored and read back
    // With a message in the file and a member to receive it, the digest has something to send, so
    // a refusal can only be due to the running check.
    window->Engine().Lists().digest.members.push_back({"dee@example.org", "", "Active", ""});
    bool pressedDuringCheck = false;
    QTimer::singleShot(50, [&] {
        // Without this the test could pass although the button was pressed outside the check.
        pressedDuringCheck = window->Engine().CheckMailRunning();
        // Were the digest to ask whether to send (it must not get that far),
        // the operator would say Yes.
        test::WhenModalOpens([](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal);
                box != nullptr && box->button(QMessageBox::Yes)) {
                box->button(QMessageBox::Yes)->click();
            }
        });
        window->findChild<QPushButton*>("sendDigest")->click();
    });
    window->CheckMail();
    EXPECT_TRUE(pressedDuringCheck);
    EXPECT_EQ(LogLines("A mail check is running. Digest not started."), 1);
    // The refusal itself contains "Digest" once, so a total of 1 means that no other log entry
    // mentions it.
    EXPECT_EQ(LogLines("Digest"), 1) << "no digest was compiled or sent";
    EXPECT_TRUE(pop3.WaitDone(5000));
    // The file is unchanged to the byte: the refused digest neither emptied nor rewrote it.
    EXPECT_EQ(lorrow::test::ReadFile(digest), item);
}

}  // namespace
}  // namespace lorrow::ui

namespace lorrow::ui {
namespace {

// The status line under the counts after a check, against a scripted POP3
// server: the failure names the server and the reason by kind, and stays.
TEST_F(MainWindowTest, TheStatusLineKeepsTheLastChecksOutcome) {
    struct Case {
        const char* name;
        // An empty script means that no server is started and the connection is refused.
        std::function<void(lorrow::test::CScriptedPeer&)> script;
        bool listening;
        // Only the end of the status line, since the part after "Last check " is left unchecked.
        std::string wanted;
    };
    const Case cases[] = {
        {"refused", nullptr, false, "failed, POP3 server 127.0.0.1 refused the connection on port 110"},
        {"login refused",
         [](lorrow::test::CScriptedPeer& p) {
             // The peer's side of the login: it greets, accepts the user name and turns down the
             // password, so the check fails after connecting and the status must name the login
             // instead of the connection.
             p.Send("+OK ready\r\n")
                 .Expect("USER list\r\n")
                 .Send("+OK\r\n")
                 .Expect("PASS secret\r\n")
                 .Send("-ERR [AUTH] Authentication failed.\r\n");
         },
         true,
         "failed, POP3 server 127.0.0.1 refused the login: check the User ID and the Password (a provider "
         "may ask for an app password)"},
        {"OK", [](lorrow::test::CScriptedPeer& p) { p.AutoPop3({}); }, true, "OK, 0 posts, 0 commands"},
    };
    // The fixture's window already exists by now, so these entries are meant for the windows built
    // in the loop.
    ProfileWriteString(folder.Ini(), "Setup", "POP Server", "127.0.0.1");
    ProfileWriteString(folder.Ini(), "Setup", "SMTP Server", "127.0.0.1");
    ProfileWriteString(folder.Ini(), "Setup", "User ID", "list");
    ProfileWriteString(folder.Ini(), "Setup", "Password", EncodePassword("secret"));
    int previous = CTimedMessageDlg::SetTimeoutForTests(20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lorrow::test::CScriptedPeer pop3;
        if (c.script) {
            c.script(pop3);
            pop3.Start();
            lorrow::testing::RedirectPort(110, pop3.Port());
        } else {
            // A port nothing listens on.
            lorrow::testing::RedirectPort(110, 1);
        }
        // A new window for each case, so the status line cannot still hold the previous outcome.
        window = std::make_unique<CMainWindow>(folder.Ini(), dialup);
        window->StartUp();
        window->CheckMail();
        QString shown = window->StatusLine()->text();
        EXPECT_TRUE(shown.startsWith("Last check ")) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QString::fromStdString(c.wanted))) << shown.toStdString();
        // Cleared within the loop, because the redirect points to a peer that ends with this pass.
        lorrow::testing::ClearPortRedirects();
    }
    CTimedMessageDlg::SetTimeoutForTests(previous);
}

}  // namespace
}  // namespace lorrow::ui
