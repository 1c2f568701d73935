/*
 * Shows the progress of a long operation in a view and holds the main window's input meanwhile.
 * Create settles quiet mode, disables the main window and makes the view from the stored range;
 * the display calls then push position, percentage and status into it, and Destroy releases both.
 * StepIt runs waiting events before it moves the bar. The quiet flag, the time of the last
 * dispatch and the clock source are shared by all the windows, so a Create on one changes how the
 * others behave.
 */
#include "platform/ProgressWindow.h"

#include <chrono>
#include <cstdio>

namespace lorrow {

namespace {
// Shared by every progress window: decided at each Create.
bool g_quiet = false;
// The last dispatch of any progress window, for the interval between them.
bool g_dispatched = false;
long long g_lastDispatch = 0;

// Empty by default; when set, it stands in for the steady clock.
std::function<long long()> g_milliseconds;

long long MonotonicMilliseconds() {
    if (g_milliseconds) {
        return g_milliseconds();
    }
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

namespace testing {
void SetProgressMilliseconds(std::function<long long()> source) {
    g_milliseconds = std::move(source);
    // A new clock starts a new count: the next step dispatches.
    g_dispatched = false;
}
}  // namespace testing

CProgressWindow::CProgressWindow(COperatorUi& ui, std::string caption)
    : ui_(ui), caption_(std::move(caption)) {}

CProgressWindow::~CProgressWindow() {
    Destroy();
}

bool CProgressWindow::QuietMode() {
    return g_quiet;
}

int CProgressWindow::Create() {
    if (ui_.IsMainWindowMinimised()) {
        g_quiet = true;
        return 1;
    }
    g_quiet = false;
    // A main window that is already disabled belongs to an outer holder such as CInputHold;
    // ownerDisabledHere_ then stays false and Destroy leaves the window disabled.
    if (ui_.IsMainWindowEnabled()) {
        ui_.SetMainWindowEnabled(false);
        ownerDisabledHere_ = true;
    }
    view_ = ui_.CreateProgressView();
    if (!view_) {
        if (ownerDisabledHere_) {
            ui_.SetMainWindowEnabled(true);
            ownerDisabledHere_ = false;
        }
        return 0;
    }
    view_->SetRange(lower_, upper_);
    position_ = lower_;
    view_->SetPosition(position_);
    view_->SetCaption(caption_);
    view_->SetPercentText(percentShown_);
    return 1;
}

void CProgressWindow::SetStatusText(const std::string& text) {
    if (g_quiet || !view_) {
        return;
    }
    view_->SetStatusText(text);
}

void CProgressWindow::SetRange(int lower, int upper) {
    if (g_quiet) {
        return;
    }
    // Kept even without a view, because Create passes the stored range to the one it makes.
    lower_ = lower;
    upper_ = upper;
    // The bar's position stays within its range, as a progress bar keeps it:
    // a window whose range shrinks after some steps goes on from the end.
    if (upper_ > lower_) {
        position_ = position_ < lower_ ? lower_ : (position_ > upper_ ? upper_ : position_);
    }
    if (view_) {
        view_->SetRange(lower, upper);
        view_->SetPosition(position_);
    }
}

int CProgressWindow::SetStep(int step) {
    if (g_quiet) {
        return 1;
    }
    int previous = step_;
    step_ = step;
    return previous;
}

int CProgressWindow::StepIt() {
    if (g_quiet) {
        return 1;
    }
    PumpMessages();
    // Read after the dispatch, since an event handler may have changed the position.
    int before = position_;
    int after = before + step_;
    // The bar starts over from its beginning when a step passes its end.
    if (after > upper_ && upper_ > lower_) {
        // With the range 0 to 100 and the position 95, a step of 10 gives 105 and lands on 5. A
        // step of 250 gives 345; 245 is still past the end, so the remainder puts the bar at 45.
        position_ = lower_ + (after - upper_);
        if (position_ > upper_) {
            position_ = lower_ + (after - lower_) % (upper_ - lower_);
        }
    } else {
        position_ = after;
    }
    if (view_) {
        view_->SetPosition(position_);
        // Takes the position before it wrapped, so a step that lands exactly on the end shows
        // 100%.
        std::string percent = PercentText(after, lower_, upper_);
        if (percent != percentShown_) {
            percentShown_ = percent;
            view_->SetPercentText(percent);
        }
    }
    return before;
}

void CProgressWindow::OfferCancel(std::function<void()> onCancel) {
    if (g_quiet || !view_) {
        return;
    }
    view_->OfferCancel(std::move(onCancel));
}

void CProgressWindow::PumpMessages() {
    if (g_quiet) {
        return;
    }
    long long now = MonotonicMilliseconds();
    // A clock that has gone backwards dispatches at once instead of holding events until it
    // catches up.
    if (g_dispatched && now - g_lastDispatch < kDispatchMilliseconds && now >= g_lastDispatch) {
        return;
    }
    // Noted before the dispatch, so a handler that steps a window within the interval does not
    // dispatch again from inside.
    g_dispatched = true;
    g_lastDispatch = now;
    ui_.DispatchPendingEvents();
}

void CProgressWindow::Destroy() {
    if (ownerDisabledHere_) {
        ui_.SetMainWindowEnabled(true);
        // Cleared so that the destructor, after an explicit Destroy, does not enable the main
        // window a second time.
        ownerDisabledHere_ = false;
    }
    view_.reset();
}

CInputHold::CInputHold(COperatorUi& ui) : ui_(ui) {
    if (!ui_.IsMainWindowMinimised() && ui_.IsMainWindowEnabled()) {
        ui_.SetMainWindowEnabled(false);
        held_ = true;
    }
}

CInputHold::~CInputHold() {
    if (held_) {
        ui_.SetMainWindowEnabled(true);
    }
}

std::string CProgressWindow::PercentText(int position, int lower, int upper) {
    // Equal bounds give 0 instead of a division by zero. For 0 to 100, position 100 shows "100%",
    // 105 shows "5%" and 200 shows "0%".
    int percent = upper != lower ? (position - lower) * 100 / (upper - lower) : 0;
    if (percent != 100) {
        percent %= 100;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%d%c", percent, '%');
    return text;
}

}  // namespace lorrow
