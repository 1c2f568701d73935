/*
 * Keeps one reply's deadline: Begin sets it, then WaitMilliseconds and Received both bring the
 * window up to date through Roll before they judge it or add to it.
 */
#include "mail/ReplyTimer.h"

#include <algorithm>

namespace lorrow {

void CReplyTimer::Begin(Kind kind, int timeOutSeconds, Clock::time_point now) {
    kind_ = kind;
    timeOut_ = std::chrono::seconds(timeOutSeconds > 0 ? timeOutSeconds : 0);
    windowEnd_ = now + timeOut_;
    windowBytes_ = 0;
    // A time-out of 60 seconds asks for 61440 bytes in each window.
    windowFloor_ = kMinTransferRate * (timeOutSeconds > 0 ? timeOutSeconds : 0);
}

void CReplyTimer::Roll(Clock::time_point now) {
    // A zero time-out must stop here: with a floor of 0 the loop below would add nothing to
    // windowEnd_ and never end.
    if (kind_ != Kind::Transfer || timeOut_.count() == 0) {
        return;
    }
    while (now >= windowEnd_ && windowBytes_ >= windowFloor_) {
        windowEnd_ += timeOut_;
        windowBytes_ = 0;
    }
}

long long CReplyTimer::WaitMilliseconds(Clock::time_point now) {
    Roll(now);
    if (now >= windowEnd_) {
        return 0;
    }
    Clock::duration left = windowEnd_ - now;
    if (kind_ == Kind::Transfer && windowBytes_ >= windowFloor_) {
        // This window is earned: the wait may run into the next one, as long
        // as no single silence outlasts the time-out.
        left = std::min(timeOut_, left + timeOut_);
    }
    auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
    // 0 means the time is up, so a rest under a millisecond becomes 1.
    return milliseconds > 0 ? milliseconds : 1;
}

void CReplyTimer::Received(std::size_t bytes, Clock::time_point now) {
    Roll(now);
    windowBytes_ += static_cast<long long>(bytes);
}

}  // namespace lorrow
