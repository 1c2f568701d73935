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
#include <QVBoxLayout>
#include <chrono>
#include <thread>

#include "platform/ProgressWindow.h"
#include "tests/ui/ModalHelper.h"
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

TEST(MessagePreviewTest, TheThreeAnswers) {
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
        {"OK", click("ok"), PreviewAnswer::Accept},
        {"Enter on Delete", enterOn("delete"), PreviewAnswer::Reject},
        {"Enter on Ignore", enterOn("ignore"), PreviewAnswer::Ignore},
        {"Enter", [](QWidget* d) { QTest::keyClick(d, Qt::Key_Return); }, PreviewAnswer::Accept},
        {"Delete", click("delete"), PreviewAnswer::Reject},
        {"Escape", [](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); }, PreviewAnswer::Reject},
        {"close box", [](QWidget* d) { d->close(); }, PreviewAnswer::Reject},
        {"Ignore", click("ignore"), PreviewAnswer::Ignore},
    };
    COwner owner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString title, text;
        WhenModalOpens([&](QWidget* dialog) {
            title = dialog->windowTitle();
            text = dialog->findChild<QPlainTextEdit*>("text")->toPlainText();
            c.action(dialog);
        });
        EXPECT_EQ(owner.ui.ShowPreview("From: a@b.example\r\nSubject: Hi\r\n\r\nbody\r\n"), c.wanted);
        EXPECT_EQ(title, "Lorrow Message Preview");
        EXPECT_EQ(text, "From: a@b.example\nSubject: Hi\n\nbody\n");
    }
}

TEST(MessagePreviewTest, AMinimisedMainWindowDoesNotHideThePreview) {
    COwner owner;
    owner.window.showMinimized();
    QWidget* parent = &owner.window;
    bool visible = false;
    WhenModalOpens([&](QWidget* dialog) {
        parent = dialog->parentWidget();
        visible = dialog->isVisible();
        dialog->findChild<QPushButton*>("ignore")->click();
    });
    EXPECT_EQ(owner.ui.ShowPreview("Subject: Hi\r\n"), PreviewAnswer::Ignore);
    EXPECT_EQ(parent, nullptr);
    EXPECT_TRUE(visible);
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
