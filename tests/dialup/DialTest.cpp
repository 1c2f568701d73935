// Dial and its dialing window against a scripted service.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "QKDial.h"
#include "ScriptFixture.h"

namespace {

// The label is found by its object name, so that name has to stay the same in the dialing window.
// A null window or a missing label gives a marker text that equals none of the expected ones, so a
// test fails with a readable difference instead of crashing.
QString StateLine(QWidget* window) {
    auto* label = window != nullptr ? window->findChild<QLabel*>(QStringLiteral("stateText")) : nullptr;
    return label != nullptr ? label->text() : QStringLiteral("<no state line>");
}

class DialTest : public CScriptFixture {
protected:
    // The dial has no owner window and a fixed login; the outcome comes from the script alone. The
    // login test compares these four literals, so a change here has to be made there too.
    std::uint32_t DialOffice() { return Dial(nullptr, "Office", "joe", "secret", "CORP"); }
};

// Each state's words, read from the state line at the moment the error box
// of an error reported with that state appears.
TEST_F(DialTest, ShowsTheTextOfEveryState) {
    // The texts are compared letter for letter. The last four rows are numbers without words of
    // their own: 18, 4100 and 8194 lie just past the ends of the three runs, and 0xFFFFFFFF has
    // each bit set.
    const std::pair<std::uint32_t, const char*> kStates[] = {
        {0, "Opening Port"},
        {1, "Port Opened"},
        {2, "Connecting Device"},
        {3, "Device Connected"},
        {4, "All Devices Connected"},
        {5, "Starting Authentication"},
        {6, "Authentication Notify"},
        {7, "Authentication Retry"},
        {8, "Callback Requested"},
        {9, "Change Password Requested"},
        {10, "Projection Phase Started"},
        {11, "Link Speed Calculation"},
        {12, "Authentication Acknowledged"},
        {13, "Reauthenticatation Started"},
        {14, "Authenticated"},
        {15, "Preparation For Callback"},
        {16, "Waiting For Modem Reset"},
        {17, "Waiting For Callback"},
        {4096, "Interactive"},
        {4097, "Retry Authentication"},
        {4098, "Callback Set By Caller"},
        {4099, "Password Expired"},
        {8192, "Connected"},
        {8193, "Disconnected"},
        {18, "Undefine Error Code"},
        {4100, "Undefine Error Code"},
        {8194, "Undefine Error Code"},
        {0xFFFFFFFFu, "Undefine Error Code"},
    };
    for (const auto& [state, text] : kStates) {
        SCOPED_TRACE(state);
        // The 651 turns the state into an error report, which is what opens a box. An error
        // outweighs even a final state: 8192 with 651 still makes the dial return 0.
        UseScript("entry Office\nstate " + std::to_string(state) + " 651\n");
        QString shown;
        // The box opens while Dial is still running, and its owner is the dialing window. The line
        // has to be read here, because that window is gone once Dial returns. Each round sets a
        // new hook, since the captured string lives for one round only.
        onBox = [&shown](const qkdial::CShownBox& box) { shown = StateLine(box.owner); };
        EXPECT_EQ(DialOffice(), 0u);
        EXPECT_EQ(shown, text);
    }
}

TEST_F(DialTest, ConnectedReturnsTheHandleAndPassesTheLogin) {
    // The script's existing connection takes handle 1, so the dialled link gets 2.
    qkdial::CScriptService& service = UseScript("connection Home\nstate 0\nstate 1\nstate 14\nstate 8192\n");
    const std::uint32_t handle = DialOffice();
    EXPECT_EQ(handle, 2u);  // the script's second link
    EXPECT_TRUE(boxes.empty());
    // A dial that succeeds must leave its link up.
    EXPECT_TRUE(service.hangUps.empty());
    ASSERT_EQ(service.dials.size(), 1u);
    EXPECT_EQ(service.dials[0].entryName, "Office");
    EXPECT_EQ(service.dials[0].userName, "joe");
    EXPECT_EQ(service.dials[0].password, "secret");
    EXPECT_EQ(service.dials[0].domain, "CORP");
}

TEST_F(DialTest, DisconnectedWithoutErrorCountsAsConnection) {
    // 8193 is 0x2001, so it carries the final bit and counts as a connection although its words
    // are "Disconnected".
    UseScript("state 0\nstate 8193\n");
    EXPECT_NE(DialOffice(), 0u);
    EXPECT_TRUE(boxes.empty());
}

// Any state with the 0x2000 bit ends the dial as a connection, also one
// without words of its own; states without it (4096 included) do not.
TEST_F(DialTest, TheFinalBitEndsTheDialAsConnection) {
    // 8194 is 0x2002 and 0x3000 is 0x2000 + 0x1000, so both carry the bit. 0x1FFF has all the bits
    // below it set and still does not end the dial.
    const std::pair<std::uint32_t, bool> kStates[] = {
        {8194, true}, {0x3000, true}, {0xFFFFFFFFu, true}, {4096, false}, {0x1FFF, false},
    };
    for (const auto& [state, ends] : kStates) {
        SCOPED_TRACE(state);
        // The fixture's list lives through the whole loop. Without this, 0x1FFF would also find
        // the box that 4096 left behind.
        boxes.clear();
        // A state that does not end the dial meets the error after it.
        UseScript("state " + std::to_string(state) + "\nstate 5 651 after 20\n");
        // After a final state the later 651 must open no box, because the dial is already over.
        if (ends) {
            EXPECT_NE(DialOffice(), 0u);
            EXPECT_TRUE(boxes.empty());
        } else {
            EXPECT_EQ(DialOffice(), 0u);
            EXPECT_EQ(boxes.size(), 1u);
        }
    }
}

TEST_F(DialTest, StateOutsideTheTableDoesNotEndTheDial) {
    // 99 is 0x63, without the final bit, so Dial has to go on waiting for the 8192 that follows.
    UseScript("state 99\nstate 8192 after 20\n");
    EXPECT_NE(DialOffice(), 0u);
}

TEST_F(DialTest, ErrorDuringTheDialShowsABoxAndReturnsZero) {
    struct CCase {
        const char* script;
        const char* box;
    };
    // Both scripts send 8192 after the error, so a result of 0 shows that the error has already
    // decided the dial. The second has no text for 691 and meets the fixed words.
    const CCase kCases[] = {
        {"state 0\nstate 5 691\nstate 8192 after 50\nerror-text 691 Access denied\n", "Access denied"},
        {"state 0\nstate 5 691\nstate 8192 after 50\n", "Undefined RAS Dial Error."},
    };
    for (const CCase& c : kCases) {
        SCOPED_TRACE(c.box);
        boxes.clear();
        ownerKinds.clear();
        qkdial::CScriptService& service = UseScript(c.script);
        EXPECT_EQ(DialOffice(), 0u);
        // This has to be an ASSERT, as the lines below index the first element.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.box);
        EXPECT_EQ(boxes[0].caption, "QKDial");
        EXPECT_EQ(ownerKinds[0], "qkdial::CDialingWindow");
        // The cancel that follows carries the cleared handle: the service
        // is not asked to hang anything up.
        EXPECT_TRUE(service.hangUps.empty());
    }
}

TEST_F(DialTest, DialThatCannotStartShowsTheCode) {
    struct CCase {
        const char* script;
        const char* box;
    };
    // Here the dial call itself fails, before any state is reported. The fallback text then names
    // the code, unlike the one for an error reported during the dial.
    const CCase kCases[] = {
        {"dial 633\nerror-text 633 The port is in use\n", "The port is in use"},
        {"dial 633\n", "Undefined RAS Dial Error (633)."},
    };
    for (const CCase& c : kCases) {
        SCOPED_TRACE(c.box);
        boxes.clear();
        ownerKinds.clear();
        UseScript(c.script);
        EXPECT_EQ(DialOffice(), 0u);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.box);
        EXPECT_EQ(boxes[0].caption, "QKDial");
        EXPECT_EQ(ownerKinds[0], "qkdial::CDialingWindow");
    }
}

TEST_F(DialTest, CancelBeforeAnyReportHangsUpAndReturnsZero) {
    qkdial::CScriptService& service = UseScript("state 8192 after 60000\n");
    QString caption;
    QString line;
    // Dial blocks in its modal window, so the timer is armed first and fires inside that window's
    // event loop. A failed ASSERT leaves only the lambda, not the test.
    QTimer::singleShot(50, [&] {
        QWidget* window = QApplication::activeModalWidget();
        ASSERT_NE(window, nullptr);
        caption = window->windowTitle();
        line = StateLine(window);
        auto* cancel = window->findChild<QPushButton*>(QStringLiteral("cancel"));
        ASSERT_NE(cancel, nullptr);
        EXPECT_TRUE(cancel->isDefault());
        cancel->click();
    });
    EXPECT_EQ(DialOffice(), 0u);
    EXPECT_EQ(caption, "QKDial is dialing Office...");
    EXPECT_EQ(line, "");
    // The script has no earlier connection, so the dialled link is handle 1. The cancel must hang
    // up exactly this one, once.
    EXPECT_EQ(service.hangUps, std::vector<qkdial::HRASCONN>{1});
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DialTest, WindowOpensCentredOverItsOwner) {
    UseScript("state 0\nstate 8192 after 60000\n");
    QWidget owner;
    owner.setGeometry(100, 120, 600, 400);
    owner.show();
    QRect ownerFrame = owner.frameGeometry();
    QPoint at;
    QSize size;
    QTimer::singleShot(50, [&] {
        QWidget* window = QApplication::activeModalWidget();
        ASSERT_NE(window, nullptr);
        at = window->pos();
        size = window->size();
        window->close();  // closing is a cancel
    });
    EXPECT_EQ(Dial(&owner, "Office", "", "", ""), 0u);
    // A default QSize is invalid, so this catches a timer that never reached the window.
    ASSERT_TRUE(size.isValid());
    // The window is centred on the owner's frame, title bar included. With a frame at 100 that is
    // 600 wide and a window 200 wide, x is 100 + 400 / 2 = 300.
    EXPECT_EQ(at.x(), ownerFrame.left() + (ownerFrame.width() - size.width()) / 2);
    EXPECT_EQ(at.y(), ownerFrame.top() + (ownerFrame.height() - size.height()) / 2);
}

}  // namespace
