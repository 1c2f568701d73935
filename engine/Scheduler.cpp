#include "engine/Scheduler.h"

#include <climits>

#include "platform/Clock.h"

namespace lorrow {

namespace {
constexpr long long kMillisecondsPerMinute = 60000;
}  // namespace

bool CCheckScheduler::SetCheckInterval(int minutes) {
    COperatorUi& ui = context_.ui;
    if (minutes <= 0) {
        ui.StopCheckTimer();
        context_.window.nextCheckText.clear();
        ui.RefreshFields();
        return true;
    }
    // A period past what the timer's millisecond count can carry is refused
    // like any other timer the system will not start.
    long long period = minutes * kMillisecondsPerMinute;
    if (period > INT_MAX || !ui.StartCheckTimer(static_cast<int>(period))) {
        ui.ShowMessageBox(kTimerRefusedText, MessageIcon::None);
        return false;
    }
    ShowNextCheckTime(minutes);
    return true;
}

void CCheckScheduler::ShowNextCheckTime(int minutes) {
    std::time_t next = CurrentTime() + static_cast<std::time_t>(minutes) * 60;
    context_.window.nextCheckText = FormatLocalTime(kNextCheckFormat, next);
    context_.ui.RefreshFields();
}

}  // namespace lorrow
