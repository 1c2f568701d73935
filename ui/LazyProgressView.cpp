#include "ui/LazyProgressView.h"

#include "ui/ProgressDialog.h"

namespace lorrow::ui {

CLazyProgressView::CLazyProgressView(QWidget* owner) : owner_(owner) {
    appearTimer_.setSingleShot(true);
    appearTimer_.callOnTimeout([this] { Appear(); });
    appearTimer_.start(CProgressDialog::kShowDelayMilliseconds);
}

CLazyProgressView::~CLazyProgressView() = default;

void CLazyProgressView::Appear() {
    dialog_ = std::make_unique<CProgressDialog>(owner_);
    dialog_->SetCaption(caption_);
    dialog_->SetRange(lower_, upper_);
    dialog_->SetPosition(position_);
    dialog_->SetPercentText(percent_);
    if (hasStatus_) {
        dialog_->SetStatusText(status_);
    }
    if (onCancel_) {
        dialog_->OfferCancel(std::move(onCancel_));
    }
    dialog_->AppearNow();
}

void CLazyProgressView::OfferCancel(std::function<void()> onCancel) {
    if (dialog_) {
        dialog_->OfferCancel(std::move(onCancel));
    } else {
        onCancel_ = std::move(onCancel);
    }
}

void CLazyProgressView::SetCaption(const std::string& caption) {
    if (dialog_) {
        dialog_->SetCaption(caption);
    } else {
        caption_ = caption;
    }
}

void CLazyProgressView::SetStatusText(const std::string& text) {
    if (dialog_) {
        dialog_->SetStatusText(text);
    } else {
        status_ = text;
        hasStatus_ = true;
    }
}

void CLazyProgressView::SetRange(int lower, int upper) {
    if (dialog_) {
        dialog_->SetRange(lower, upper);
    } else {
        lower_ = lower;
        upper_ = upper;
    }
}

void CLazyProgressView::SetPosition(int position) {
    if (dialog_) {
        dialog_->SetPosition(position);
    } else {
        position_ = position;
    }
}

void CLazyProgressView::SetPercentText(const std::string& text) {
    if (dialog_) {
        dialog_->SetPercentText(text);
    } else {
        percent_ = text;
    }
}

}  // namespace lorrow::ui
