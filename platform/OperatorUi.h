// OperatorUi - everything the engine asks of the windows.
//
// The engine never includes a toolkit. It reaches the operator through this
// one interface: the desktop program implements it with real windows, and
// tests implement it with a recording fake that answers from a script. Calls
// that show a modal window, and DispatchPendingEvents, may run other handlers
// of the program (a timer tick, a menu command) before they return.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace lorrow {

enum class MessageIcon { None, Information, Exclamation, Question, Stop };

// The operator's answer to the moderation preview of a post.
enum class PreviewAnswer { Accept, Reject, Ignore };

// CProgressView - one progress window on the screen. CProgressWindow keeps the
// range, step and percentage rules and drives a view through these calls.
class CProgressView {
public:
    virtual ~CProgressView() = default;  // closes the window
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void SetRange(int lower, int upper) = 0;
    virtual void SetPosition(int position) = 0;
    virtual void SetPercentText(const std::string& text) = 0;
    // OfferCancel - a Cancel button that calls `onCancel` (from an event
    // dispatch); a view without one ignores it.
    virtual void OfferCancel(std::function<void()> onCancel) { (void)onCancel; }
};

class COperatorUi {
public:
    virtual ~COperatorUi() = default;

    // The main window's fields: write the engine's values into the controls,
    // or read the controls back into the engine (false when a field fails its
    // validation; the operator has been told).
    virtual void RefreshFields() = 0;
    virtual bool ReadBackFields() = 0;

    virtual bool IsMainWindowMinimised() = 0;
    virtual bool IsMainWindowEnabled() = 0;
    virtual void SetMainWindowEnabled(bool enabled) = 0;
    // An opaque handle of the main window, handed to the dial-up library.
    virtual void* MainWindowHandle() = 0;
    virtual void BringMainWindowToFront() = 0;

    // Runs every event that is waiting, then returns; never waits for one.
    virtual void DispatchPendingEvents() = 0;

    // The self-closing message box: beeps, shows `text` under `caption` (empty
    // for "Lorrow Message"), closes itself after 10 seconds. 1 when the
    // operator pressed OK, -1 when it closed by itself.
    virtual int ShowTimedMessage(const std::string& text, const std::string& caption) = 0;

    // A plain modal message box with the program's name as caption and OK.
    virtual void ShowMessageBox(const std::string& text, MessageIcon icon) = 0;
    // A Yes/No question with the question icon; true for Yes.
    virtual bool AskYesNo(const std::string& text) = 0;

    // A new progress window over the main window, or nullptr when it cannot be
    // made.
    virtual std::unique_ptr<CProgressView> CreateProgressView() = 0;
    // A phase of work made of several operations with progress windows of
    // their own (a check's mailbox, then its deliveries, one per post):
    // between Begin and End the desktop may show them all in one window,
    // which then stays up until the phase ends. Phases may nest.
    virtual void BeginProgressPhase() {}
    virtual void EndProgressPhase() {}

    // The moderation preview of a post (TOP text); Ignore when it cannot be
    // shown.
    virtual PreviewAnswer ShowPreview(const std::string& text) = 0;

    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;

    // The check timer (timer 1 of the main window): starting replaces a
    // running one; each period the window calls the engine's timer tick.
    // False when the timer cannot be started.
    virtual bool StartCheckTimer(int milliseconds) = 0;
    virtual void StopCheckTimer() = 0;

    // DailyLimitReached - a list delivery stopped because today's "Daily
    // Limit" of `limit` recipients is spent; it goes on after `renewal` (the
    // local midnight, as logged). Told each time a delivery stops or does not
    // begin for it; a front end that has no use for it ignores it.
    virtual void DailyLimitReached(int limit, const std::string& renewal) {
        (void)limit;
        (void)renewal;
    }
};

}  // namespace lorrow
