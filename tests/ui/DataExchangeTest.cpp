/*
 * Checks how dialog fields and plain variables are kept in step, and how a refused entry is
 * reported. One Exchange routine serves both directions: Refresh fills the widgets from the
 * variables, ReadBack parses the widgets into them and stops at the first entry it refuses. The
 * tests run it on a window whose variables start at known values, so a field that was not reached
 * can be told by its old value. Message boxes go to a recorder, which also supplies the answers to
 * questions.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>

#include "ui/DataExchange.h"
#include "ui/MessageBoxes.h"

namespace lorrow::ui {
namespace {

using Direction = CDataExchange::Direction;

// Leading blanks and tabs are skipped, while anything after the digits, even a blank, makes the
// text invalid. Without allowNegative the sign itself is refused, so "-0" fails although its value
// is zero.
TEST(ParseIntegerTest, AcceptsWholeNumbersOnly) {
    struct Case {
        const char* text;
        bool allowNegative;
        std::optional<int> wanted;
    };
    // The last four rows sit on both edges of int. The lowest value is written as -2147483647 - 1
    // because 2147483648 does not fit an int literal.
    const Case cases[] = {
        {"42", true, 42},
        {"   -7", true, -7},
        {"\t 5", true, 5},
        {"+5", true, std::nullopt},
        {"5 ", true, std::nullopt},
        {"-5\t", true, std::nullopt},
        {"-7", false, std::nullopt},
        {"-0", false, std::nullopt},
        {"", true, std::nullopt},
        {"  ", true, std::nullopt},
        {"-", true, std::nullopt},
        {"12a", true, std::nullopt},
        {"1 2", true, std::nullopt},
        {"0x10", true, std::nullopt},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", true, std::nullopt},
        {"99999999999999999999", true, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseInteger(c.text, c.allowNegative), c.wanted) << "case '" << c.text << "'";
    }
}

// A window with one field of each kind, exchanged in this order.
struct CFixtureWindow {
    // Declared before the fields, which take it as their parent; the parent also deletes them.
    QWidget window;
    QLineEdit* count = new QLineEdit(&window);
    QLineEdit* ranged = new QLineEdit(&window);
    QLineEdit* timeOut = new QLineEdit(&window);
    QLineEdit* name = new QLineEdit(&window);
    QCheckBox* flag = new QCheckBox(&window);
    // Radio buttons with the same parent exclude one another, so checking modes[0] unchecks
    // modes[2] without further code.
    QRadioButton* modes[3] = {new QRadioButton(&window), new QRadioButton(&window),
                              new QRadioButton(&window)};

    // These start values differ from the ones the failing cases type in, so an untouched variable
    // is recognisable.
    int countValue = 1;
    int rangedValue = 2;
    int timeOutValue = 30;
    std::string nameValue = "Lorrow";
    int flagValue = 1;
    int modeValue = 2;

    // The order of these calls decides which fields a failing read-back has already stored.
    void Exchange(CDataExchange& dx) {
        dx.Int(count, countValue);
        dx.Int(ranged, rangedValue, 0, 1000000);
        dx.Unsigned(timeOut, timeOutValue, 10, 700);
        dx.Text(name, nameValue);
        dx.Flag(flag, flagValue);
        dx.Radio({modes[0], modes[1], modes[2]}, modeValue);
    }
    bool Run(Direction direction) {
        return RunExchange(direction, [this](CDataExchange& dx) { Exchange(dx); });
    }
};

TEST(DataExchangeTest, RefreshThenReadBackRoundTrips) {
    CMessageBoxRecorder boxes;
    CFixtureWindow w;
    w.nameValue = "Liste \xc3\xa9t\xc3\xa9";  // UTF-8 stays UTF-8
    ASSERT_TRUE(w.Run(Direction::Refresh));
    EXPECT_EQ(w.count->text(), "1");
    EXPECT_TRUE(w.flag->isChecked());
    EXPECT_TRUE(w.modes[2]->isChecked());

    w.count->setText(" -12");
    w.name->setText("Other");
    w.flag->setChecked(false);
    w.modes[0]->setChecked(true);
    ASSERT_TRUE(w.Run(Direction::ReadBack));
    EXPECT_EQ(w.countValue, -12);
    EXPECT_EQ(w.nameValue, "Other");
    EXPECT_EQ(w.flagValue, 0);
    EXPECT_EQ(w.modeValue, 0);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST(DataExchangeTest, ReadBackStopsAtTheFirstFailingField) {
    struct Case {
        const char* name;
        const char* count;
        const char* ranged;
        const char* timeOut;
        std::string message;
        int wantedCount, wantedRanged, wantedTimeOut;
        int failing;  // 0 count, 1 ranged, 2 time-out
    };
    // In "ranged too big" count becomes 3, ranged becomes 1000001 and is then refused, and the
    // time-out keeps 30. "-5" leaves the time-out at 30 because it does not parse, whereas "9"
    // parses and is stored before the range check refuses it.
    const Case cases[] = {
        // Not a number: not taken, and nothing after it is read.
        {"count empty", "", "5", "20", kNotAnInteger, 1, 2, 30, 0},
        // Out of range: taken, but the read-back still stops there.
        {"ranged too big", "3", "1000001", "20", "Please enter an integer between 0 and 1000000.", 3, 1000001,
         30, 1},
        {"ranged negative", "3", "-1", "20", "Please enter an integer between 0 and 1000000.", 3, -1, 30, 1},
        {"time-out negative", "3", "4", "-5", kNotAPositiveInteger, 3, 4, 30, 2},
        {"time-out text", "3", "4", "abc", kNotAPositiveInteger, 3, 4, 30, 2},
        {"time-out too small", "3", "4", "9", "Please enter an integer between 10 and 700.", 3, 4, 9, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMessageBoxRecorder boxes;
        CFixtureWindow w;
        w.Run(Direction::Refresh);
        // A widget has focus only in the active window, so the window is shown and activated
        // before the focus check below.
        w.window.show();
        QApplication::setActiveWindow(&w.window);
        w.count->setText(c.count);
        w.ranged->setText(c.ranged);
        w.timeOut->setText(c.timeOut);
        w.name->setText("changed");

        EXPECT_FALSE(w.Run(Direction::ReadBack));
        EXPECT_EQ(w.countValue, c.wantedCount);
        EXPECT_EQ(w.rangedValue, c.wantedRanged);
        EXPECT_EQ(w.timeOutValue, c.wantedTimeOut);
        EXPECT_EQ(w.nameValue, "Lorrow");  // after the failing field: kept
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, c.message);
        EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Exclamation);
        QLineEdit* failing[] = {w.count, w.ranged, w.timeOut};
        EXPECT_TRUE(failing[c.failing]->hasFocus());
    }
}

TEST(MessageBoxesTest, PlainBoxWithoutIconShowsTheExclamationAndQuestionsTakeTheAnswer) {
    CMessageBoxRecorder boxes;
    // Only the first question has a scripted answer; once it is used up, the second question gets
    // yes.
    boxes.answers = {false};
    ShowMessageBox(nullptr, "Plain");
    ShowMessageBox(nullptr, "Info", MessageIcon::Information);
    EXPECT_FALSE(AskYesNo(nullptr, "Really?"));
    EXPECT_TRUE(AskYesNo(nullptr, "Again?"));
    ASSERT_EQ(boxes.shown.size(), 4u);
    EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(boxes.shown[1].icon, MessageIcon::Information);
    EXPECT_EQ(boxes.shown[2].icon, MessageIcon::Question);
    EXPECT_TRUE(boxes.shown[2].question);
}

}  // namespace
}  // namespace lorrow::ui
