// CCheckScheduler - the check timer and the "Next Scheduled Mail Check" text.
//
// The timer itself belongs to the main window (COperatorUi::StartCheckTimer);
// this class decides its period, reports a refused timer, and keeps the next
// check text of the main window's fields in step with it.
#pragma once

#include "core/EngineContext.h"

namespace lorrow {

class CCheckScheduler {
public:
    static constexpr const char* kTimerRefusedText =
        "Timer setting will not take effect until QKMail is restarted. Known bug.";
    static constexpr const char* kNextCheckFormat = "%I:%M:%S  %p";

    explicit CCheckScheduler(CEngineContext& context) : context_(context) {}

    // SetCheckInterval - 0 (or less) stops the timer and empties the next
    // check text. Otherwise (re)starts the timer with a period of `minutes`
    // minutes, which replaces a running one so the first tick comes one full
    // new period from now, and shows the next check time. False when the
    // timer was refused (shown in a message box; the text is left as it was).
    bool SetCheckInterval(int minutes);

    // ShowNextCheckTime - the next check text becomes now + `minutes` in the
    // 12-hour form "hh:mm:ss  AM"; the main window is refreshed.
    void ShowNextCheckTime(int minutes);

private:
    CEngineContext& context_;
};

}  // namespace lorrow
