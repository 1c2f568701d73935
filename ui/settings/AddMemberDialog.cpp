#include "ui/settings/AddMemberDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Settings.h"
#include "platform/Profile.h"
#include "store/MemberMaintenance.h"
#include "ui/MessageBoxes.h"
#include "ui/Text.h"

namespace lorrow::ui {

namespace {

std::string NotAnAddress(const std::string& typed) {
    return "'" + typed +
           "' is not one valid email address. Type the address alone, like jsmith@example.com, or with "
           "a name, like John Smith <jsmith@example.com>.";
}

}  // namespace

CAddMemberDialog::CAddMemberDialog(const std::string& configPath, bool digest, Check check, QWidget* parent)
    : QDialog(parent), check_(std::move(check)) {
    setWindowTitle(digest ? QStringLiteral("Manual Add Member to Digest")
                          : QStringLiteral("Manual Add Member to List"));
    newsLetter = ProfileReadInt(configPath, kOptionsSection, "News Letter Mode", 0);

    auto* column = new QVBoxLayout(this);
    auto* prompt = new QLabel(QStringLiteral("Enter a valid email address:"), this);
    column->addWidget(prompt);
    column->addWidget(new QLabel(QStringLiteral("Example:"), this));
    column->addWidget(new QLabel(QStringLiteral("    jsmith@example.com"), this));
    column->addWidget(new QLabel(digest ? QStringLiteral("    jsmith@example.com [John Smith]")
                                        : QStringLiteral("    jsmith@example.com (John Smith)"),
                                 this));
    column->addWidget(new QLabel(QStringLiteral("    John Smith <jsmith@example.com>"), this));
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("address"));
    prompt->setBuddy(edit_);
    // Wide enough for a long address with a name beside it.
    edit_->setMinimumWidth(edit_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 48);
    column->addWidget(edit_);
    verdict_ = new QLabel(this);
    verdict_->setObjectName(QStringLiteral("verdict"));
    verdict_->setWordWrap(true);
    column->addWidget(verdict_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAddMemberDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    connect(edit_, &QLineEdit::textChanged, this, [this] { TextChanged(); });
    TextChanged();
}

const char* CAddMemberDialog::Status() const {
    return ManualMemberStatus(newsLetter);
}

std::string CAddMemberDialog::Refusal(CMailbox& parsed) const {
    std::string typed = FromQt(edit_->text());
    if (!ParseMailbox(typed, parsed)) {
        return NotAnAddress(typed);
    }
    return check_ ? check_(parsed) : std::string();
}

void CAddMemberDialog::TextChanged() {
    CMailbox parsed;
    bool empty = edit_->text().trimmed().isEmpty();
    std::string refusal = empty ? std::string() : Refusal(parsed);
    ok_->setEnabled(!empty && refusal.empty());
    if (empty) {
        verdict_->clear();
    } else if (!refusal.empty()) {
        // While the address is still being typed, only that it is not one yet.
        verdict_->setText(ParseMailbox(FromQt(edit_->text()), parsed)
                              ? ToQt(refusal)
                              : QStringLiteral("Not one valid email address yet."));
    } else if (parsed.name.empty()) {
        verdict_->setText(ToQt("Adds " + parsed.address + "."));
    } else {
        verdict_->setText(ToQt("Adds " + parsed.address + ", named " + parsed.name + "."));
    }
}

void CAddMemberDialog::accept() {
    mailbox = {};
    if (edit_->text().trimmed().isEmpty()) {
        QDialog::accept();  // nothing to add
        return;
    }
    CMailbox parsed;
    if (std::string refusal = Refusal(parsed); !refusal.empty()) {
        // The dialog stays, with what was typed, for the operator to mend.
        ShowMessageBox(this, refusal);
        edit_->setFocus();
        return;
    }
    mailbox = std::move(parsed);
    QDialog::accept();
}

}  // namespace lorrow::ui
