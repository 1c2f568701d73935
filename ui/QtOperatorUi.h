// CQtOperatorUi - the operator services the engine calls, carried out with
// the program's Qt windows.
//
// It works for one main window: the window owns it and gives it the
// exchange of its fields and the check timer's tick. "The main window takes
// no input" disables the window's input area (buttons, fields and menus)
// rather than the top-level window, so that the modal boxes and the preview
// shown over it while a progress window is open still take the operator's
// answer.
#pragma once

#include <QTimer>
#include <functional>

#include "platform/OperatorUi.h"
#include "ui/LazyProgressView.h"

class QWidget;

namespace lorrow::ui {

class CQtOperatorUi : public COperatorUi {
public:
    // `window` is the top-level main window, `inputArea` the part of it that
    // takes the operator's input.
    CQtOperatorUi(QWidget& window, QWidget& inputArea);
    ~CQtOperatorUi() override;

    // Set by the main window.
    std::function<void()> onRefresh;
    std::function<bool()> onReadBack;
    std::function<void()> onCheckTimer;
    // A post was kept for a decision later (the count so far this check).
    std::function<void(int)> onPostsWaiting;
    // A list delivery stopped for the "Daily Limit" (see COperatorUi).
    std::function<void(int limit, const std::string& renewal)> onDailyLimitReached;

    void RefreshFields() override;
    bool ReadBackFields() override;
    bool IsMainWindowMinimised() override;
    bool IsMainWindowEnabled() override;
    void SetMainWindowEnabled(bool enabled) override;
    void* MainWindowHandle() override;
    void BringMainWindowToFront() override;
    void DispatchPendingEvents() override;
    int ShowTimedMessage(const std::string& text, const std::string& caption) override;
    void ShowMessageBox(const std::string& text, MessageIcon icon) override;
    bool AskYesNo(const std::string& text) override;
    std::unique_ptr<CProgressView> CreateProgressView() override;
    void BeginProgressPhase() override;
    void EndProgressPhase() override;
    PreviewAnswer ShowPreview(const std::string& text) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    bool StartCheckTimer(int milliseconds) override;
    void StopCheckTimer() override;
    void DailyLimitReached(int limit, const std::string& renewal) override;

    const QTimer& CheckTimer() const { return checkTimer_; }

    // The posts a check kept on the server for the operator's decision
    // because the main window was not in front; ResetPostsWaiting as a new
    // check begins, since it shows them again.
    int PostsWaiting() const { return postsWaiting_; }
    void ResetPostsWaiting();

private:
    // The owner of the boxes and the preview.
    QWidget* Owner() const;

    QWidget& window_;
    QWidget& inputArea_;
    QTimer checkTimer_;
    CProgressHost progress_;
    int waitCursorDepth_ = 0;
    int postsWaiting_ = 0;
};

}  // namespace lorrow::ui
