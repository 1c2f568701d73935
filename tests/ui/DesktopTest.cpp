// The main window on the desktop: its tray icon, its desktop notifications
// (against python3-dbusmock's notification service on a private session bus)
// and its place on the screen, over the real engine in a temporary folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include "core/Settings.h"
#include "platform/Profile.h"
#include "platform/Socket.h"
#include "store/MemberList.h"
#include "tests/support/ScriptedPeer.h"
#include "tests/support/TempFolder.h"
#include "ui/DesktopIntegration.h"
#include "ui/MainWindow.h"
#include "ui/MessageBoxes.h"
#include "ui/TimedMessageDlg.h"
#include "ui/settings/PreferencesPage.h"
#include "ui/settings/PropertySheet.h"

namespace lorrow::ui {
namespace {

using lorrow::test::CScriptedPeer;
using lorrow::test::CTempWorkingFolder;

// A complete message with CRLF line ends and the blank line that separates headers from body, as a
// POP3 server would hand it over.
constexpr const char* kPost =
    "Date: Thu, 31 Dec 2026 05:00:00 +0000\r\nFrom: ann@example.org\r\nTo: list@example.org\r\n"
    "Subject: Hello\r\n\r\nHello list.\r\n";

// A mailbox with the post, and a mail server that takes everything.
void Serve(CScriptedPeer& pop3, CScriptedPeer& smtp) {
    // The engine connects to the standard ports 110 and 25; the redirects lead it to the ports the
    // two scripted peers listen on. The peers belong to the caller and have to live until the
    // check is over.
    pop3.AutoPop3({kPost});
    pop3.Start();
    lorrow::testing::RedirectPort(110, pop3.Port());
    smtp.AutoSmtp();
    smtp.Start();
    lorrow::testing::RedirectPort(25, smtp.Port());
}

// A dial-up lister that reports no entries, for the property sheet. It ignores the size, so the
// buffer must have room for at least one character.
void NoDialupList(char* buffer, int) {
    buffer[0] = '\0';
}

// Common ground of the desktop tests: SetUp writes the settings, then each test calls Open as
// often as it needs a fresh window on the same folder. Settings and saved window places therefore
// carry over from one Open to the next within a test, while the members in memory do not.
class DesktopTest : public ::testing::Test {
protected:
    // Declared first because configFile is built from its path, and so that it is destroyed after
    // everything that works in it.
    CTempWorkingFolder folder;
    CNoDialup dialup;
    CMessageBoxRecorder boxes;
    // Window places are saved inside the temporary folder, so a test neither reads nor changes the
    // user's own configuration.
    QString configFile = QString::fromStdString((folder.Path() / "user-config" / "Lorrow.conf").string());
    std::unique_ptr<CMainWindow> window;
    // Built on *window, so it has to be destroyed before the window.
    std::unique_ptr<CDesktopIntegration> desktop;
    QStringList logged;
    int previousTimeout = 0;

    // Written before a window exists, since Open builds the engine's window on this ini. The List
    // Name appears again in the expected tooltip and notification summaries.
    void SetUp() override {
        ProfileWriteString(folder.Ini(), "Setup", "POP Server", "127.0.0.1");
        ProfileWriteString(folder.Ini(), "Setup", "SMTP Server", "127.0.0.1");
        ProfileWriteString(folder.Ini(), "Setup", "User ID", "list");
        ProfileWriteString(folder.Ini(), "Setup", "Password", EncodePassword("secret"));
        ProfileWriteString(folder.Ini(), "Setup", "Email Address", "list@example.org");
        ProfileWriteString(folder.Ini(), "Setup", "Time Out", "10");
        ProfileWriteString(folder.Ini(), "Options", "List Name", "Test List");
        // The time-out of the timed messages is a static setting that outlasts the test, so the
        // old value is kept for TearDown to put back.
        previousTimeout = CTimedMessageDlg::SetTimeoutForTests(20);
    }
    // The integration goes first because it refers to the window.
    void TearDown() override {
        desktop.reset();
        window.reset();
        CTimedMessageDlg::SetTimeoutForTests(previousTimeout);
        lorrow::testing::ClearPortRedirects();
    }

    // A new window with its desktop integration; `bus` unset: no bus at all.
    void Open(CTrayIcon::Availability tray, QDBusConnection bus = QDBusConnection(QString()),
              const QString& listFolder = {}) {
        // The assignment on the next line destroys the previous window, so the integration that
        // refers to it must be gone by then.
        desktop.reset();
        window = std::make_unique<CMainWindow>(folder.Ini(), dialup);
        desktop = std::make_unique<CDesktopIntegration>(
            *window, listFolder.isEmpty() ? QString::fromStdString(folder.Path().string()) : listFolder,
            CDesktopIntegration::COptions{tray, bus, configFile});
        // Set before StartUp, so that lines logged during start-up are collected too.
        desktop->Notifier().log = [this](const QString& line) { logged << line; };
        window->StartUp();
    }
    void AddMember(const char* address) {
        // Changes only the list in memory of the current window; after another Open the members
        // have to be added again.
        window->Engine().Lists().list.members.push_back({address, "", kStatusActive, ""});
    }
    static QStringList Items(QMenu* menu) {
        QStringList items;
        for (QAction* action : menu->actions()) {
            items << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return items;
    }
};

TEST_F(DesktopTest, TheTrayMenuChecksShowsAndQuitsAndTheIconFollowsTheChecks) {
    Open(CTrayIcon::Availability::Available);
    CTrayIcon& tray = desktop->Tray();
    EXPECT_EQ(Items(tray.Menu()), (QStringList{"&Check Mail Now", "&Show", "-", "&Quit"}));
    EXPECT_EQ(tray.CurrentState(), CTrayIcon::State::Idle);
    window->show();

    struct Case {
        const char* name;
        std::function<void(CScriptedPeer&)> script;  // none: a port nothing listens on
        CTrayIcon::State after;
        const char* tooltipPart;
    };
    // The failing check comes first, so the second case also shows that a check that passes takes
    // the icon from Failed back to Idle.
    const Case cases[] = {
        {"refused", nullptr, CTrayIcon::State::Failed,
         "The last check failed: POP3 server 127.0.0.1 refused the connection on port 110"},
        {"OK", [](CScriptedPeer& p) { p.AutoPop3({}); }, CTrayIcon::State::Idle, ": OK, 0 posts, 0 commands"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedPeer pop3;
        if (c.script) {
            c.script(pop3);
            pop3.Start();
            lorrow::testing::RedirectPort(110, pop3.Port());
        } else {
            // Nothing listens on port 1, so the connection is refused at once. The tooltip still
            // names port 110, the port the engine asked for, not the one it was redirected to.
            lorrow::testing::RedirectPort(110, 1);
        }
        // The trigger returns only when the check is over, which is why the state and tooltip can
        // be compared without waiting.
        tray.CheckNowAction()->trigger();
        EXPECT_EQ(tray.CurrentState(), c.after);
        EXPECT_TRUE(tray.ToolTip().startsWith("Test List - Lorrow\n")) << tray.ToolTip().toStdString();
        EXPECT_TRUE(tray.ToolTip().contains(c.tooltipPart)) << tray.ToolTip().toStdString();
        EXPECT_TRUE(tray.CheckNowAction()->isEnabled());
        // The redirect must not outlast the peer, which is destroyed at the end of this round.
        lorrow::testing::ClearPortRedirects();
    }

    // Show brings a hidden window back; Quit ends it and releases the lists.
    window->hide();
    tray.ShowAction()->trigger();
    EXPECT_TRUE(window->isVisible());
    // With a member in the list, the empty list after Quit shows that it was released and had not
    // simply been empty from the start.
    AddMember("ann@example.org");
    tray.QuitAction()->trigger();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_TRUE(window->Engine().Lists().list.members.empty());
    // The text after << is evaluated only when the expectation fails, that is when at least one
    // box was shown, so front() is not called on an empty list.
    EXPECT_TRUE(boxes.shown.empty()) << boxes.Texts().front();
}

// While a check runs the icon says so and offers no second check; Quit from
// the tray then waits for the check's end, as File > Quit does.
TEST_F(DesktopTest, TheTrayDuringACheckShowsCheckingAndItsQuitFollowsTheCheck) {
    CScriptedPeer pop3;
    // The server stays silent for 400 ms and then hangs up: long enough for the 50 ms timer below
    // to fire during the check, and a failed check at the end.
    pop3.Silence(400).Close();
    pop3.Start();
    lorrow::testing::RedirectPort(110, pop3.Port());
    Open(CTrayIcon::Availability::Available);
    CTrayIcon& tray = desktop->Tray();
    window->show();
    AddMember("ann@example.org");
    // The three start values are the opposite of what is expected, so the test fails if the timer
    // does not fire during the check.
    CTrayIcon::State during = CTrayIcon::State::Idle;
    bool checkOffered = true;
    bool visibleAfterQuit = false;
    // CheckMail runs the event loop while it works, so this is executed in the middle of the
    // check, on the same thread.
    QTimer::singleShot(50, [&] {
        during = tray.CurrentState();
        checkOffered = tray.CheckNowAction()->isEnabled();
        tray.QuitAction()->trigger();
        // Read directly after the Quit action, to show that the window stays while the check is
        // still running.
        visibleAfterQuit = window->isVisible();
    });
    window->CheckMail();
    EXPECT_EQ(during, CTrayIcon::State::Checking);
    EXPECT_FALSE(checkOffered);
    EXPECT_TRUE(visibleAfterQuit);
    EXPECT_EQ(tray.CurrentState(), CTrayIcon::State::Failed);
    EXPECT_TRUE(window->StatusLine()->text().endsWith(CMainWindow::kQuitAfterCheckText));
    // Runs events until the window is gone, so it does not matter whether the postponed quit
    // happens before or after CheckMail returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000));
    EXPECT_TRUE(window->Engine().Lists().list.members.empty());
}

TEST_F(DesktopTest, TheCloseBoxHidesToATrayOnceSayingSoElseAsks) {
    struct Case {
        const char* name;
        CTrayIcon::Availability tray;
        bool hidden;
        std::vector<std::string> boxes;
        int toldHidden;
    };
    // Two closes in each case. Without a tray both ask and the answer no keeps the window; with a
    // tray both hide it without a box, but only the first tells the operator where it went. The
    // case without a tray has to come first: both use the same configFile, and it expects no saved
    // place.
    const Case cases[] = {
        {"no tray",
         CTrayIcon::Availability::Unavailable,
         false,
         {CMainWindow::kQuitQuestion, CMainWindow::kQuitQuestion},
         0},
        {"tray", CTrayIcon::Availability::Available, true, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.tray);
        // The recorder serves the whole test, so boxes from the case before are dropped.
        boxes.shown.clear();
        // One no for each close; a yes to the first would end the window before the second close.
        boxes.answers = {false, false};
        for (int close = 0; close < 2; ++close) {
            window->show();
            // The place differs from close to close, (140, 90) and then (141, 90). Finding 141
            // afterwards shows that the second close saved again.
            window->move(140 + close, 90);
            window->close();
            EXPECT_EQ(window->isVisible(), !c.hidden);
        }
        EXPECT_EQ(boxes.Texts(), c.boxes);
        EXPECT_EQ(desktop->Tray().TimesToldHidden(), c.toldHidden);
        // Hidden to the tray, the window's place was saved.
        CWindowGeometry geometry(configFile);
        // With nothing saved the rectangle is a default one, whose top left corner is (0, 0), the
        // same as QPoint().
        EXPECT_EQ(geometry.Saved(QString::fromStdString(folder.Path().string())).topLeft(),
                  c.hidden ? QPoint(141, 90) : QPoint());
    }
}

TEST_F(DesktopTest, TheWindowComesBackWhereItStoodForItsFolderUnlessThatIsOffEveryScreen) {
    const QString listFolder = QString::fromStdString(folder.Path().string());
    const QString otherFolder = listFolder + "/other";
    Open(CTrayIcon::Availability::Unavailable);
    window->move(120, 70);
    window->show();
    // Saves (120, 70) under listFolder, the folder Open uses when none is given. The first case
    // below restores it.
    desktop->SaveGeometry();
    const QSize size = window->size();

    struct Case {
        const char* name;
        QString folder;
        QPoint saved;  // (-1, -1): nothing saved for it beforehand
        QPoint wanted;
    };
    // Each reopened window is put here before the restore; if it is still here afterwards, no
    // place was restored.
    const QPoint untouched(33, 44);
    // The case with nothing saved must stay ahead of the later ones, which save places for the
    // same otherFolder. In the last case the window starts at right() - 60: on a screen 800 wide
    // right() is 799, so it starts at 739 and 61 columns remain visible, which is enough for the
    // place to be kept.
    const Case cases[] = {
        {"this folder", listFolder, QPoint(-1, -1), QPoint(120, 70)},
        {"another folder, nothing saved", otherFolder, QPoint(-1, -1), untouched},
        {"off every screen", otherFolder, QPoint(5000, 4000), untouched},
        {"above the top of the screen", otherFolder, QPoint(100, -200), untouched},
        {"partly off the right side", otherFolder,
         QPoint(QGuiApplication::primaryScreen()->geometry().right() - 60, 10),
         QPoint(QGuiApplication::primaryScreen()->geometry().right() - 60, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.saved != QPoint(-1, -1)) {
            // Saving needs only a widget with a position and a size, so a plain one that is never
            // shown stands in for the main window.
            QWidget placed;
            placed.resize(size);
            placed.move(c.saved);
            CWindowGeometry(configFile).Save(placed, c.folder);
        }
        Open(CTrayIcon::Availability::Unavailable, QDBusConnection(QString()), c.folder);
        // Must come before the restore, or it would overwrite the restored place.
        window->move(untouched);
        desktop->RestoreGeometry();
        window->show();
        EXPECT_EQ(window->pos(), c.wanted);
    }
}

// A private session bus, with or without the notification service.
class NotificationTest : public DesktopTest {
protected:
    QProcess daemon;
    QProcess mock;
    QString address;
    QString callLog = QString::fromStdString((folder.Path() / "notifications.log").string());
    // Connecting again under the same name returns the connection already open, so Bus() can be
    // called repeatedly. TearDown has to close it, because the next test's daemon has a different
    // address.
    const QString connectionName = QStringLiteral("lorrow-notification-test");

    void SetUp() override {
        DesktopTest::SetUp();
        // Skipping here leaves out the test body, but TearDown still runs, with processes that may
        // never have been started.
        if (!QFile::exists("/usr/bin/dbus-daemon")) {
            GTEST_SKIP() << "dbus-daemon is not installed";
        }
        if (QProcess::execute("/usr/bin/python3", {"-c", "import dbusmock"}) != 0) {
            GTEST_SKIP() << "python3-dbusmock is not installed";
        }
        // The daemon prints its address as one line on its output. Without forking it remains the
        // child process that TearDown can kill.
        daemon.start("/usr/bin/dbus-daemon", {"--session", "--print-address", "--nofork"});
        ASSERT_TRUE(daemon.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor([this] { return daemon.canReadLine(); }, 10000));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    void TearDown() override {
        // The window and its integration, which use the bus, are destroyed before the connection
        // and the daemon go away.
        DesktopTest::TearDown();
        QDBusConnection::disconnectFromBus(connectionName);
        for (QProcess* process : {&mock, &daemon}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    // Separate from SetUp, so that a test can have the bus without the notification service.
    void StartService() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The mock joins the session bus named in its environment; this makes it the private one
        // rather than the desktop's own, where a real service may be running.
        environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
        mock.setProcessEnvironment(environment);
        mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mock.start("/usr/bin/python3", {"-m", "dbusmock", "--session", "--template", "notification_daemon",
                                        "--logfile", callLog});
        ASSERT_TRUE(mock.waitForStarted(5000));
        // A started process only means that Python is running; the service can be used once its
        // name is registered on the bus.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return Bus().interface()->isServiceRegistered(CDesktopNotifier::kService).value(); },
            10000))
            << "the notification service did not start";
    }
    QDBusConnection Bus() { return QDBusConnection::connectToBus(address, connectionName); }

    // The summaries and bodies of the notifications the service was sent.
    struct CShown {
        std::string summary;
        std::string body;
    };
    // Reads the whole log again at every call, so the result covers everything sent since the
    // service started, oldest first. A log that does not exist yet counts as no notifications.
    std::vector<CShown> Shown() const {
        QFile file(callLog);
        std::vector<CShown> shown;
        if (!file.open(QIODevice::ReadOnly)) {
            return shown;
        }
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.contains(" Notify ")) {
                continue;
            }
            // The quoted arguments: name, icon, summary, body, actions, hints.
            const QList<QByteArray> parts = line.split('"');
            // Splitting at the quotation marks puts the quoted texts at the odd places: name 1,
            // icon 3, summary 5, body 7. A quotation mark inside one of the texts would shift
            // those after it, so the texts used here must have none.
            if (parts.size() > 7) {
                shown.push_back({parts[5].toStdString(), parts[7].toStdString()});
            }
        }
        return shown;
    }
    // Waits until the service has had `count` notifications.
    bool WaitForShown(size_t count) {
        return QTest::qWaitFor([&] { return Shown().size() >= count; }, 10000);
    }
};

TEST_F(NotificationTest, EachKindIsSentAndItsPreferencesSwitchTurnsItOff) {
    StartService();
    struct Case {
        const char* name;
        const char* key;
        const char* box;  // on the Preferences page
        std::function<void(const std::string& ini, CScriptedPeer& pop3, CScriptedPeer& smtp)> prepare;
        std::string summary;
        std::string bodyStart;
    };
    const Case cases[] = {
        {"failed check", "Notify Failed Check", "notifyFailedCheck",
         [](const std::string&, CScriptedPeer&, CScriptedPeer&) { lorrow::testing::RedirectPort(110, 1); },
         "Test List: Mail check failed", "Last check "},
        // A post that needs a decision while the window is not shown.
        {"posts waiting", "Notify Posts Waiting", "notifyPostsWaiting",
         [](const std::string& ini, CScriptedPeer& pop3, CScriptedPeer& smtp) {
             // Takes effect because prepare runs before Open builds the window that reads the ini.
             ProfileWriteInt(ini, "Options", "Moderated List", 1);
             Serve(pop3, smtp);
         },
         "Test List: Posts wait for your decision", "1 post waits for you. Open Lorrow"},
        // One recipient a day, two members.
        {"daily limit", "Notify Daily Limit", "notifyDailyLimit",
         [](const std::string& ini, CScriptedPeer& pop3, CScriptedPeer& smtp) {
             // The case before left moderation on in the same ini, and the post would then wait
             // for a decision instead of being sent.
             ProfileWriteInt(ini, "Options", "Moderated List", 0);
             ProfileWriteInt(ini, "Options", "Daily Limit", 1);
             Serve(pop3, smtp);
         },
         "Test List: Sending stopped for today",
         "The Daily Limit of 1 recipients is reached; the sending goes on after "},
    };
    // Counts over all cases, because the service's log keeps growing. Each case adds two, its own
    // notice and then the marker, so the total is 2, 4 and finally 6.
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // On by default; then switched off on the Preferences page.
        for (bool on : {true, false}) {
            SCOPED_TRACE(on ? "on" : "off");
            CScriptedPeer pop3;
            CScriptedPeer smtp;
            c.prepare(folder.Ini(), pop3, smtp);
            // The window is never shown in this test, which is the condition for the notice about
            // waiting posts.
            Open(CTrayIcon::Availability::Unavailable, Bus());
            AddMember("ann@example.org");
            AddMember("bob@example.org");
            if (!on) {
                CLRWPropertySheet sheet(window->Engine(), &NoDialupList);
                ASSERT_TRUE(sheet.SelectPage(1));
                // Found by its object name, so renaming the check box on the page breaks this
                // lookup.
                auto* box = sheet.Preferences().findChild<QCheckBox*>(c.box);
                ASSERT_NE(box, nullptr);
                EXPECT_TRUE(box->isChecked());
                box->setChecked(false);
                sheet.accept();
                // The default of -1 tells a key that is missing from one that was written as 0.
                EXPECT_EQ(ProfileReadInt(folder.Ini(), "Options", c.key, -1), 0);
            }
            window->CheckMail();
            if (on) {
                ++sent;
                ASSERT_TRUE(WaitForShown(sent));
                const CShown last = Shown().back();
                EXPECT_EQ(last.summary, c.summary);
                // Only the beginning is compared; the rest of the body varies or is left open.
                EXPECT_EQ(last.body.substr(0, c.bodyStart.size()), c.bodyStart);
            } else {
                // A notice of another kind shows that nothing went before it.
                desktop->Notifier().Notify(CDesktopNotifier::Kind::FailedCheck, "marker", "marker");
                ++sent;
                // The marker is sent after the check. If the switched-off notice had gone out as
                // well, the log would hold one entry more than sent. In the first case the marker
                // has the very kind that is switched off and still has to arrive, so the switch
                // does not block a direct Notify.
                ASSERT_TRUE(WaitForShown(sent));
                EXPECT_EQ(Shown().back().summary, "marker");
                EXPECT_EQ(Shown().size(), sent);
            }
            // Must come before the peers of this round are destroyed.
            lorrow::testing::ClearPortRedirects();
            ProfileWriteInt(folder.Ini(), "Options", c.key, 1);
        }
    }
    EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString();
    EXPECT_TRUE(boxes.shown.empty()) << boxes.Texts().front();
}

// The failure of every tick is told once, until another failure or a check
// that passes.
TEST_F(NotificationTest, TheSameFailureIsToldOnce) {
    // Four checks follow: refused, refused, passed, refused. Only the first and the last may be
    // told.
    StartService();
    Open(CTrayIcon::Availability::Unavailable, Bus());
    lorrow::testing::RedirectPort(110, 1);
    window->CheckMail();
    window->CheckMail();
    CScriptedPeer pop3;
    pop3.AutoPop3({});
    pop3.Start();
    lorrow::testing::RedirectPort(110, pop3.Port());
    window->CheckMail();
    lorrow::testing::RedirectPort(110, 1);
    window->CheckMail();
    // Told at the first check and at the last, nothing between them.
    desktop->Notifier().Notify(CDesktopNotifier::Kind::DailyLimit, "marker", "marker");
    // With the marker, exactly three notifications are expected. Had the second failure been told
    // too, the marker would be the fourth.
    ASSERT_TRUE(WaitForShown(3));
    const std::vector<CShown> shown = Shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].summary, "Test List: Mail check failed");
    EXPECT_EQ(shown[1].summary, "Test List: Mail check failed");
    EXPECT_EQ(shown[2].summary, "marker");
}

// A click on one of ours brings the window up; another program's does not.
TEST_F(NotificationTest, AClickOnANotificationBringsTheWindowUp) {
    StartService();
    Open(CTrayIcon::Availability::Available, Bus());
    lorrow::testing::RedirectPort(110, 1);
    window->CheckMail();
    ASSERT_TRUE(WaitForShown(1));
    // The window has not been shown so far, so only the click can make it visible below.
    ASSERT_FALSE(window->isVisible());
    auto click = [this](uint id) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            CDesktopNotifier::kService, CDesktopNotifier::kPath, "org.freedesktop.DBus.Mock", "EmitSignal");
        // The signal carries what its signature "us" says: the notification's number and the key
        // of the chosen action.
        call << QString::fromLatin1(CDesktopNotifier::kService) << QStringLiteral("ActionInvoked")
             << QStringLiteral("us")
             << QVariantList{QVariant::fromValue(QDBusVariant(id)),
                             QVariant::fromValue(QDBusVariant(QStringLiteral("default")))};
        const QDBusMessage reply = Bus().call(call);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    };
    int activations = 0;
    // The original handler is kept and called from the counting one, so the click still has its
    // real effect.
    std::function<void()> show = desktop->Notifier().onActivated;
    desktop->Notifier().onActivated = [&] {
        ++activations;
        show();
    };
    // The mock numbers its notifications from 1; the signals arrive in order.
    click(7);
    // Number 7 was never given out and stands for another program's notification. It is sent
    // first, so once number 1 has brought the window up, 7 has already been handled, and a count
    // of 1 shows that it was ignored.
    click(1);
    EXPECT_TRUE(QTest::qWaitFor([this] { return window->isVisible(); }, 5000));
    EXPECT_EQ(activations, 1);
}

// No notification service on the bus, or no bus: nothing shown, one line
// logged, no box.
TEST_F(NotificationTest, WithoutAServiceNothingIsShownAndOneLineLogged) {
    // StartService is not called, so even the first round has a bus on which no notification
    // service is registered.
    for (bool bus : {true, false}) {
        SCOPED_TRACE(bus ? "a bus without the service" : "no bus");
        logged.clear();
        // Each round gets a new notifier, so the single log line is expected once for each round.
        Open(CTrayIcon::Availability::Unavailable, bus ? Bus() : QDBusConnection(QString()));
        lorrow::testing::RedirectPort(110, 1);
        // Several notices are attempted in each round: the failure, told once for the two checks,
        // and two direct ones. Together they may log only one line.
        for (int check = 0; check < 2; ++check) {
            window->CheckMail();
            desktop->Notifier().Notify(CDesktopNotifier::Kind::DailyLimit, "x", "y");
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !logged.isEmpty(); }, 5000));
        // The line may arrive from the event loop, so events run a little longer to let a second
        // one show up before the count.
        QTest::qWait(100);
        EXPECT_EQ(logged.size(), 1) << logged.join('\n').toStdString();
        // The state follows the check even when there is no tray to show the icon in.
        EXPECT_EQ(desktop->Tray().CurrentState(), CTrayIcon::State::Failed);
    }
    EXPECT_TRUE(boxes.shown.empty()) << boxes.Texts().front();
}

}  // namespace
}  // namespace lorrow::ui
