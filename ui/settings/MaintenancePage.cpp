#include "ui/settings/MaintenancePage.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTreeView>
#include <algorithm>

#include "engine/LorrowDlg.h"
#include "store/MemberIndex.h"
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
        engine, digest, [this] { Reopen(model_->Order()); }, block_);
    grid->addWidget(pending_, 3, 0, 1, 6);
    bounces_ = new CBouncesBox(
        engine, digest, [this] { Reopen(model_->Order()); }, block_);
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
    Reopen({});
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
    model_->Fill(list_, order);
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

void CMaintenancePage::GiveStatus(const char* status) {
    if (ReadOnly() || engine_.RefuseWhileBusy(CLorrowDlg::kListsNotChanged)) {
        return;
    }
    std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        ShowMessageBox(window(), kNoneSelected);
        return;
    }
    CMemberIndex finder(list_);
    for (int row : rows) {
        int index = finder.Find(model_->Address(row));
        if (index >= 0) {
            list_.members[static_cast<size_t>(index)].status = status;
        }
    }
    // The lines keep their places unless a status moved one among members
    // of the same address; the fill checks that.
    Reopen(model_->Order());
}

void CMaintenancePage::DeleteSelected() {
    if (ReadOnly() || engine_.RefuseWhileBusy(CLorrowDlg::kListsNotChanged)) {
        return;
    }
    std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        ShowMessageBox(window(), kNoneSelected);
        return;
    }
    CMemberIndex finder(list_);
    std::vector<char> removed(list_.members.size(), 0);
    for (int row : rows) {
        int index = finder.Find(model_->Address(row));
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
    Reopen(order);
}

void CMaintenancePage::AddNew() {
    if (ReadOnly()) {
        return;
    }
    CAddMemberDialog dialog(engine_.Context().configPath, digest_, window());
    if (RunModal(dialog) == QDialog::Accepted && !dialog.address.empty()) {
        // Added to the lists as they are saved now, and saved at once.
        AddResult result = AddResult::Added;
        engine_.ChangeLists([&] {
            result = AddNewMember(list_, dialog.address, dialog.Status());
            return result == AddResult::Added;
        });
        if (result != AddResult::Added) {
            ShowMessageBox(window(), AddResultText(result, dialog.address));
        }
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
    engine_.SaveLists();
}

}  // namespace lorrow::ui
