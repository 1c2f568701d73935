/*
 * Keeps the count of recipients accepted on one local day, read at construction and written back
 * after each batch. The day is fixed at construction, so one object counts for one day.
 */
#include "processing/SendBudget.h"

#include <climits>

#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Profile.h"

namespace lorrow {

namespace {
constexpr const char* kSection = "Sent";
}  // namespace

CSendBudget::CSendBudget(int limit, std::time_t now) : limit_(limit), now_(now) {
    if (!Limited()) {
        return;
    }
    day_ = FormatLocalTime("%Y-%m-%d", now);
    // Another day's count is not read, which leaves spent_ at 0.
    if (ProfileReadString(kFileName, kSection, "Day", "") == day_) {
        spent_ = ProfileReadInt(kFileName, kSection, "Count", 0);
        spent_ = spent_ < 0 ? 0 : spent_;
    }
}

int CSendBudget::Remaining() const {
    if (!Limited()) {
        return INT_MAX;
    }
    // The count can exceed the limit, for instance once the limit was lowered.
    return spent_ >= limit_ ? 0 : limit_ - spent_;
}

bool CSendBudget::Spend(int recipients) {
    if (!Limited() || recipients <= 0) {
        return true;
    }
    // Stops at INT_MAX instead of overflowing.
    spent_ = recipients > INT_MAX - spent_ ? INT_MAX : spent_ + recipients;
    // Written whole: one replace per batch.
    std::string text =
        std::string("[") + kSection + "]\r\nDay=" + day_ + "\r\nCount=" + std::to_string(spent_) + "\r\n";
    return ReplaceFileAtomically(kFileName, text, nullptr, 0600);
}

std::string CSendBudget::RenewalText() const {
    std::tm local{};
    localtime_r(&now_, &local);
    // mktime normalises the date, so January 32 becomes February 1; tm_isdst -1 lets it work out
    // daylight saving.
    local.tm_mday += 1;
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    return FormatLocalTime("%A, %B %d, %Y %H:%M", std::mktime(&local));
}

}  // namespace lorrow
