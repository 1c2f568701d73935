// CLazyProgressView - the progress view the engine gets: the progress
// window itself is only made when it is due to appear.
//
// The window shows itself CProgressDialog::kShowDelayMilliseconds after it
// was asked for; an operation over sooner (a short delivery, of which a send
// phase may run a thousand) then costs no window at all, not even one that
// is never shown. Until the delay runs out (at the event dispatch after it)
// this keeps what it was told; then it makes the window, hands it the kept
// state and shows it at once, and passes everything on from there.
#pragma once

#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "platform/OperatorUi.h"

class QWidget;

namespace lorrow::ui {

class CProgressDialog;

class CLazyProgressView : public CProgressView {
public:
    explicit CLazyProgressView(QWidget* owner);
    ~CLazyProgressView() override;

    void SetCaption(const std::string& caption) override;
    void SetStatusText(const std::string& text) override;
    void SetRange(int lower, int upper) override;
    void SetPosition(int position) override;
    void SetPercentText(const std::string& text) override;
    void OfferCancel(std::function<void()> onCancel) override;

private:
    void Appear();

    QWidget* owner_;
    QTimer appearTimer_;
    std::unique_ptr<CProgressDialog> dialog_;
    std::string caption_;
    std::string status_;
    std::string percent_ = " 0 %";
    int lower_ = 0;
    int upper_ = 100;
    int position_ = 0;
    bool hasStatus_ = false;
    std::function<void()> onCancel_;
};

}  // namespace lorrow::ui
