// CReplyTimer - how long the reading of one reply may still wait.
//
// "Time Out" bounds a whole reply, not each silence: a server that trickles
// one byte at a time cannot hold a cycle for longer than the time-out. A
// message transfer (a multi-line TOP or RETR reply) may take longer, but only
// while it keeps moving: the time runs in windows of "Time Out" seconds, and
// a window in which at least kMinTransferRate bytes per second arrived opens
// the next one. Within any window, one silence is still bounded by the
// time-out.
#pragma once

#include <chrono>
#include <cstddef>

namespace lorrow {

class CReplyTimer {
public:
    using Clock = std::chrono::steady_clock;

    // 1 KiB a second: far below any working link, far above a trickle.
    static constexpr long long kMinTransferRate = 1024;

    enum class Kind { Reply, Transfer };

    // Begin - a new reply starts now, bounded by `timeOutSeconds`.
    void Begin(Kind kind, int timeOutSeconds, Clock::time_point now = Clock::now());
    // WaitMilliseconds - how long the next wait may last; 0 when the reply's
    // time is up.
    long long WaitMilliseconds(Clock::time_point now = Clock::now());
    // Received - `bytes` arrived now.
    void Received(std::size_t bytes, Clock::time_point now = Clock::now());

private:
    // Roll - opens the windows that a transfer has earned up to `now`.
    void Roll(Clock::time_point now);

    Kind kind_ = Kind::Reply;
    Clock::duration timeOut_{};
    Clock::time_point windowEnd_{};
    long long windowBytes_ = 0;
    long long windowFloor_ = 0;
};

}  // namespace lorrow
