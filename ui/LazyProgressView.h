// CProgressHost - the progress windows of one main window, as the operator
// sees them: at most one on the screen.
//
// The engine makes a progress window per operation, and operations nest (a
// delivery holds its connection's window) and follow one another (a send
// phase runs a delivery per post). Each gets a CLazyProgressView; all of them
// show in the one CProgressDialog, which shows the latest view's values and,
// when that view ends, the values of the one it was made within.
//
// The dialog is only made once work has lasted
// CProgressDialog::kShowDelayMilliseconds: an operation over sooner (a short
// delivery, of which a send phase may run a thousand) costs no window at
// all. It closes when the last view ends, unless a phase is open
// (BeginPhase): then it stays up, showing the last values, until the phase
// ends, so that a check shows one window for its mailbox and one for its
// deliveries however many posts they hold.
#pragma once

#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/OperatorUi.h"
#include "ui/ProgressDialog.h"

class QWidget;

namespace lorrow::ui {

class CLazyProgressView;

// What a progress view was told.
struct CProgressState {
    std::string caption;
    std::string status;
    bool hasStatus = false;
    std::string percent = " 0 %";
    int lower = 0;
    int upper = 100;
    int position = 0;
    std::function<void()> onCancel;
};

class CProgressHost {
public:
    explicit CProgressHost(QWidget* owner);
    ~CProgressHost();
    CProgressHost(const CProgressHost&) = delete;
    CProgressHost& operator=(const CProgressHost&) = delete;

    std::unique_ptr<CProgressView> CreateView();
    void BeginPhase();
    void EndPhase();

private:
    friend class CLazyProgressView;
    void Attach(CLazyProgressView* view);
    void Detach(CLazyProgressView* view);
    bool IsShowing(const CLazyProgressView* view) const;
    CProgressDialog* Dialog() const { return dialog_.data(); }
    // Hands the dialog everything `state` holds.
    void ShowState(const CProgressState& state);
    void Appear();
    void CloseWhenIdle();

    QWidget* owner_;
    QTimer appearTimer_;
    QPointer<CProgressDialog> dialog_;
    std::vector<CLazyProgressView*> views_;  // in the order they were made
    CProgressState last_;                    // of the latest view that ended
    int phases_ = 0;
};

// CLazyProgressView - one engine progress window, shown through its host.
class CLazyProgressView : public CProgressView {
public:
    explicit CLazyProgressView(CProgressHost& host);
    ~CLazyProgressView() override;

    void SetCaption(const std::string& caption) override;
    void SetStatusText(const std::string& text) override;
    void SetRange(int lower, int upper) override;
    void SetPosition(int position) override;
    void SetPercentText(const std::string& text) override;
    void OfferCancel(std::function<void()> onCancel) override;

    const CProgressState& State() const { return state_; }

private:
    // The dialog, while this view is the one it shows.
    CProgressDialog* Shown() const;

    CProgressHost& host_;
    CProgressState state_;
};

}  // namespace lorrow::ui
