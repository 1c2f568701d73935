#include "ui/settings/AddMemberDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Settings.h"
#include "platform/Profile.h"
#include "store/MemberMaintenance.h"
#include "ui/Text.h"

namespace lorrow::ui {

CAddMemberDialog::CAddMemberDialog(const std::string& configPath, bool digest, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(digest ? QStringLiteral("Manual Add Member to Digest")
                          : QStringLiteral("Manual Add Member to List"));
    newsLetter = ProfileReadInt(configPath, kOptionsSection, "News Letter Mode", 0);

    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(QStringLiteral("Enter a valid email address:"), this));
    column->addWidget(new QLabel(QStringLiteral("Example:"), this));
    column->addWidget(new QLabel(QStringLiteral("    jsmith@example.com"), this));
    // One bare address: a name beside it is refused since members are
    // matched by their whole address.
    column->addWidget(
        new QLabel(QStringLiteral("    (the address alone, without a name or brackets)"), this));
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("address"));
    // Wide enough for a long address with a name after it.
    edit_->setMinimumWidth(edit_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 48);
    column->addWidget(edit_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
}

const char* CAddMemberDialog::Status() const {
    return ManualMemberStatus(newsLetter);
}

void CAddMemberDialog::accept() {
    address = FromQt(edit_->text());
    QDialog::accept();
}

}  // namespace lorrow::ui
