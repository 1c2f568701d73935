/*
 * Shows one post to the operator and returns the decision about it. The constructor splits the
 * text into header and body, fills the sender, subject and date rows, decodes the body for reading
 * and keeps the raw header in a second, hidden text box. Each answer button ends the dialog with
 * its own result code, which the static Show runs the dialog for and translates into a
 * PreviewAnswer.
 */
#include "ui/MessagePreviewDialog.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "processing/HeaderFields.h"
#include "processing/MimeReader.h"
#include "ui/Text.h"

namespace lorrow::ui {

namespace {

QString Lines(const std::string& text) {
    // The server's CR LF line ends, shown as line breaks.
    return ToQt(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Folded lines are joined before the value is decoded. A field that the header lacks gives an
// empty string, so its row stays in the form with a blank value.
QString FieldText(const std::vector<CHeaderField>& fields, std::string_view name) {
    const CHeaderField* field = FindHeaderField(fields, name);
    return field == nullptr ? QString() : ToQt(CMimeReader::HeaderText(UnfoldedValue(field->value)));
}

}  // namespace

CMessagePreviewDialog::CMessagePreviewDialog(QWidget* parent, const std::string& text)
    : QDialog(parent), text_(new QPlainTextEdit(this)), header_(new QPlainTextEdit(this)) {
    setWindowTitle("Lorrow Message Preview");
    setObjectName("preview");

    // Stays npos when HeaderSection reports no body start; the body is then empty, where substr
    // with npos would throw.
    size_t bodyStart = std::string::npos;
    std::string_view header = HeaderSection(text, &bodyStart);
    std::string body = bodyStart == std::string::npos ? std::string() : text.substr(bodyStart);
    std::vector<CHeaderField> fields = SplitHeaderFields(header);

    auto* form = new QFormLayout;
    const struct {
        const char* label;
        const char* field;
        const char* name;
    } kRows[] = {{"From:", "From", "from"}, {"Subject:", "Subject", "subject"}, {"Date:", "Date", "date"}};
    for (const auto& row : kRows) {
        auto* value = new QLabel(FieldText(fields, row.field), this);
        value->setObjectName(row.name);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        value->setAccessibleName(QString::fromLatin1(row.field));
        form->addRow(QString::fromLatin1(row.label), value);
    }

    // The text a reader sees: the decoded text parts, else the body as sent.
    CMimeText mime;
    // The MIME reader needs the header together with the body, because the header fields say how
    // the body is encoded and divided into parts.
    std::string entity = std::string(header) + "\r\n" + body;
    std::string shown = CMimeReader::ReadText(entity, mime) && !mime.text.empty() ? mime.text : body;
    text_->setObjectName("text");
    text_->setAccessibleName("Message text");
    text_->setReadOnly(true);
    text_->setPlainText(Lines(shown));
    text_->setMinimumSize(520, 260);

    header_->setObjectName("header");
    header_->setAccessibleName("Message header");
    header_->setReadOnly(true);
    header_->setLineWrapMode(QPlainTextEdit::NoWrap);
    header_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    header_->setPlainText(Lines(std::string(header)));
    header_->setVisible(false);

    auto* showHeader = new QPushButton("Show &Header", this);
    showHeader->setObjectName("showHeader");
    showHeader->setCheckable(true);
    // An auto-default button would react to Enter while it has the focus; without it, Enter never
    // toggles the header.
    showHeader->setAutoDefault(false);
    connect(showHeader, &QPushButton::toggled, header_, &QWidget::setVisible);

    auto* buttons = new QDialogButtonBox(this);
    // The button box's accepted and rejected signals stay unconnected. The roles only place the
    // buttons, and each button's clicked signal sets the result, since a DestructiveRole button
    // raises neither of those two signals.
    auto* accept = buttons->addButton("&Accept", QDialogButtonBox::AcceptRole);
    accept->setObjectName("accept");
    auto* remove = buttons->addButton("&Reject", QDialogButtonBox::DestructiveRole);
    remove->setObjectName("reject");
    remove->setToolTip("Deletes the post from the server; no member gets it.");
    auto* later = buttons->addButton("&Later", QDialogButtonBox::RejectRole);
    later->setObjectName("later");
    later->setToolTip("Keeps the post on the server: it is shown again at the next check.");
    // A stray Enter decides nothing: it means Later unless the operator moved
    // the focus to another button.
    later->setDefault(true);
    connect(accept, &QPushButton::clicked, this, [this] { done(kAccept); });
    connect(remove, &QPushButton::clicked, this, [this] { done(kReject); });
    connect(later, &QPushButton::clicked, this, [this] { done(kIgnore); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    // Text and header have the same stretch, so they share spare height while the header is shown,
    // and the text takes it all while the header is hidden.
    layout->addWidget(text_, 1);
    layout->addWidget(showHeader, 0, Qt::AlignLeft);
    layout->addWidget(header_, 1);
    layout->addWidget(buttons);
}

QString CMessagePreviewDialog::PreviewedText() const {
    return text_->toPlainText();
}

void CMessagePreviewDialog::reject() {
    // Escape and the close box decide later: the post stays on the server.
    done(kIgnore);
}

PreviewAnswer CMessagePreviewDialog::Show(QWidget* parent, const std::string& text) {
    CMessagePreviewDialog dialog(parent, text);
    switch (dialog.exec()) {
        case kAccept:
            return PreviewAnswer::Accept;
        case kReject:
            return PreviewAnswer::Reject;
        // Covers kIgnore and every other result, so only an explicit kReject can come back as
        // Reject.
        default:
            return PreviewAnswer::Ignore;
    }
}

}  // namespace lorrow::ui
