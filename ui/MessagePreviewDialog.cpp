#include "ui/MessagePreviewDialog.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "ui/Text.h"

namespace lorrow::ui {

CMessagePreviewDialog::CMessagePreviewDialog(QWidget* parent, const std::string& text)
    : QDialog(parent), text_(new QPlainTextEdit(this)) {
    setWindowTitle("Lorrow Message Preview");
    setObjectName("preview");
    text_->setObjectName("text");
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The server's CR LF line ends, shown as line breaks.
    text_->setPlainText(ToQt(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    text_->setMinimumSize(520, 300);

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("ok");
    ok->setDefault(true);
    auto* remove = new QPushButton("Delete", this);
    remove->setObjectName("delete");
    auto* ignore = new QPushButton("Ignore", this);
    ignore->setObjectName("ignore");
    // Delete and Ignore stay auto-default: Enter presses the button that has
    // the focus, and OK whenever neither of them has it.
    connect(ok, &QPushButton::clicked, this, [this] { done(kAccept); });
    connect(remove, &QPushButton::clicked, this, [this] { done(kReject); });
    connect(ignore, &QPushButton::clicked, this, [this] { done(kIgnore); });

    auto* layout = new QGridLayout(this);
    layout->addWidget(text_, 0, 0, 1, 3);
    layout->addWidget(new QLabel("Accept", this), 1, 0, Qt::AlignHCenter);
    layout->addWidget(new QLabel("Reject", this), 1, 1, 1, 2, Qt::AlignHCenter);
    layout->addWidget(ok, 2, 0);
    layout->addWidget(remove, 2, 1);
    layout->addWidget(ignore, 2, 2);
}

QString CMessagePreviewDialog::PreviewedText() const {
    return text_->toPlainText();
}

void CMessagePreviewDialog::reject() {
    // Escape and the close box send the Delete button's command.
    done(kReject);
}

PreviewAnswer CMessagePreviewDialog::Show(QWidget* parent, const std::string& text) {
    CMessagePreviewDialog dialog(parent, text);
    switch (dialog.exec()) {
        case kAccept:
            return PreviewAnswer::Accept;
        case kReject:
            return PreviewAnswer::Reject;
        default:
            return PreviewAnswer::Ignore;
    }
}

}  // namespace lorrow::ui
