/*
 * Displays the progress of a running operation without repainting at each report. The setters for
 * status, range, position and percentage only keep the latest value and mark it; ScheduleShow then
 * shows the kept values at once or leaves them to a timer, so a burst of reports costs few paints.
 * ShowKept moves the marked values into the window and lets ShowProgress work out bar and
 * percentage. The Cancel button is offered and withdrawn separately, as the operation permits.
 */
#include "ui/ProgressDialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/Text.h"

namespace lorrow::ui {

CProgressDialog::CProgressDialog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      status_(new QLabel(this)),
      percent_(new QLabel(QStringLiteral(" 0 %"), this)),
      bar_(new QProgressBar(this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)) {
    setObjectName("progress");
    setModal(false);
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(false);
    status_->setMinimumWidth(260);
    percent_->setAlignment(Qt::AlignHCenter);
    bar_->setTextVisible(false);
    bar_->setRange(0, 100);
    bar_->setValue(0);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addStretch(1);
    layout->addWidget(percent_);
    layout->addWidget(bar_);
    cancel_->setAutoDefault(false);
    cancel_->hide();
    layout->addWidget(cancel_, 0, Qt::AlignHCenter);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        // Disabled before the callback runs, so one offer gives one cancel however often the
        // operator clicks; the next OfferCancel enables it again.
        cancel_->setEnabled(false);
        if (onCancel_) {
            onCancel_();
        }
    });
    resize(280, 107);  // 186 x 66 dialog units
    showTimer_.setSingleShot(true);
    connect(&showTimer_, &QTimer::timeout, this, [this] { ShowKept(); });
    withdrawTimer_.setSingleShot(true);
    // A zero interval hides the button only when the event loop next runs. An offer that follows a
    // withdrawal before that stops the timer, and the button stays in place without flicker.
    withdrawTimer_.setInterval(0);
    connect(&withdrawTimer_, &QTimer::timeout, cancel_, &QWidget::hide);
}

void CProgressDialog::OfferCancel(std::function<void()> onCancel) {
    onCancel_ = std::move(onCancel);
    withdrawTimer_.stop();
    cancel_->setEnabled(true);
    // isHidden tells whether the button itself was hidden; isVisible would also be false while the
    // whole dialog is not yet on screen.
    if (cancel_->isHidden()) {
        cancel_->show();
        resize(width(), std::max(height(), sizeHint().height()));
    }
}

void CProgressDialog::WithdrawCancel() {
    onCancel_ = nullptr;
    cancel_->setEnabled(false);
    withdrawTimer_.start();
}

void CProgressDialog::AppearNow() {
    showTimer_.stop();
    // Kept values go in first, so the window does not appear with outdated ones.
    ShowKept();
    show();
}

void CProgressDialog::ScheduleShow() {
    constexpr qint64 interval = 1000 / kPaintsPerSecond;
    if (!sinceShown_.isValid() || sinceShown_.elapsed() >= interval) {
        showTimer_.stop();
        ShowKept();
    } else if (!showTimer_.isActive()) {
        // With an interval of 100 ms and 30 ms gone since the last paint, the timer waits 70 ms,
        // and further reports merely replace the kept values. If the event loop does not run in
        // time, the first report after the interval paints directly.
        showTimer_.start(static_cast<int>(interval - sinceShown_.elapsed()));
    }
}

// The order matters: ShowProgress reads the count from the status label and fits the position into
// the bar's range, so it must come after both are updated.
void CProgressDialog::ShowKept() {
    sinceShown_.start();
    if (statusKept_) {
        statusKept_ = false;
        ShowStatus(keptStatus_);
    }
    if (rangeKept_) {
        rangeKept_ = false;
        bar_->setRange(keptLower_, keptUpper_);
    }
    if (positionKept_) {
        positionKept_ = false;
        enginePosition_ = keptPosition_;
    }
    if (percentKept_) {
        percentKept_ = false;
        enginePercent_ = keptPercent_;
    }
    ShowProgress();
}

// A count in the status outranks the engine's own position and percentage. With a range of 0 to
// 100, "(3 of 8) " sets the bar to 37 and the text to "37%". At most nine digits are matched,
// which keeps the products within long long.
void CProgressDialog::ShowProgress() {
    // "(N of M) " or "(deferred N of M) " at the start of the status.
    static const QRegularExpression count(QStringLiteral("^\\((?:deferred )?(\\d{1,9}) of (\\d{1,9})\\)"));
    QRegularExpressionMatch match = count.match(status_->text());
    long long done = match.hasMatch() ? match.captured(1).toLongLong() : 0;
    long long total = match.hasMatch() ? match.captured(2).toLongLong() : 0;
    // No match leaves total at 0 and lands here too, as do "(0 of 0)" and "(9 of 8)".
    if (total <= 0 || done > total) {
        // QProgressBar ignores a value outside its range, so the position is clamped to move the
        // bar to the nearest end.
        bar_->setValue(std::clamp(enginePosition_, bar_->minimum(), bar_->maximum()));
        percent_->setText(ToQt(enginePercent_));
        return;
    }
    const long long span = static_cast<long long>(bar_->maximum()) - bar_->minimum();
    bar_->setValue(bar_->minimum() + static_cast<int>(span * done / total));
    percent_->setText(QStringLiteral("%1%").arg(done * 100 / total));
}

void CProgressDialog::SetCaption(const std::string& caption) {
    setWindowTitle(ToQt(caption));
}

void CProgressDialog::SetStatusText(const std::string& text) {
    keptStatus_ = text;
    statusKept_ = true;
    ScheduleShow();
}

void CProgressDialog::ShowStatus(const std::string& text) {
    status_->setText(ToQt(text));
    // The window widens (never narrows) to show a longer status in full, up
    // to most of the screen's width, so that it does not shift at each line.
    int wanted = sizeHint().width();
    if (wanted > width()) {
        int cap = wanted;
        if (QScreen* shown = screen()) {
            // On a screen with 1920 usable pixels the cap is 1440: a status needing 1600 gets
            // 1440, one needing 700 gets 700.
            cap = shown->availableGeometry().width() * 3 / 4;
        }
        resize(std::max(width(), std::min(wanted, cap)), height());
    }
}

void CProgressDialog::SetRange(int lower, int upper) {
    // The bar cannot show an inverted range; the percentage still follows the
    // engine's numbers.
    keptLower_ = std::min(lower, upper);
    keptUpper_ = std::max(lower, upper);
    rangeKept_ = true;
    ScheduleShow();
}

void CProgressDialog::SetPosition(int position) {
    keptPosition_ = position;
    positionKept_ = true;
    ScheduleShow();
}

void CProgressDialog::SetPercentText(const std::string& text) {
    keptPercent_ = text;
    percentKept_ = true;
    ScheduleShow();
}

// Returns what the label shows, which can lag behind the last SetStatusText until the kept values
// are shown.
QString CProgressDialog::StatusText() const {
    return status_->text();
}

QString CProgressDialog::PercentText() const {
    return percent_->text();
}

void CProgressDialog::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape would end a dialog; this one ends with its operation.
    event->accept();
}

void CProgressDialog::closeEvent(QCloseEvent* event) {
    // This refuses close() calls from the program as well, so whoever ends the operation must hide
    // or destroy the dialog.
    event->ignore();
}

}  // namespace lorrow::ui
