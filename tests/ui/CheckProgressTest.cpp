// What the operator sees of a check's progress: one window per phase of the
// check, whatever its posts, and a percentage that agrees with the count the
// window shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <thread>

#include "core/Settings.h"
#include "platform/Profile.h"
#include "platform/ProgressWindow.h"
#include "platform/Socket.h"
#include "tests/support/ScriptedPeer.h"
#include "tests/support/TempFolder.h"
#include "ui/MainWindow.h"
#include "ui/ProgressDialog.h"
#include "ui/QtOperatorUi.h"
#include "ui/TimedMessageDlg.h"

namespace lorrow::ui {
namespace {

// Watches a window's progress dialogs from its event loop (the engine runs
// it while it works): how many times one appeared, and every frame whose
// percentage disagrees with the "(N of M)" its status begins with.
class CProgressWatch {
public:
    explicit CProgressWatch(QWidget& window) : window_(window) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start(2);
    }
    void Look() {
        CProgressDialog* shown = nullptr;
        for (CProgressDialog* dialog : window_.findChildren<CProgressDialog*>()) {
            if (dialog->isVisible()) {
                shown = dialog;
            }
        }
        if (shown != nullptr && shown != last_) {
            ++appearances;
        }
        last_ = shown;
        if (shown == nullptr) {
            return;
        }
        static const QRegularExpression count(QStringLiteral("^\\((?:deferred )?(\\d+) of (\\d+)\\)"));
        QRegularExpressionMatch match = count.match(shown->StatusText());
        if (match.hasMatch()) {
            ++countedFrames;
            QString wanted =
                QString::number(match.captured(1).toInt() * 100 / match.captured(2).toInt()) + "%";
            if (shown->PercentText() != wanted) {
                disagreements << shown->StatusText() + " beside " + shown->PercentText();
            }
        }
    }

    int appearances = 0;
    int countedFrames = 0;
    QStringList disagreements;

private:
    QWidget& window_;
    QTimer timer_;
    CProgressDialog* last_ = nullptr;
};

TEST(CheckProgressTest, ACheckWithSeveralPostsShowsOneWindowPerPhase) {
    lorrow::test::CTempWorkingFolder folder;
    const std::string ini = folder.Ini();
    for (const char* key : {"POP Server", "SMTP Server"}) {
        ProfileWriteString(ini, "Setup", key, "127.0.0.1");
    }
    ProfileWriteString(ini, "Setup", "User ID", "list");
    ProfileWriteString(ini, "Setup", "Password", EncodePassword("secret"));
    ProfileWriteString(ini, "Setup", "Time Out", "30");
    // Four posts wait to go out, each to five members in one transaction.
    for (int post = 1; post <= 4; ++post) {
        lorrow::test::WriteFile((folder.Path() / ("LRWTemp" + std::to_string(post) + ".txt")).string(),
                                "*************************************************\nDate: x\r\nTo: y\r\n"
                                "From: a@example.org\r\nSubject:  Post " +
                                    std::to_string(post) + "\r\n\r\n\r\nBody\r\n");
    }
    // A mailbox slow to greet, so that its phase lasts long enough for a
    // window, and a server slow enough that every delivery would have had
    // one of its own.
    lorrow::test::CScriptedPeer pop3;
    pop3.Silence(2 * CProgressDialog::kShowDelayMilliseconds)
        .Send("+OK ready\r\n")
        .Expect("USER list\r\n")
        .Send("+OK\r\n")
        .Expect("PASS secret\r\n")
        .Send("+OK logged in\r\n")
        .Expect("STAT\r\n")
        .Send("+OK 0 0\r\n")
        .Expect("QUIT\r\n")
        .Send("+OK bye\r\n");
    pop3.Start();
    lorrow::test::CScriptedPeer smtp;
    smtp.AutoSmtp().AnswerSlowly(60);
    smtp.Start();
    lorrow::testing::RedirectPort(110, pop3.Port());
    lorrow::testing::RedirectPort(25, smtp.Port());
    int previousTimeout = CTimedMessageDlg::SetTimeoutForTests(20);

    CNoDialup dialup;
    CMainWindow window(ini, dialup);
    window.show();
    QApplication::setActiveWindow(&window);
    window.StartUp();
    for (int i = 0; i < 5; ++i) {
        window.Engine().Lists().list.members.push_back(
            {"m" + std::to_string(i) + "@example.org", "", "Active", ""});
    }
    CProgressWatch watch(window);
    window.CheckMail();
    watch.Look();

    EXPECT_TRUE(pop3.WaitDone(5000));
    smtp.WaitDone();
    lorrow::testing::ClearPortRedirects();
    CTimedMessageDlg::SetTimeoutForTests(previousTimeout);
    EXPECT_EQ(smtp.Transactions().size(), 4u);
    // The mailbox, then the deliveries: two windows, not one per post.
    EXPECT_EQ(watch.appearances, 2);
    EXPECT_GT(watch.countedFrames, 0);
    EXPECT_TRUE(watch.disagreements.isEmpty()) << watch.disagreements.join(" | ").toStdString();
    EXPECT_TRUE(window.findChildren<CProgressDialog*>().isEmpty());
}

// A stand-in main window for the progress windows alone.
struct COwner {
    QWidget window;
    QWidget* input = new QWidget(&window);
    CQtOperatorUi ui{window, *input};

    COwner() {
        (new QVBoxLayout(&window))->addWidget(input);
        window.show();
    }
};

// Runs events for `milliseconds`.
void RunEvents(int milliseconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        QCoreApplication::processEvents();
    }
}

// Within a phase, windows that follow one another and windows within windows
// share the one dialog; each shows its own values while it lasts, a Cancel
// ends with the window that offered it, and the dialog ends with the phase.
TEST(CheckProgressTest, APhaseSharesOneDialogAmongItsWindows) {
    COwner owner;
    CProgressWatch watch(owner.window);
    CProgressDialog* dialog = nullptr;
    {
        CProgressPhase phase(owner.ui);
        for (int post = 1; post <= 3; ++post) {
            CProgressWindow delivery(owner.ui);
            delivery.Create();
            bool cancelled = false;
            delivery.OfferCancel([&] { cancelled = true; });
            {
                CProgressWindow connection(owner.ui);
                connection.Create();
                connection.SetStatusText("Connecting to <127.0.0.1>");
                RunEvents(CProgressDialog::kShowDelayMilliseconds + 100);
                dialog = owner.window.findChild<CProgressDialog*>();
                ASSERT_NE(dialog, nullptr);
                EXPECT_EQ(dialog->StatusText(), "Connecting to <127.0.0.1>");
            }
            delivery.SetStatusText("(" + std::to_string(post) + " of 4) RCPT TO:<m@example.org>");
            RunEvents(100);
            EXPECT_EQ(dialog->StatusText().toStdString(),
                      "(" + std::to_string(post) + " of 4) RCPT TO:<m@example.org>");
            EXPECT_TRUE(dialog->CancelButton()->isVisible());
            dialog->CancelButton()->click();
            EXPECT_TRUE(cancelled);
        }
        RunEvents(100);
        ASSERT_EQ(owner.window.findChildren<CProgressDialog*>().size(), 1);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(dialog->CancelButton()->isVisible());
    }
    EXPECT_TRUE(owner.window.findChildren<CProgressDialog*>().isEmpty());
    EXPECT_EQ(watch.appearances, 1);
    EXPECT_TRUE(owner.input->isEnabled());
}

// The percentage beside a status that begins with a count is that count's;
// any other status keeps the engine's own percentage.
TEST(CheckProgressTest, ThePercentageFollowsTheCountTheStatusBeginsWith) {
    struct Case {
        std::string status;
        const char* wantedPercent;
        int wantedBar;  // of the engine's range 0 to 200, at its position 20
    };
    const Case cases[] = {
        {"(2881 of 5004) RCPT TO:<m2881@example.org>", "57%", 115},
        {"(deferred 3 of 4) RCPT TO:<late@example.org>", "75%", 150},
        {"(5004 of 5004) RCPT TO:<last@example.org>", "100%", 200},
        {"Sending: LRWTemp1.txt", "10%", 20},
        {"RCPT TO:<odd(1 of 2)@example.org>", "10%", 20},
        {"(6 of 5) RCPT TO:<x@example.org>", "10%", 20},
        {"(1 of 0) RCPT TO:<x@example.org>", "10%", 20},
    };
    COwner owner;
    CProgressDialog dialog(&owner.window);
    dialog.SetRange(0, 200);
    dialog.SetPosition(20);
    dialog.SetPercentText("10%");
    dialog.AppearNow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        dialog.SetStatusText(c.status);
        dialog.AppearNow();
        EXPECT_EQ(dialog.PercentText(), c.wantedPercent);
        EXPECT_EQ(dialog.Bar()->value(), c.wantedBar);
    }
}

}  // namespace
}  // namespace lorrow::ui
