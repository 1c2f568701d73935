// CMaintenancePage - what the List and Digest Maintenance pages share: the
// member lines of the page's list, the five status buttons, "Add New" and
// "Delete", the list's pending subscription requests with "Approve" and
// "Drop", its bouncing members with "Re-enable", and the "Browse..." choosers
// of its file fields.
//
// Status changes, deletes (after a question) and manual adds act on the
// page's own copy of the list, which its lines show, and are kept as
// CMemberEdits; after each one the page opens again (the lines filled anew,
// the page's settings read again from the file, so a name typed but not
// stored is replaced). The sheet's OK makes the changes again on the lists
// the engine uses and saves both lists (a save that fails puts the lists in
// use back and keeps the changes on the page); Cancel drops them, so the
// lists and their files stay as they were. Approve, Drop and Re-enable act
// at once, and the page's copy is made again from the lists with the
// page's changes on top. A list whose file did not load is shown read-only.
#pragma once

#include <string>
#include <vector>

#include "store/MemberList.h"
#include "store/MemberMaintenance.h"
#include "ui/settings/PropertyPage.h"

class QPushButton;
class QTreeView;

namespace lorrow::ui {

class CMemberLinesModel;
class CPendingRequestsBox;
class CBouncesBox;

class CMaintenancePage : public CLRWPropertyPage {
    Q_OBJECT
public:
    static constexpr const char* kNoneSelected = "No members selected!";

    CMaintenancePage(CLorrowDlg& engine, const QString& caption, CMembers& list, bool digest);

    void Store() override;

    QTreeView* MemberView() const { return view_; }
    CMemberLinesModel* Lines() const { return model_; }
    CPendingRequestsBox* PendingBox() const { return pending_; }
    CBouncesBox* BounceBox() const { return bounces_; }
    // The selected lines, in the control's order.
    std::vector<int> SelectedRows() const;
    // The list as the page shows it: the engine's with the page's changes.
    const CMembers& WorkingList() const { return working_; }

    // The buttons' actions (the buttons call them).
    void GiveStatus(const char* status);
    void DeleteSelected();
    void AddNew();
    // ReadOnly - the page's list did not load from its file: its buttons
    // are off and no change is taken.
    bool ReadOnly() const;

protected:
    void Open() override;
    // The page's own settings: read into the fields, written at OK.
    virtual void ReadKeys() = 0;
    virtual void WriteKeys() = 0;

    // A file field with its "Browse..." button and chooser title.
    void Browse(std::string& field, const char* title);
    QPushButton* MakeButton(const char* label, const char* name);

    // The list control with the status, "Add New" and "Delete" buttons;
    // the derived page places its fields below.
    QWidget* MemberBlock() const { return block_; }

private:
    void Reopen(const std::vector<int>& order);
    // Rebuild - the page's copy made again from the engine's list, with the
    // page's changes on top; then Reopen.
    void Rebuild();
    std::vector<std::string> SelectedAddresses() const;

    CMembers& list_;
    // The page's copy (of either list: the class matters only for the files,
    // and this copy is never saved) and the changes made on it.
    CMemberList working_;
    CMemberEdits edits_;
    bool digest_;
    QWidget* block_;
    QTreeView* view_;
    CMemberLinesModel* model_;
    std::vector<QPushButton*> changeButtons_;
    CPendingRequestsBox* pending_;
    CBouncesBox* bounces_;
};

}  // namespace lorrow::ui
