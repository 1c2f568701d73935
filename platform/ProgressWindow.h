// CProgressWindow - the progress window of a long engine operation.
//
// Construct, Create over the main window, then any number of display calls,
// then Destroy (or let it go out of scope). While the main window was
// minimised at the latest Create of any progress window, every display call of
// every progress window returns at once without touching a window or
// dispatching events (quiet mode). While the window exists, the main window
// takes no input.
//
// The steps of a delivery come thousands a second, and an intake makes a
// window for every message it reads; running the waiting events at each step
// would cost more than the work. StepIt and PumpMessages therefore dispatch
// at most once every kDispatchMilliseconds, counted for all progress windows
// together (a window made within the interval of another's dispatch waits
// for its end too); the socket's own waits dispatch whenever they wait, so
// the program stays responsive whichever side is slow.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/OperatorUi.h"

namespace lorrow {

class CProgressWindow {
public:
    static constexpr const char* kDefaultCaption = "Lorrow Processing...";
    static constexpr long long kDispatchMilliseconds = 15;

    explicit CProgressWindow(COperatorUi& ui, std::string caption = kDefaultCaption);
    ~CProgressWindow();
    CProgressWindow(const CProgressWindow&) = delete;
    CProgressWindow& operator=(const CProgressWindow&) = delete;

    // 1 when the window was made or quiet mode began, 0 when it could not be
    // made (the main window is then left enabled).
    int Create();
    void SetStatusText(const std::string& text);
    void SetRange(int lower, int upper);
    // The previous step (1 in quiet mode).
    int SetStep(int step);
    // Dispatches waiting events, advances the bar by the step, shows the
    // percentage; the position before the step (1 in quiet mode).
    int StepIt();
    // OfferCancel - the window gets a Cancel button that calls `onCancel`
    // during an event dispatch (nothing in quiet mode: no window is shown).
    void OfferCancel(std::function<void()> onCancel);
    // Dispatches waiting events unless a progress window did so less than
    // kDispatchMilliseconds ago.
    void PumpMessages();
    // Closes the window (if one was made) and gives the main window back its
    // input (if this window took it). Not a display call: works in quiet mode.
    void Destroy();

    static bool QuietMode();
    // The percentage text for a position: "%d%c" of the percent, where any
    // value other than exactly 100 shows its remainder after 100.
    static std::string PercentText(int position, int lower, int upper);

private:
    COperatorUi& ui_;
    std::string caption_;
    int lower_ = 0;
    int upper_ = 100;
    int step_ = 10;
    int position_ = 0;
    bool ownerDisabledHere_ = false;
    std::string percentShown_ = " 0 %";
    std::unique_ptr<CProgressView> view_;
};

// CInputHold - takes the main window's input for an operation made of many
// short ones with progress windows of their own (a send phase of a thousand
// deliveries): they find it taken and leave it so, instead of each taking it
// and giving it back, which costs every control of the main window a state
// change twice per delivery. Nothing is taken while the main window is
// minimised (the progress windows are quiet then) or already without input.
class CInputHold {
public:
    explicit CInputHold(COperatorUi& ui);
    ~CInputHold();
    CInputHold(const CInputHold&) = delete;
    CInputHold& operator=(const CInputHold&) = delete;

private:
    COperatorUi& ui_;
    bool held_ = false;
};

// CProgressPhase - one phase of work for the operator's eyes: the progress
// windows made while it lasts may share one window on the screen
// (COperatorUi::BeginProgressPhase).
class CProgressPhase {
public:
    explicit CProgressPhase(COperatorUi& ui) : ui_(ui) { ui_.BeginProgressPhase(); }
    ~CProgressPhase() { ui_.EndProgressPhase(); }
    CProgressPhase(const CProgressPhase&) = delete;
    CProgressPhase& operator=(const CProgressPhase&) = delete;

private:
    COperatorUi& ui_;
};

namespace testing {
// SetProgressMilliseconds - the monotonic milliseconds the dispatch limit
// counts with; an empty function restores the steady clock.
void SetProgressMilliseconds(std::function<long long()> source);

// CProgressMilliseconds - installs a source for its lifetime.
class CProgressMilliseconds {
public:
    explicit CProgressMilliseconds(std::function<long long()> source) {
        SetProgressMilliseconds(std::move(source));
    }
    ~CProgressMilliseconds() { SetProgressMilliseconds({}); }
    CProgressMilliseconds(const CProgressMilliseconds&) = delete;
    CProgressMilliseconds& operator=(const CProgressMilliseconds&) = delete;
};
}  // namespace testing

}  // namespace lorrow
