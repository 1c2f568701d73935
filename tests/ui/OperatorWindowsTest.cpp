// The operator services over real Qt windows: progress, the self-closing
// box, the moderation preview and the check timer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <thread>

#include "platform/ProgressWindow.h"
#include "tests/ui/ModalHelper.h"
#include "ui/MessagePreviewDialog.h"
#include "ui/ProgressDialog.h"
#include "ui/QtOperatorUi.h"
#include "ui/TimedMessageDlg.h"

namespace lorrow::ui {
namespace {

using test::WhenModalOpens;

// A stand-in main window: an input area with one button.
struct COwner {
    QWidget window;
    QWidget* input = new QWidget(&window);
    QPushButton* button = new QPushButton("Check Mail Now", input);
    CQtOperatorUi ui{window, *input};
    int clicks = 0;

    COwner() {
        (new QVBoxLayout(&window))->addWidget(input);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window.show();
    }
    CProgressDialog* Progress() const { return window.findChild<CProgressDialog*>(); }
};

// Waits out the progress window's paint interval and runs its timer.
void ShowKeptChanges() {
    // Twice the interval: a coarse timer may fire a little late.
    for (int i = 0; i < 4; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500 / CProgressDialog::kPaintsPerSecond));
        QCoreApplication::processEvents();
    }
}

// Waits (running events) until the progress window has appeared, at most a
// second beyond its delay; the window, or nullptr.
CProgressDialog* AwaitAppearance(const COwner& owner) {
    auto until = std::chrono::steady_clock::now() +
                 std::chrono::milliseconds(CProgressDialog::kShowDelayMilliseconds + 1000);
    while (!(owner.Progress() != nullptr && owner.Progress()->isVisible()) &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        QCoreApplication::processEvents();
    }
    return owner.Progress();
}

TEST(ProgressDialogTest, ShowsTheLatestValuesAndHoldsTheOwnerMeanwhile) {
    COwner owner;
    {
        CProgressWindow progress(owner.ui);
        ASSERT_EQ(progress.Create(), 1);
        progress.SetStatusText("Connecting");
        // The window is only made when the operation lasts, and then shows
        // what it was told before.
        EXPECT_EQ(owner.Progress(), nullptr);
        EXPECT_FALSE(owner.input->isEnabled());
        CProgressDialog* view = AwaitAppearance(owner);
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->isVisible());
        EXPECT_EQ(view->StatusText(), "Connecting");
        EXPECT_EQ(view->windowTitle(), "Lorrow Processing...");
        EXPECT_EQ(view->PercentText(), " 0 %");
        EXPECT_FALSE(owner.input->isEnabled());
        // The owner's own window stays enabled: boxes over it take answers.
        EXPECT_TRUE(owner.window.isEnabled());

        QTest::mouseClick(owner.button, Qt::LeftButton);
        EXPECT_EQ(owner.clicks, 0);
        // Neither Escape nor the close request ends it.
        QTest::keyClick(view, Qt::Key_Escape);
        view->close();
        EXPECT_TRUE(view->isVisible());

        // Changes in quick succession are shown together when the paint
        // interval ends; the window ends up showing the latest of each.
        progress.SetStatusText("Checking message 1 of 11");
        for (int i = 0; i < 11; ++i) {
            progress.StepIt();
        }
        ShowKeptChanges();
        EXPECT_EQ(view->StatusText(), "Checking message 1 of 11");
        EXPECT_EQ(view->PercentText(), "10%");
        EXPECT_EQ(view->Bar()->value(), 10);
        for (int i = 0; i < 1000; ++i) {
            progress.SetStatusText("RCPT TO:<member" + std::to_string(i) + "@example.org>");
        }
        ShowKeptChanges();
        EXPECT_EQ(view->StatusText(), "RCPT TO:<member999@example.org>");
    }
    EXPECT_EQ(owner.Progress(), nullptr);
    EXPECT_TRUE(owner.input->isEnabled());
    QTest::mouseClick(owner.button, Qt::LeftButton);
    EXPECT_EQ(owner.clicks, 1);
}

TEST(ProgressDialogTest, MinimisedOwnerShowsNothingAndDispatchesNothing) {
    COwner owner;
    owner.window.showMinimized();
    ASSERT_TRUE(owner.ui.IsMainWindowMinimised());
    bool dispatched = false;
    QTimer::singleShot(0, [&] { dispatched = true; });

    CProgressWindow progress(owner.ui);
    EXPECT_EQ(progress.Create(), 1);
    EXPECT_EQ(owner.Progress(), nullptr);
    EXPECT_TRUE(owner.input->isEnabled());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(progress.StepIt(), 1);
    }
    EXPECT_FALSE(dispatched);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dispatched);
}

TEST(TimedMessageTest, ClosesWithOneForTheOperatorAndMinusOneByItself) {
    struct Case {
        const char* name;
        std::string caption;
        QString wantedTitle;
        std::function<void(QWidget*)> operatorAction;  // empty: leave it alone
        int wanted;
    };
    auto pressOk = [](QWidget* box) { box->findChild<QPushButton*>()->click(); };
    auto pressEscape = [](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); };
    const Case cases[] = {
        {"OK", "", "Lorrow Message", pressOk, 1},
        {"Escape", "", "Lorrow Message", pressEscape, 1},
        {"left alone", "Delivery", "Delivery", nullptr, -1},
    };
    int previous = CTimedMessageDlg::SetTimeoutForTests(50);
    COwner owner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString title, text;
        WhenModalOpens([&](QWidget* box) {
            title = box->windowTitle();
            text = box->findChild<QLabel*>("text")->text();
            if (c.operatorAction) {
                c.operatorAction(box);
            }
        });
        EXPECT_EQ(owner.ui.ShowTimedMessage("Sockect closed Lorrow - point 1", c.caption), c.wanted);
        EXPECT_EQ(title, c.wantedTitle);
        EXPECT_EQ(text, "Sockect closed Lorrow - point 1");
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    CTimedMessageDlg::SetTimeoutForTests(previous);
}

TEST(MessagePreviewTest, TheThreeAnswersAndLeavingWithoutOneKeepsThePost) {
    struct Case {
        const char* name;
        std::function<void(QWidget*)> action;
        PreviewAnswer wanted;
    };
    auto click = [](const char* button) {
        return [button](QWidget* dialog) { dialog->findChild<QPushButton*>(button)->click(); };
    };
    // Enter presses the button that has the focus, as in any dialog.
    auto enterOn = [](const char* button) {
        return [button](QWidget* dialog) {
            auto* target = dialog->findChild<QPushButton*>(button);
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Return);
        };
    };
    const Case cases[] = {
        {"Accept", click("accept"), PreviewAnswer::Accept},
        {"Reject", click("reject"), PreviewAnswer::Reject},
        {"Later", click("later"), PreviewAnswer::Ignore},
        {"Enter on Accept", enterOn("accept"), PreviewAnswer::Accept},
        {"Enter on Reject", enterOn("reject"), PreviewAnswer::Reject},
        {"a stray Enter", [](QWidget* d) { QTest::keyClick(d, Qt::Key_Return); }, PreviewAnswer::Ignore},
        {"Escape", [](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); }, PreviewAnswer::Ignore},
        {"close box", [](QWidget* d) { d->close(); }, PreviewAnswer::Ignore},
        {"Alt+A", [](QWidget* d) { QTest::keyClick(d, Qt::Key_A, Qt::AltModifier); }, PreviewAnswer::Accept},
    };
    COwner owner;
    owner.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner.window));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString title;
        WhenModalOpens([&](QWidget* dialog) {
            title = dialog->windowTitle();
            c.action(dialog);
        });
        EXPECT_EQ(owner.ui.ShowPreview("+OK 120 octets\r\nFrom: a@b.example\r\nSubject: Hi\r\n\r\nbody\r\n"),
                  c.wanted);
        EXPECT_EQ(title, "Lorrow Message Preview");
    }
    EXPECT_EQ(owner.ui.PostsWaiting(), 0);
}

// The view shows the sender, subject, date and the decoded text; the raw
// header (never the server's status line) is one click away.
TEST(MessagePreviewTest, ShowsTheDecodedPostAndTheHeaderOnAClick) {
    const std::string post =
        "+OK 300 octets\r\n"
        "Received: from relay.example by mx.example\r\n"
        "From: =?UTF-8?Q?Gr=C3=A2ce?= <grace@example.test>\r\n"
        "Subject: =?UTF-8?B?SMOpbGxv?=\r\n"
        "Date: Thu, 31 Dec 2026 14:40:00 +0000\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n"
        "\r\n"
        "Caf=C3=A9 at noon.\r\n";
    CMessagePreviewDialog dialog(nullptr, post);
    EXPECT_EQ(dialog.findChild<QLabel*>("from")->text(), QString::fromUtf8("Gr\xc3\xa2"
                                                                           "ce <grace@example.test>"));
    EXPECT_EQ(dialog.findChild<QLabel*>("subject")->text(), QString::fromUtf8("H\xc3\xa9llo"));
    EXPECT_EQ(dialog.findChild<QLabel*>("date")->text(), "Thu, 31 Dec 2026 14:40:00 +0000");
    EXPECT_EQ(dialog.PreviewedText().trimmed(), QString::fromUtf8("Caf\xc3\xa9 at noon."));
    auto* header = dialog.findChild<QPlainTextEdit*>("header");
    dialog.show();
    EXPECT_FALSE(header->isVisible());
    dialog.findChild<QPushButton*>("showHeader")->click();
    EXPECT_TRUE(header->isVisible());
    EXPECT_TRUE(header->toPlainText().startsWith("Received: from relay.example"));
    EXPECT_FALSE(header->toPlainText().contains("+OK"));
}

// A window that is not in front never gets a preview: the post waits.
TEST(MessagePreviewTest, APreviewNeverOpensOverAWindowNotInFront) {
    COwner owner;
    std::vector<int> told;
    owner.ui.onPostsWaiting = [&](int count) { told.push_back(count); };
    // Should a preview open after all, it is closed rather than left to hang.
    bool opened = false;
    QTimer::singleShot(1000, &owner.window, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened = true;
            modal->close();
        }
    });
    owner.window.showMinimized();
    EXPECT_EQ(owner.ui.ShowPreview("Subject: Hi\r\n"), PreviewAnswer::Ignore);
    owner.window.hide();
    EXPECT_EQ(owner.ui.ShowPreview("Subject: Ho\r\n"), PreviewAnswer::Ignore);
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
    EXPECT_EQ(owner.ui.PostsWaiting(), 2);
    owner.ui.ResetPostsWaiting();
    EXPECT_EQ(told, (std::vector<int>{1, 2, 0}));
}

TEST(CheckTimerTest, TicksArriveInsideTheStepsOfAnOperation) {
    COwner owner;
    bool inOperation = false;
    int ticks = 0, ticksInside = 0;
    owner.ui.onCheckTimer = [&] {
        ++ticks;
        ticksInside += inOperation ? 1 : 0;
    };
    ASSERT_TRUE(owner.ui.StartCheckTimer(1));
    {
        inOperation = true;
        CProgressWindow progress(owner.ui);
        progress.Create();
        for (int i = 0; i < 10 && ticksInside == 0; ++i) {
            // Let the timer fall due, then step: the step dispatches it.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            progress.StepIt();
        }
        inOperation = false;
    }
    EXPECT_GE(ticksInside, 1);
    owner.ui.StopCheckTimer();
    EXPECT_FALSE(owner.ui.CheckTimer().isActive());
    int before = ticks;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QCoreApplication::processEvents();
    EXPECT_EQ(ticks, before);
    EXPECT_FALSE(owner.ui.StartCheckTimer(0));
}

}  // namespace
}  // namespace lorrow::ui
