// Hangup: the hang-up, its "Invalid Handle" box and the wait after it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <chrono>

#include "QKDial.h"
#include "ScriptFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

class HangupTest : public CScriptFixture {};

TEST_F(HangupTest, HangsUpAndWaits) {
    qkdial::CScriptService& service = UseScript("connection Office\n");
    // The steady clock does not jump when the system time is set, so the measured wait holds.
    const auto start = Clock::now();
    Hangup(1, "Office");
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(3000));
    EXPECT_EQ(service.hangUps, std::vector<qkdial::HRASCONN>{1});
    EXPECT_TRUE(boxes.empty());
    // The link must also be gone from the list, not just recorded as hung up.
    char buffer[255];
    GetConnectionList(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "");
}

// The real box this time, dismissed the way an operator would.
TEST_F(HangupTest, InvalidHandleShowsABoxAndStillWaits) {
    // Clearing the fixture's hook lets a real message box open; with the hook set there would be
    // no modal widget to find.
    qkdial::SetMessageBoxHook({});
    UseScript("connection Office\n");
    QString caption;
    QString text;
    // The timer is armed before Hangup, since the box blocks until its button is clicked.
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        text = box->text();
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        box->button(QMessageBox::Ok)->click();
    });
    const auto start = Clock::now();
    // The script's only link has handle 1, so 42 matches none.
    Hangup(42, "Office");
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(3000));
    EXPECT_EQ(caption, "Error");
    EXPECT_EQ(text, "Invalid Handle");
}

}  // namespace
