#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>

#include "platform/Clock.h"
#include "tests/support/FixedTime.h"

namespace lorrow {
namespace {

// Runs the test body in a fixed time zone.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_) {
            old_ = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneScope() {
        if (had_) {
            ::setenv("TZ", old_.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

using test::UtcTime;

TEST(ClockTest, FormatsWithEnglishNamesWhateverTheLocale) {
    ZoneScope zone("UTC0");
    std::setlocale(LC_ALL, "");  // whatever the environment says
    EXPECT_EQ(FormatLocalTime("%a %b %d %Y %H:%M", UtcTime(1997, 3, 5, 14, 3)), "Wed Mar 05 1997 14:03");
    EXPECT_EQ(FormatLocalTime("%A, %B %d, %Y", UtcTime(1997, 1, 4, 0, 0)), "Saturday, January 04, 1997");
    std::setlocale(LC_ALL, "C");
}

TEST(ClockTest, InstalledClockFixesTheMoment) {
    CFixedClock clock(UtcTime(2001, 2, 3, 4, 5));
    InstallClock(&clock);
    EXPECT_EQ(CurrentTime(), UtcTime(2001, 2, 3, 4, 5));
    InstallClock(nullptr);
    EXPECT_NE(CurrentTime(), UtcTime(2001, 2, 3, 4, 5));
}

TEST(ClockTest, ZoneOffsetInWholeHoursAcrossDateChanges) {
    struct Case {
        const char* zone;
        std::time_t when;
        int offset;
    } cases[] = {
        {"UTC0", UtcTime(1997, 1, 4, 12, 0), 0},
        {"MST7", UtcTime(1997, 1, 5, 6, 14), -7},       // local 23:14 on the 4th
        {"EET-2", UtcTime(1997, 2, 28, 22, 30), 2},     // local 00:30 on 1 March
        {"EST5", UtcTime(1998, 1, 1, 2, 0), -5},        // local date in the previous year
        {"AEST-10", UtcTime(1997, 12, 31, 20, 0), 10},  // local date in the next year
        {"IST-5:30", UtcTime(1997, 6, 1, 12, 0), 5},    // 17:30 local: minutes not considered
        {"NST3:30", UtcTime(1997, 6, 1, 1, 0), -4},     // 21:30 the day before: 21 - 1 - 24
    };
    for (const Case& c : cases) {
        ZoneScope zone(c.zone);
        EXPECT_EQ(ZoneOffsetHours(c.when), c.offset) << c.zone;
    }
}

}  // namespace
}  // namespace lorrow
