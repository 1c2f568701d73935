/*
 * Runs a modal message box that ends through done() with one of two codes. The OK button, Escape
 * and the close box give kClosedByOperator; the timer, started when the box is shown, gives
 * kClosedByItself. ShowMessage builds the box, runs it and hands the code back.
 */
#include "ui/TimedMessageDlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include "ui/ProgramIcon.h"
#include "ui/Text.h"

namespace lorrow::ui {

namespace {
// Zero or less means the usual kTimeoutMilliseconds. Read when the box is shown, so a change does
// not reach a box already counting.
int g_testTimeout = 0;
}  // namespace

int CTimedMessageDlg::SetTimeoutForTests(int milliseconds) {
    int previous = g_testTimeout;
    g_testTimeout = milliseconds;
    return previous;
}

CTimedMessageDlg::CTimedMessageDlg(QWidget* parent, const std::string& text, const std::string& caption)
    : QDialog(parent), timer_(new QTimer(this)), text_(new QLabel(this)) {
    setWindowTitle(caption.empty() ? kDefaultCaption : ToQt(caption));
    setWindowIcon(ProgramIcon());
    setObjectName("timedMessage");

    auto* icon = new QLabel(this);
    icon->setPixmap(ProgramIcon().pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    text_->setObjectName("text");
    // Without this Qt guesses the format, and a text holding `<b>` could be shown as markup.
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    text_->setMinimumSize(260, 86);
    text_->setText(ToQt(text));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { done(kClosedByOperator); });

    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0);
    layout->addWidget(text_, 1, 0, 1, 2);
    layout->addWidget(buttons, 2, 0, 1, 2);

    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { done(kClosedByItself); });
}

void CTimedMessageDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A box shown again while it is still counting keeps its first deadline and does not beep
    // twice.
    if (!timer_->isActive()) {
        QApplication::beep();
        timer_->start(g_testTimeout > 0 ? g_testTimeout : kTimeoutMilliseconds);
    }
}

void CTimedMessageDlg::reject() {
    // Escape and the close box are the operator's answer too.
    done(kClosedByOperator);
}

int CTimedMessageDlg::ShowMessage(QWidget* parent, const std::string& text, const std::string& caption) {
    CTimedMessageDlg box(parent, text, caption);
    int result = box.exec();
    // Whatever other code exec returns counts as closed by the operator.
    return result == kClosedByItself ? kClosedByItself : kClosedByOperator;
}

}  // namespace lorrow::ui
