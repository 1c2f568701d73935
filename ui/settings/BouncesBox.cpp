#include "ui/settings/BouncesBox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "engine/LorrowDlg.h"
#include "store/BounceRecord.h"
#include "ui/MessageBoxes.h"

namespace lorrow::ui {

CBouncesBox::CBouncesBox(CLorrowDlg& engine, bool digest, std::function<void()> changed, QWidget* parent)
    : QGroupBox(QStringLiteral("Bounces"), parent),
      engine_(engine),
      digest_(digest),
      changed_(std::move(changed)) {
    setObjectName(QStringLiteral("bounces"));
    view_ = new QTreeWidget(this);
    view_->setObjectName(QStringLiteral("bouncing"));
    view_->setHeaderLabels({QStringLiteral("Address"), QStringLiteral("Score"), QStringLiteral("Last Bounce"),
                            QStringLiteral("Held Back")});
    view_->setRootIsDecorated(false);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->header()->resizeSection(0, 240);
    auto* reenable = new QPushButton(QStringLiteral("Re-enable"), this);
    reenable->setObjectName(QStringLiteral("reenable"));
    connect(reenable, &QPushButton::clicked, this, [this] { ReenableSelected(); });
    auto* row = new QHBoxLayout(this);
    row->addWidget(view_, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(reenable);
    buttons->addStretch(1);
    row->addLayout(buttons);
}

void CBouncesBox::Fill() {
    view_->clear();
    const char* list = digest_ ? kBounceDigestName : kBounceListName;
    for (const CBounceEntry& entry : engine_.BounceRecord().Entries()) {
        if (entry.list != list) {
            continue;
        }
        auto* item = new QTreeWidgetItem(view_);
        item->setText(0, QString::fromStdString(entry.address));
        item->setText(1, QString::number(entry.score));
        item->setText(2, QString::fromStdString(BounceDayText(entry.lastDay)));
        item->setText(3, entry.disabledDay == 0
                             ? QString()
                             : QString::fromStdString("since " + BounceDayText(entry.disabledDay) + ", was " +
                                                      entry.keptStatus));
    }
}

void CBouncesBox::ReenableSelected() {
    std::vector<std::string> addresses;
    for (QTreeWidgetItem* item : view_->selectedItems()) {
        addresses.push_back(item->text(0).toStdString());
    }
    if (addresses.empty()) {
        ShowMessageBox(window(), "No members selected!");
        return;
    }
    for (const std::string& address : addresses) {
        engine_.ReenableMember(address);
    }
    Fill();
    changed_();
}

}  // namespace lorrow::ui
