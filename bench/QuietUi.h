// CQuietUi - the windows of a desktop that nobody looks at, for benchmarks.
//
// Notices (timed messages and message boxes) go to stderr and are counted in
// `notices`; questions are answered Yes and the timers always start. What the
// progress-view factory, the moderation preview and the timed message give
// back is set by CQuietUiOptions, where the benchmarks differ.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "platform/OperatorUi.h"

namespace lorrow::bench {

struct CQuietUiOptions {
    // True: a progress view that shows nothing; false: none (nullptr, as when
    // no window can be made).
    bool progressViews = false;
    PreviewAnswer preview = PreviewAnswer::Ignore;
    int timedAnswer = -1;  // -1 as if the box closed by itself, 1 for OK
};

// The options of a desktop whose operator presses OK and accepts every post.
inline constexpr CQuietUiOptions kAcceptingOperator{true, PreviewAnswer::Accept, 1};

class CQuietView : public CProgressView {
public:
    void SetCaption(const std::string&) override {}
    void SetStatusText(const std::string&) override {}
    void SetRange(int, int) override {}
    void SetPosition(int) override {}
    void SetPercentText(const std::string&) override {}
};

class CQuietUi : public COperatorUi {
public:
    CQuietUi() = default;
    explicit CQuietUi(const CQuietUiOptions& options) : options_(options) {}

    int notices = 0;

    void RefreshFields() override {}
    bool ReadBackFields() override { return true; }
    bool IsMainWindowMinimised() override { return false; }
    bool IsMainWindowEnabled() override { return true; }
    void SetMainWindowEnabled(bool) override {}
    void* MainWindowHandle() override { return nullptr; }
    void BringMainWindowToFront() override {}
    void DispatchPendingEvents() override {}
    int ShowTimedMessage(const std::string& text, const std::string&) override {
        ++notices;
        std::fprintf(stderr, "notice: %s\n", text.c_str());
        return options_.timedAnswer;
    }
    void ShowMessageBox(const std::string& text, MessageIcon) override {
        ++notices;
        std::fprintf(stderr, "box: %s\n", text.c_str());
    }
    bool AskYesNo(const std::string&) override { return true; }
    std::unique_ptr<CProgressView> CreateProgressView() override {
        if (!options_.progressViews) {
            return nullptr;
        }
        return std::make_unique<CQuietView>();
    }
    PreviewAnswer ShowPreview(const std::string&) override { return options_.preview; }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    bool StartCheckTimer(int) override { return true; }
    void StopCheckTimer() override {}

private:
    CQuietUiOptions options_;
};

}  // namespace lorrow::bench
