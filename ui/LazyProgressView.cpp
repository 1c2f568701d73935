/*
 * Keeps the values of each running operation in its own view and lets one dialog mirror the newest
 * of them. A view joins the host's list in its constructor and leaves it in its destructor, so the
 * host must outlive its views. Every setter stores its value first and passes it on only while its
 * view is last in the list; what a covered view was told meanwhile reaches the dialog through
 * ShowState once the newer views are gone.
 */
#include "ui/LazyProgressView.h"

#include <algorithm>

#include "ui/ProgressDialog.h"

namespace lorrow::ui {

CProgressHost::CProgressHost(QWidget* owner) : owner_(owner) {
    appearTimer_.setSingleShot(true);
    appearTimer_.callOnTimeout([this] { Appear(); });
}

CProgressHost::~CProgressHost() {
    delete dialog_.data();
}

std::unique_ptr<CProgressView> CProgressHost::CreateView() {
    return std::make_unique<CLazyProgressView>(*this);
}

void CProgressHost::BeginPhase() {
    ++phases_;
}

void CProgressHost::EndPhase() {
    if (phases_ > 0) {
        --phases_;
    }
    CloseWhenIdle();
}

void CProgressHost::Attach(CLazyProgressView* view) {
    views_.push_back(view);
    if (dialog_) {
        ShowState(view->State());
    } else if (!appearTimer_.isActive()) {
        // Later views leave a running timer alone, so the delay counts from the first one: short
        // operations that follow each other within a phase can together bring up the dialog.
        appearTimer_.start(CProgressDialog::kShowDelayMilliseconds);
    }
}

void CProgressHost::Detach(CLazyProgressView* view) {
    bool wasShown = IsShowing(view);
    if (wasShown) {
        last_ = view->State();
        // Its Cancel reaches an operation that is over.
        last_.onCancel = nullptr;
    }
    // Views may end out of order: with A, B and C in the list, the end of B leaves C on the dialog
    // untouched.
    views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
    if (wasShown && dialog_) {
        ShowState(views_.empty() ? last_ : views_.back()->State());
    }
    CloseWhenIdle();
}

bool CProgressHost::IsShowing(const CLazyProgressView* view) const {
    return !views_.empty() && views_.back() == view;
}

void CProgressHost::CloseWhenIdle() {
    if (!views_.empty() || phases_ > 0) {
        return;
    }
    appearTimer_.stop();
    // Deleting the dialog also clears the QPointer, so the next Attach finds none and starts the
    // delay afresh.
    delete dialog_.data();
}

void CProgressHost::ShowState(const CProgressState& state) {
    dialog_->SetCaption(state.caption);
    dialog_->SetRange(state.lower, state.upper);
    dialog_->SetPosition(state.position);
    dialog_->SetPercentText(state.percent);
    if (state.hasStatus) {
        dialog_->SetStatusText(state.status);
    }
    if (state.onCancel) {
        dialog_->OfferCancel(state.onCancel);
    } else {
        dialog_->WithdrawCancel();
    }
}

void CProgressHost::Appear() {
    if (dialog_ || (views_.empty() && phases_ == 0)) {
        return;
    }
    dialog_ = new CProgressDialog(owner_);
    // Between two operations of an open phase the list is empty, and the ended view's values fill
    // the new dialog.
    ShowState(views_.empty() ? last_ : views_.back()->State());
    dialog_->AppearNow();
}

CLazyProgressView::CLazyProgressView(CProgressHost& host) : host_(host) {
    host_.Attach(this);
}

CLazyProgressView::~CLazyProgressView() {
    host_.Detach(this);
}

CProgressDialog* CLazyProgressView::Shown() const {
    return host_.IsShowing(this) ? host_.Dialog() : nullptr;
}

void CLazyProgressView::OfferCancel(std::function<void()> onCancel) {
    state_.onCancel = std::move(onCancel);
    if (CProgressDialog* dialog = Shown()) {
        // The parameter has been moved from, so the stored function is the one to hand on.
        dialog->OfferCancel(state_.onCancel);
    }
}

void CLazyProgressView::SetCaption(const std::string& caption) {
    state_.caption = caption;
    if (CProgressDialog* dialog = Shown()) {
        dialog->SetCaption(caption);
    }
}

void CLazyProgressView::SetStatusText(const std::string& text) {
    state_.status = text;
    state_.hasStatus = true;
    if (CProgressDialog* dialog = Shown()) {
        dialog->SetStatusText(text);
    }
}

void CLazyProgressView::SetRange(int lower, int upper) {
    state_.lower = lower;
    state_.upper = upper;
    if (CProgressDialog* dialog = Shown()) {
        dialog->SetRange(lower, upper);
    }
}

void CLazyProgressView::SetPosition(int position) {
    state_.position = position;
    if (CProgressDialog* dialog = Shown()) {
        dialog->SetPosition(position);
    }
}

void CLazyProgressView::SetPercentText(const std::string& text) {
    state_.percent = text;
    if (CProgressDialog* dialog = Shown()) {
        dialog->SetPercentText(text);
    }
}

}  // namespace lorrow::ui
