// CFakeOperatorUi - a recording stand-in for the windows, for engine tests.
//
// Every call is recorded as one line in `events` ("timed|caption|text",
// "box|text", "ask|text", "preview|text", "progress-open", "progress-close",
// "status|text", "percent|text", "refresh", "readback", "timer-start|ms",
// "timer-stop", "front", "cursor-begin", "cursor-end", "daily-limit|limit|renewal"). Questions and previews
// are answered from scripted queues (default: Yes, Accept). `onDispatch` runs
// inside DispatchPendingEvents, so a test can play a timer tick in the middle
// of an engine operation.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/OperatorUi.h"

namespace lorrow::test {

class CFakeOperatorUi : public COperatorUi {
public:
    std::vector<std::string> events;
    std::deque<bool> yesNoAnswers;
    std::deque<PreviewAnswer> previewAnswers;
    std::function<void()> onDispatch;
    std::function<void()> onTimedMessage;  // runs while a timed box "is open"
    std::function<bool()> onReadBack;      // default: true
    bool minimised = false;
    bool enabled = true;
    bool progressFails = false;
    bool timerFails = false;
    int timedResult = -1;  // as if the box closed by itself
    int dispatchCount = 0;
    int timerMilliseconds = 0;  // 0 when no check timer runs

    void RefreshFields() override { events.push_back("refresh"); }
    bool ReadBackFields() override {
        events.push_back("readback");
        return onReadBack ? onReadBack() : true;
    }
    bool IsMainWindowMinimised() override { return minimised; }
    bool IsMainWindowEnabled() override { return enabled; }
    void SetMainWindowEnabled(bool value) override { enabled = value; }
    void* MainWindowHandle() override { return this; }
    void BringMainWindowToFront() override { events.push_back("front"); }
    void DispatchPendingEvents() override {
        ++dispatchCount;
        if (onDispatch) {
            // Not re-entered by a dispatch that the handler itself causes.
            auto handler = std::move(onDispatch);
            onDispatch = nullptr;
            handler();
            if (!onDispatch) {
                onDispatch = std::move(handler);
            }
        }
    }
    int ShowTimedMessage(const std::string& text, const std::string& caption) override {
        events.push_back("timed|" + caption + "|" + text);
        if (onTimedMessage) {
            onTimedMessage();
        }
        return timedResult;
    }
    void ShowMessageBox(const std::string& text, MessageIcon) override { events.push_back("box|" + text); }
    bool AskYesNo(const std::string& text) override {
        events.push_back("ask|" + text);
        if (yesNoAnswers.empty()) {
            return true;
        }
        bool answer = yesNoAnswers.front();
        yesNoAnswers.pop_front();
        return answer;
    }
    std::unique_ptr<CProgressView> CreateProgressView() override;
    PreviewAnswer ShowPreview(const std::string& text) override {
        events.push_back("preview|" + text);
        if (previewAnswers.empty()) {
            return PreviewAnswer::Accept;
        }
        PreviewAnswer answer = previewAnswers.front();
        previewAnswers.pop_front();
        return answer;
    }
    void BeginWaitCursor() override { events.push_back("cursor-begin"); }
    void EndWaitCursor() override { events.push_back("cursor-end"); }
    bool StartCheckTimer(int milliseconds) override {
        events.push_back("timer-start|" + std::to_string(milliseconds));
        if (timerFails) {
            return false;
        }
        timerMilliseconds = milliseconds;
        return true;
    }
    void StopCheckTimer() override {
        events.push_back("timer-stop");
        timerMilliseconds = 0;
    }
    void DailyLimitReached(int limit, const std::string& renewal) override {
        events.push_back("daily-limit|" + std::to_string(limit) + "|" + renewal);
    }

    // Events that start with `prefix`, for focused assertions.
    std::vector<std::string> EventsStartingWith(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& e : events) {
            if (e.rfind(prefix, 0) == 0) {
                found.push_back(e);
            }
        }
        return found;
    }
    // The texts of the timed message boxes shown, in order.
    std::vector<std::string> TimedTexts() const {
        std::vector<std::string> texts;
        for (const std::string& e : events) {
            if (e.rfind("timed|", 0) == 0) {
                texts.push_back(e.substr(e.find('|', 6) + 1));
            }
        }
        return texts;
    }
};

class CFakeProgressView : public CProgressView {
public:
    explicit CFakeProgressView(CFakeOperatorUi& ui) : ui_(ui) { ui_.events.push_back("progress-open"); }
    ~CFakeProgressView() override { ui_.events.push_back("progress-close"); }
    void SetCaption(const std::string& caption) override { ui_.events.push_back("caption|" + caption); }
    void SetStatusText(const std::string& text) override { ui_.events.push_back("status|" + text); }
    void SetRange(int lower, int upper) override {
        ui_.events.push_back("range|" + std::to_string(lower) + "|" + std::to_string(upper));
    }
    void SetPosition(int) override {}
    void SetPercentText(const std::string& text) override { ui_.events.push_back("percent|" + text); }

private:
    CFakeOperatorUi& ui_;
};

inline std::unique_ptr<CProgressView> CFakeOperatorUi::CreateProgressView() {
    if (progressFails) {
        return nullptr;
    }
    return std::make_unique<CFakeProgressView>(*this);
}

}  // namespace lorrow::test
