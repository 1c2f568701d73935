// Where the dialing window opens: centred over its owner, kept on screen.
#include <gtest/gtest.h>

#include "Placement.h"

namespace {

struct CPlacementCase {
    const char* name;
    QRect owner;
    QSize window;
    QPoint expected;
};

const QSize kScreen(1024, 768);

// Centred gives 100 + (400 - 200) / 2 = 200 across. With halves, (11 - 20) / 2 is -4, so 96;
// rounding down would give 95. Off the right, 1000 + 50 = 1050 is cut to 1024 - 200 = 824, and 700
// + 50 = 750 to 768 - 100 = 668. Off the left, -450 becomes 0.
const CPlacementCase kCases[] = {
    {"Centred", QRect(100, 100, 400, 300), QSize(200, 100), QPoint(200, 200)},
    {"HalvesRoundTowardZero", QRect(100, 100, 11, 11), QSize(20, 20), QPoint(96, 96)},
    {"OwnerOffTheLeftAndTop", QRect(-500, -400, 300, 200), QSize(200, 100), QPoint(0, 0)},
    {"OwnerOffTheRightAndBottom", QRect(1000, 700, 300, 200), QSize(200, 100), QPoint(824, 668)},
    {"ExactlyAtTheEdge", QRect(824, 668, 200, 100), QSize(200, 100), QPoint(824, 668)},
};

class PlacementTest : public ::testing::TestWithParam<CPlacementCase> {};

TEST_P(PlacementTest, CentresAndClamps) {
    const CPlacementCase& c = GetParam();
    EXPECT_EQ(qkdial::CentreOver(c.owner, c.window, kScreen), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlacementTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CPlacementCase>& info) {
                             return info.param.name;
                         });

}  // namespace
