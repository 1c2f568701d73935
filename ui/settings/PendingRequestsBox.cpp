/*
 * Shows the engine's pending requests of one kind, digest or not, and lets the operator approve or
 * drop the selected ones. Fill rebuilds the rows from the engine and hides each request's token in
 * its row; the two buttons collect those tokens, pass them to the engine one by one and fill the
 * view again. The view is therefore just a picture of the engine's state, and no request is kept
 * here.
 */
#include "ui/settings/PendingRequestsBox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "engine/LorrowDlg.h"
#include "platform/Clock.h"
#include "store/MemberList.h"
#include "ui/MessageBoxes.h"

namespace lorrow::ui {

namespace {
constexpr const char* kNoneSelected = "No requests selected!";
constexpr int kTokenRole = Qt::UserRole;
}  // namespace

// The view stays empty until Fill is called. The engine is held by reference and must outlive the
// box, and `changed` must hold a callable, since an approval calls it without a test.
CPendingRequestsBox::CPendingRequestsBox(CLorrowDlg& engine, bool digest, std::function<void()> changed,
                                         QWidget* parent)
    : QGroupBox(QStringLiteral("Pending Requests"), parent),
      engine_(engine),
      digest_(digest),
      changed_(std::move(changed)) {
    setObjectName(QStringLiteral("pendingRequests"));
    view_ = new QTreeWidget(this);
    view_->setObjectName(QStringLiteral("pending"));
    view_->setHeaderLabels(
        {QStringLiteral("Address"), QStringLiteral("Action"), QStringLiteral("Requested")});
    view_->setRootIsDecorated(false);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->header()->resizeSection(0, 240);
    view_->header()->resizeSection(1, 140);
    auto* approve = new QPushButton(QStringLiteral("Approve"), this);
    approve->setObjectName(QStringLiteral("approve"));
    auto* drop = new QPushButton(QStringLiteral("Drop"), this);
    drop->setObjectName(QStringLiteral("drop"));
    connect(approve, &QPushButton::clicked, this, [this] { ApproveSelected(); });
    connect(drop, &QPushButton::clicked, this, [this] { DropSelected(); });

    auto* row = new QHBoxLayout(this);
    row->addWidget(view_, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(approve);
    buttons->addWidget(drop);
    buttons->addStretch(1);
    row->addLayout(buttons);
}

void CPendingRequestsBox::Fill() {
    view_->clear();
    for (const CPendingRequest& request : engine_.PendingRequests().requests) {
        // Keeps a request only when its kind matches the box: with digest_ false, digest actions
        // are skipped.
        if (IsDigestAction(request.action) != digest_) {
            continue;
        }
        auto* item = new QTreeWidgetItem(view_);
        item->setText(0, QString::fromStdString(request.address));
        item->setText(1, QString::fromLatin1(ActionName(request.action)));
        item->setText(2, QString::fromStdString(FormatLocalTime(kJoinedFormat, request.requested)));
        item->setData(0, kTokenRole, QString::fromStdString(request.token));
    }
}

// Returns copies of the tokens, because Fill deletes the items they were read from.
std::vector<std::string> CPendingRequestsBox::SelectedTokens() const {
    std::vector<std::string> tokens;
    for (QTreeWidgetItem* item : view_->selectedItems()) {
        tokens.push_back(item->data(0, kTokenRole).toString().toStdString());
    }
    return tokens;
}

void CPendingRequestsBox::ApproveSelected() {
    std::vector<std::string> tokens = SelectedTokens();
    if (tokens.empty()) {
        ShowMessageBox(window(), kNoneSelected);
        return;
    }
    for (const std::string& token : tokens) {
        engine_.ApproveRequest(token);
    }
    // Refilled before the callback, so the box already shows the new state when changed_ runs.
    Fill();
    changed_();
}

void CPendingRequestsBox::DropSelected() {
    std::vector<std::string> tokens = SelectedTokens();
    if (tokens.empty()) {
        ShowMessageBox(window(), kNoneSelected);
        return;
    }
    for (const std::string& token : tokens) {
        engine_.DropRequest(token);
    }
    // changed_ is not called, as it is meant for approvals only.
    Fill();
}

}  // namespace lorrow::ui
