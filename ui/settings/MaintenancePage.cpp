#include "ui/settings/MaintenancePage.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTreeView>
#include <algorithm>

#include "engine/LorrowDlg.h"
#include "store/MemberAddress.h"
#include "store/MemberIndex.h"
#include "store/MemberLists.h"
#include "store/MemberMaintenance.h"
#include "ui/MessageBoxes.h"
#include "ui/settings/AddMemberDialog.h"
#include "ui/settings/BouncesBox.h"
#include "ui/settings/FileChooser.h"
#include "ui/settings/MemberLinesModel.h"
#include "ui/settings/ModalRunner.h"
#include "ui/settings/PendingRequestsBox.h"

namespace lorrow::ui {

namespace {
constexpr const char* kAnyFile = "All files (*)";
}

CMaintenancePage::CMaintenancePage(CLorrowDlg& engine, const QString& caption, CMembers& list, bool digest)
    : CLRWPropertyPage(engine, caption), list_(list), digest_(digest) {
    block_ = new QWidget(this);
    view_ = new QTreeView(block_);
    view_->setObjectName(QStringLiteral("members"));
    model_ = new CMemberLinesModel(this);
    view_->setModel(model_);
    view_->setRootIsDecorated(false);
    view_->setItemsExpandable(false);
    // Uniform rows let the view lay out a hundred thousand lines without
    // asking each one for its size.
    view_->setUniformRowHeights(true);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->header()->setStretchLastSection(true);
    // Room for a long address; the date needs less than the rest.
    view_->header()->resizeSection(0, 280);
    view_->header()->resizeSection(1, 80);

    auto* grid = new QGridLayout(block_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(view_, 0, 0, 1, 6);
    // One button per operator status, in that order.
    const char* const kButtons[][2] = {{"Full Access", "fullAccess"},
                                       {"Recv Only", "recvOnly"},
                                       {"Post Only", "postOnly"},
                                       {"InActive", "inActive"},
                                       {"Banned", "banned"}};
    int column = 0;
    for (const auto& entry : kButtons) {
        QPushButton* button = MakeButton(entry[0], entry[1]);
        const char* status = kOperatorStatuses[column];
        connect(button, &QPushButton::clicked, this, [this, status] { GiveStatus(status); });
        grid->addWidget(button, 1, column++);
        changeButtons_.push_back(button);
    }
    QPushButton* add = MakeButton("Add New", "addNew");
    connect(add, &QPushButton::clicked, this, [this] { AddNew(); });
    grid->addWidget(add, 1, column);
    QPushButton* remove = MakeButton("Delete", "delete");
    connect(remove, &QPushButton::clicked, this, [this] { DeleteSelected(); });
    grid->addWidget(remove, 2, column);
    pending_ = new CPendingRequestsBox(
        engine, digest, [this] { Rebuild(); }, block_);
    grid->addWidget(pending_, 3, 0, 1, 6);
    bounces_ = new CBouncesBox(
        engine, digest, [this] { Rebuild(); }, block_);
    grid->addWidget(bounces_, 4, 0, 1, 6);
    changeButtons_.push_back(add);
    changeButtons_.push_back(remove);
}

bool CMaintenancePage::ReadOnly() const {
    return engine_.Lists().IsDamaged(list_);
}

QPushButton* CMaintenancePage::MakeButton(const char* label, const char* name) {
    auto* button = new QPushButton(QString::fromLatin1(label), this);
    button->setObjectName(QString::fromLatin1(name));
    // Auto-default, as the sheet's buttons are: Enter presses the button that
    // has the focus, and the sheet's OK only when none has it.
    return button;
}

void CMaintenancePage::Open() {
    Rebuild();
}

void CMaintenancePage::Rebuild() {
    working_.members = list_.members;
    edits_.ApplyTo(working_);
    // The previous order serves when the lines still stand sorted in it.
    Reopen(model_->Order());
}

void CMaintenancePage::Reopen(const std::vector<int>& order) {
    // A list whose file did not load is shown, never changed.
    const QString damage = ReadOnly() ? QString::fromStdString("Read only: the list file did not load (" +
                                                               engine_.Lists().DamageText(list_) + ").")
                                      : QString();
    for (QPushButton* button : changeButtons_) {
        button->setEnabled(!ReadOnly());
    }
    view_->setToolTip(damage);
    model_->Fill(working_, order);
    pending_->Fill();
    bounces_->Fill();
    ReadKeys();
    Refresh();
}

std::vector<int> CMaintenancePage::SelectedRows() const {
    std::vector<int> rows;
    const QItemSelection selection = view_->selectionModel()->selection();
    for (const QItemSelectionRange& range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            rows.push_back(row);
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

std::vector<std::string> CMaintenancePage::SelectedAddresses() const {
    std::vector<std::string> addresses;
    for (int row : SelectedRows()) {
        addresses.emplace_back(model_->Address(row));
    }
    return addresses;
}

void CMaintenancePage::GiveStatus(const char* status) {
    if (ReadOnly()) {
        return;
    }
    std::vector<std::string> addresses = SelectedAddresses();
    if (addresses.empty()) {
        ShowMessageBox(window(), kNoneSelected);
        return;
    }
    CMemberIndex finder(working_);
    for (const std::string& address : addresses) {
        int index = finder.Find(address);
        if (index >= 0) {
            working_.members[static_cast<size_t>(index)].status = status;
        }
    }
    edits_.GiveStatus(std::move(addresses), status);
    // The lines keep their places unless a status moved one among members
    // of the same address; the fill checks that.
    Reopen(model_->Order());
}

void CMaintenancePage::DeleteSelected() {
    if (ReadOnly()) {
        return;
    }
    std::vector<std::string> addresses = SelectedAddresses();
    if (addresses.empty()) {
        ShowMessageBox(window(), kNoneSelected);
        return;
    }
    const char* listName = digest_ ? "the digest list" : "the mailing list";
    std::string question = addresses.size() == 1 ? "Delete " + addresses[0] + " from " + listName + "?"
                                                 : "Delete the " + std::to_string(addresses.size()) +
                                                       " selected members from " + listName + "?";
    if (!AskYesNo(window(), question + "\nThe lists change when the settings are closed with OK.")) {
        return;
    }
    CMemberIndex finder(working_);
    std::vector<char> removed(working_.members.size(), 0);
    for (const std::string& address : addresses) {
        int index = finder.Find(address);
        if (index >= 0) {
            finder.MarkRemoved(index);
            removed[static_cast<size_t>(index)] = 1;
        }
    }
    // The previous order with the removed members left out and the others
    // renumbered as they stand after the erase.
    std::vector<int> shift(removed.size(), 0);
    int gone = 0;
    for (size_t i = 0; i < removed.size(); ++i) {
        shift[i] = gone;
        gone += removed[i];
    }
    std::vector<int> order;
    order.reserve(removed.size() - static_cast<size_t>(gone));
    for (int index : model_->Order()) {
        if (static_cast<size_t>(index) < removed.size() && removed[static_cast<size_t>(index)] == 0) {
            order.push_back(index - shift[static_cast<size_t>(index)]);
        }
    }
    finder.EraseRemoved();
    edits_.Remove(std::move(addresses));
    Reopen(order);
}

void CMaintenancePage::AddNew() {
    if (ReadOnly()) {
        return;
    }
    CAddMemberDialog dialog(
        engine_.Context().configPath, digest_,
        [this](const CMailbox& mailbox) {
            return FindMember(working_, mailbox.address) != nullptr
                       ? AddResultText(AddResult::AlreadyMember, mailbox.address)
                       : std::string();
        },
        window());
    if (RunModal(dialog) == QDialog::Accepted && !dialog.mailbox.address.empty()) {
        // Into the page's lines; the lists get it at OK.
        AddMember(working_, dialog.mailbox.address, dialog.Status(), dialog.mailbox.name);
        edits_.Add(working_.members.back());
    }
    Reopen({});
}

void CMaintenancePage::Browse(std::string& field, const char* title) {
    if (!ReadBack()) {
        return;
    }
    std::optional<std::string> chosen = ChooseFile(window(), CFileChoice{title, kAnyFile});
    if (chosen) {
        field = *chosen;
        Refresh();
    }
}

void CMaintenancePage::Store() {
    ReadBack();
    WriteKeys();
    // The page's changes are made again on the lists as they are now (a
    // check may have changed them since the page opened), and both lists
    // saved, within the sheet's write of the folder.
    bool damaged = false;
    bool applied = false;
    std::vector<CMember> before;
    bool saved = engine_.ChangeLists([&] {
        if (edits_.Empty()) {
            return true;
        }
        if (engine_.Lists().IsDamaged(list_)) {
            damaged = true;
            return false;
        }
        before = list_.members;
        edits_.ApplyTo(list_);
        applied = true;
        return true;
    });
    if (saved) {
        edits_.Clear();
        Rebuild();
        return;
    }
    if (damaged) {
        ShowMessageBox(window(), "The member changes were not saved: the list file " +
                                     std::string(digest_ ? kDigestFileName : kListFileName) +
                                     " did not load (" + engine_.Lists().DamageText(list_) + ").");
    }
    if (applied) {
        // Not saved (the failure was shown): the lists in use go back to what
        // they were, and the page keeps its changes for another OK or Cancel.
        list_.members = std::move(before);
        engine_.RecountMembers();
    }
    NoteStoreFailed();
}

}  // namespace lorrow::ui
