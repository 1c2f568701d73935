#include "platform/Clock.h"

#include <locale.h>

#include <atomic>

namespace lorrow {

namespace {

std::atomic<const CClock*> g_clock{nullptr};

locale_t CLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

}  // namespace

std::time_t CurrentTime() {
    const CClock* clock = g_clock.load();
    return clock != nullptr ? clock->Now() : std::time(nullptr);
}

void InstallClock(const CClock* clock) {
    g_clock.store(clock);
}

std::string FormatLocalTime(const char* format, std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    char buffer[256];
    size_t size = ::strftime_l(buffer, sizeof buffer, format, &local, CLocale());
    return std::string(buffer, size);
}

std::string FormatNow(const char* format) {
    return FormatLocalTime(format, CurrentTime());
}

int ZoneOffsetHours(std::time_t when) {
    std::tm local{};
    std::tm utc{};
    ::localtime_r(&when, &local);
    ::gmtime_r(&when, &utc);
    int offset = local.tm_hour - utc.tm_hour;
    // Compare the dates as year, then day of the year: a change of month or
    // year counts like any other change of date.
    if (local.tm_year > utc.tm_year || (local.tm_year == utc.tm_year && local.tm_yday > utc.tm_yday)) {
        offset += 24;
    } else if (local.tm_year < utc.tm_year || (local.tm_year == utc.tm_year && local.tm_yday < utc.tm_yday)) {
        offset -= 24;
    }
    return offset;
}

}  // namespace lorrow
