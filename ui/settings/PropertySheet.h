// CLRWPropertySheet - the modal settings sheet: Setup, Preferences, List
// Maintenance, Digest Maintenance and Dialup Networking, in this order, with
// OK and Cancel (no Apply).
//
// The first page is current (and so reads its settings) as soon as the sheet
// is made. Leaving a page reads it back; a page that fails its validation
// stays current. OK reads back the current page the same way, then stores
// every page that was shown, in page order, and closes; Cancel (or Escape)
// closes without storing anything: the maintenance pages' member changes too,
// which reach the lists only at OK.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "ui/settings/DialupPage.h"

class QStackedWidget;
class QTabBar;

namespace lorrow {
class CLorrowDlg;
}

namespace lorrow::ui {

class CLRWPropertyPage;
class CLRWPropertyPage1;
class CLRWPropertyPage2;
class CLRWPropertyPage3;
class CLRWPropertyPage4;

class CLRWPropertySheet : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Property Sheet";

    CLRWPropertySheet(CLorrowDlg& engine, DialupListFunction dialupList, QWidget* parent = nullptr);

    CLRWPropertyPage1& Setup() const { return *setup_; }
    CLRWPropertyPage2& Preferences() const { return *preferences_; }
    CLRWPropertyPage3& ListMaintenance() const { return *list_; }
    CLRWPropertyPage4& DigestMaintenance() const { return *digest_; }
    CLRWPropertyPage5& Dialup() const { return *dialup_; }
    CLRWPropertyPage& Page(int index) const { return *pages_[static_cast<size_t>(index)]; }
    int PageCount() const { return static_cast<int>(pages_.size()); }

    int CurrentPage() const;
    // SelectPage - as a click on the page's tab; false when the current page
    // failed its validation and stays.
    bool SelectPage(int index);

    // OK: false when the current page failed its validation, Lorrow.ini is
    // damaged (SettingsFileProblem, shown), the folder cannot be written
    // now (another operation or process has it: shown), or a key or a member
    // list could not be saved (shown); the sheet stays open. Every page
    // stores within one write of the folder.
    void accept() override;

private:
    void OnTabChanged(int index);

    CLorrowDlg& engine_;
    CLRWPropertyPage1* setup_;
    CLRWPropertyPage2* preferences_;
    CLRWPropertyPage3* list_;
    CLRWPropertyPage4* digest_;
    CLRWPropertyPage5* dialup_;
    std::vector<CLRWPropertyPage*> pages_;
    QTabBar* tabs_;
    QStackedWidget* stack_;
    bool reverting_ = false;
};

}  // namespace lorrow::ui
