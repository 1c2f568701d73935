// CProgressDialog - the on-screen progress window that CProgressWindow
// drives: a caption, a one-line status text, the percentage above the middle
// of a progress bar.
//
// A modeless window over the main window, without close box; Enter and
// Escape do nothing, so the operator cannot close it. It closes when the
// engine discards it.
//
// The engine may set the status, range, position and percentage thousands of
// times a second (an intake's window per message read sets the range twice);
// the window shows them at most kPaintsPerSecond times a second. A change
// within the interval is kept and shown when the interval ends (a timer that
// runs with the next event dispatch), so the window always ends up showing
// the latest values.
//
// It is made, and shown at once (AppearNow), by CLazyProgressView once an
// operation has lasted kShowDelayMilliseconds, so one that is over sooner,
// such as a short delivery of which a cycle may run a thousand, costs no
// window at all.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>

#include "platform/OperatorUi.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace lorrow::ui {

class CProgressDialog : public QDialog, public CProgressView {
    Q_OBJECT

public:
    static constexpr int kPaintsPerSecond = 30;
    static constexpr int kShowDelayMilliseconds = 250;

    explicit CProgressDialog(QWidget* owner);

    void SetCaption(const std::string& caption) override;
    void SetStatusText(const std::string& text) override;
    void SetRange(int lower, int upper) override;
    void SetPosition(int position) override;
    void SetPercentText(const std::string& text) override;
    void OfferCancel(std::function<void()> onCancel) override;
    // Forgets what the Cancel button would call and disables it at once; it
    // is hidden once the event loop runs with no Cancel offered again. A
    // delivery offers one per post: the button stays where it is between
    // posts instead of leaving and coming back, which laid the window out
    // twice per post.
    void WithdrawCancel();

    // AppearNow - shows the window with the values given so far.
    void AppearNow();

    // What the window shows now.
    QString StatusText() const;
    QString PercentText() const;
    QProgressBar* Bar() const { return bar_; }
    // The Cancel button (hidden unless offered).
    QPushButton* CancelButton() const { return cancel_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override {}

private:
    // Shows the kept changes now, or when the paint interval has run out.
    void ScheduleShow();
    void ShowKept();
    void ShowStatus(const std::string& text);
    // The percentage and the bar: from the status's count when it has one,
    // else as the engine gave them.
    void ShowProgress();

    QLabel* status_;
    QLabel* percent_;
    QProgressBar* bar_;
    QPushButton* cancel_;
    std::function<void()> onCancel_;
    QTimer showTimer_;
    QTimer withdrawTimer_;
    QElapsedTimer sinceShown_;
    std::string keptStatus_;
    std::string keptPercent_;
    int keptPosition_ = 0;
    int keptLower_ = 0;
    int keptUpper_ = 100;
    std::string enginePercent_ = " 0 %";
    int enginePosition_ = 0;
    bool statusKept_ = false;
    bool percentKept_ = false;
    bool positionKept_ = false;
    bool rangeKept_ = false;
};

}  // namespace lorrow::ui
