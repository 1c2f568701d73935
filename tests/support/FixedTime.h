// Fixed moments for tests that check dates: UtcTime builds a moment from its
// UTC fields, and CUtcClockScope runs the test in UTC with the engine's clock
// standing at a given moment (movable through Clock()) until it goes.
#pragma once

#include <cstdlib>
#include <ctime>

#include "platform/Clock.h"

namespace lorrow::test {

inline std::time_t UtcTime(int year, int month, int day, int hour, int minute, int second = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return ::timegm(&tm);
}

class CUtcClockScope {
public:
    explicit CUtcClockScope(std::time_t when) : clock_(when) {
        ::setenv("TZ", "UTC0", 1);
        ::tzset();
        InstallClock(&clock_);
    }
    ~CUtcClockScope() { InstallClock(nullptr); }
    CUtcClockScope(const CUtcClockScope&) = delete;
    CUtcClockScope& operator=(const CUtcClockScope&) = delete;

    CFixedClock& Clock() { return clock_; }

private:
    CFixedClock clock_;
};

}  // namespace lorrow::test
