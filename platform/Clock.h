// Clock - the current moment and its local-time formatting.
//
// Every date the system writes (log stamps, member join dates, the Date line
// of outgoing mail, the WHO report) uses the English day and month names of
// the C locale and local time, whatever locale the process runs in. Tests fix
// the moment by installing their own clock.
#pragma once

#include <ctime>
#include <string>

namespace lorrow {

class CClock {
public:
    virtual ~CClock() = default;
    virtual std::time_t Now() const = 0;
};

// CurrentTime - the installed clock's moment (the system clock by default).
std::time_t CurrentTime();

// InstallClock - makes `clock` the source of CurrentTime; nullptr restores the
// system clock. The clock must outlive its installation.
void InstallClock(const CClock* clock);

// FormatLocalTime - strftime of `when` in local time with the C locale.
std::string FormatLocalTime(const char* format, std::time_t when);

// FormatNow - FormatLocalTime of CurrentTime().
std::string FormatNow(const char* format);

// ZoneOffsetHours - local time minus UTC in whole hours at `when`: the local
// hour minus the UTC hour, plus 24 when the local date is the later one and
// minus 24 when it is the earlier one. Minutes are not considered.
int ZoneOffsetHours(std::time_t when);

// FixedClock - a clock that stays at one moment until moved; for tests.
class CFixedClock : public CClock {
public:
    explicit CFixedClock(std::time_t when) : when_(when) {}
    std::time_t Now() const override { return when_; }
    void Set(std::time_t when) { when_ = when; }

private:
    std::time_t when_;
};

}  // namespace lorrow
