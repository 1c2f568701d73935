#include <gtest/gtest.h>

#include "platform/ProgressWindow.h"
#include "tests/support/FakeOperatorUi.h"

namespace lorrow {
namespace {

using test::CFakeOperatorUi;

TEST(ProgressWindowTest, PercentagesRunTo100ThenStartAgain) {
    CFakeOperatorUi ui;
    CProgressWindow progress(ui);
    ASSERT_EQ(progress.Create(), 1);
    EXPECT_FALSE(ui.enabled);  // the main window takes no input meanwhile
    for (int i = 0; i < 11; ++i) {
        progress.StepIt();
    }
    std::vector<std::string> expected = {"percent| 0 %", "percent|10%", "percent|20%",  "percent|30%",
                                         "percent|40%",  "percent|50%", "percent|60%",  "percent|70%",
                                         "percent|80%",  "percent|90%", "percent|100%", "percent|10%"};
    EXPECT_EQ(ui.EventsStartingWith("percent|"), expected);
    EXPECT_GE(ui.dispatchCount, 1);  // the first step always dispatches
    progress.Destroy();
    EXPECT_TRUE(ui.enabled);
    EXPECT_EQ(ui.events.back(), "progress-close");
}

TEST(ProgressWindowTest, StepsDispatchAtMostOncePerIntervalButEveryStepCounts) {
    long long now = 1000;
    testing::CProgressMilliseconds clock([&] { return now; });
    CFakeOperatorUi ui;
    CProgressWindow progress(ui);
    ASSERT_EQ(progress.Create(), 1);
    progress.SetStep(1);
    progress.SetRange(0, 10000);
    std::vector<int> dispatchedAt;
    ui.onDispatch = [&] { dispatchedAt.push_back(static_cast<int>(now)); };
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(progress.StepIt(), i);
        now += 1;  // a step a millisecond
    }
    EXPECT_EQ(dispatchedAt, (std::vector<int>{1000, 1015, 1030, 1045, 1060, 1075, 1090}));
    progress.PumpMessages();  // 1100: too soon
    now += 5;
    progress.PumpMessages();  // 1105: due again
    EXPECT_EQ(ui.dispatchCount, 8);
    // The interval is shared: a window made within it (a message read in a
    // cycle) waits for its end like the first one.
    CProgressWindow inner(ui);
    inner.Create();
    inner.StepIt();
    EXPECT_EQ(ui.dispatchCount, 8);
    now += 15;  // 1120
    inner.StepIt();
    EXPECT_EQ(ui.dispatchCount, 9);
}

TEST(ProgressWindowTest, ARangeSetAfterStepsKeepsTheBarWithinIt) {
    // A delivery's window narrows its range for the body after the steps of
    // its commands: the bar goes on from the new range's end, not from a
    // position outside it.
    CFakeOperatorUi ui;
    CProgressWindow progress(ui);
    ASSERT_EQ(progress.Create(), 1);
    for (int i = 0; i < 3; ++i) {
        progress.StepIt();
    }
    progress.SetRange(0, 3);
    progress.SetStep(1);
    std::vector<int> before;
    for (int i = 0; i < 4; ++i) {
        before.push_back(progress.StepIt());
    }
    EXPECT_EQ(before, (std::vector<int>{3, 1, 2, 3}));
    std::vector<std::string> percents = ui.EventsStartingWith("percent|");
    std::vector<std::string> last(percents.end() - 4, percents.end());
    EXPECT_EQ(last, (std::vector<std::string>{"percent|33%", "percent|66%", "percent|100%", "percent|33%"}));
}

TEST(ProgressWindowTest, PercentTextRule) {
    EXPECT_EQ(CProgressWindow::PercentText(100, 0, 100), "100%");
    EXPECT_EQ(CProgressWindow::PercentText(110, 0, 100), "10%");
    EXPECT_EQ(CProgressWindow::PercentText(3, 0, 4), "75%");
    EXPECT_EQ(CProgressWindow::PercentText(1, 0, 0), "0%");
}

TEST(ProgressWindowTest, MinimisedOwnerMeansQuietModeForEveryProgressWindow) {
    CFakeOperatorUi ui;
    CProgressWindow shown(ui);
    ASSERT_EQ(shown.Create(), 1);
    ui.minimised = true;
    CProgressWindow quiet(ui);
    EXPECT_EQ(quiet.Create(), 1);
    EXPECT_TRUE(CProgressWindow::QuietMode());
    EXPECT_EQ(quiet.SetStep(5), 1);
    EXPECT_EQ(quiet.StepIt(), 1);
    shown.SetStatusText("not shown");
    shown.StepIt();
    EXPECT_EQ(ui.dispatchCount, 0);
    EXPECT_TRUE(ui.EventsStartingWith("status|").empty());
    // Destroy still closes the window made before quiet mode began.
    shown.Destroy();
    EXPECT_TRUE(ui.enabled);
    EXPECT_EQ(ui.events.back(), "progress-close");
    ui.minimised = false;
    CProgressWindow again(ui);
    again.Create();
    EXPECT_FALSE(CProgressWindow::QuietMode());
}

TEST(ProgressWindowTest, AWindowThatCannotBeMadeLeavesTheOwnerEnabled) {
    CFakeOperatorUi ui;
    ui.progressFails = true;
    CProgressWindow progress(ui);
    EXPECT_EQ(progress.Create(), 0);
    EXPECT_TRUE(ui.enabled);
    progress.StepIt();  // harmless without a window
}

}  // namespace
}  // namespace lorrow
