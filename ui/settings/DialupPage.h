// CLRWPropertyPage5 - Dialup Networking: whether the check-mail cycle dials
// first, which phone-book entry, and the login to dial with.
//
// The choice list holds the entries the dial-up library names, sorted
// (letter case ignored). The library is asked only when it is needed: at
// opening while automatic dial-up is on, when the box is set, or when the
// operator presses List Entries; a page opened with dial-up off contacts no
// network service and keeps the stored entry as it is. A listing that brings
// nothing says so in the line under the list. Once listed, only a selected
// entry counts: text typed into the edit line that selects none is no entry,
// and OK then stores the empty text. The four dial-up controls are enabled
// exactly while the automatic dial-up box is set; disabled ones keep their
// contents and are stored.
#pragma once

#include <string>
#include <vector>

#include "ui/settings/PropertyPage.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QListWidget;

namespace lorrow::ui {

// The dial-up library's phone-book listing (GetDialupList).
using DialupListFunction = void (*)(char* buffer, int size);

class CLRWPropertyPage5 : public CLRWPropertyPage {
    Q_OBJECT
public:
    CLRWPropertyPage5(CLorrowDlg& engine, DialupListFunction dialupList);

    void Store() override;

    int autoDialup = 0;
    std::string network;  // the selected entry, or empty
    std::string userName;
    std::string password;  // plain; encoded only in the file
    std::string domain;

    // The entries of the choice list, in its order.
    const std::vector<std::string>& Entries() const { return entries_; }
    // Whether the library was asked for them since the page opened.
    bool Listed() const { return listed_; }

    static constexpr const char* kNothingListedText =
        "The network service gave no dial-up entries; it may not be running. List Entries asks again.";

protected:
    void Open() override;
    void Exchange(CDataExchange& dx) override;

private:
    void UpdateEnables();
    void SelectEntry(const std::string& name);
    // Asks the library for its entries and shows them.
    void ListEntries();

    DialupListFunction dialupList_;
    std::vector<std::string> entries_;
    std::string stored_;  // "RAS Network" as the page found it
    bool listed_ = false;
    QCheckBox* auto_;
    QLineEdit* choiceEdit_;
    QListWidget* choices_;
    QPushButton* list_;
    QLabel* listState_;
    QLineEdit* user_;
    QLineEdit* password_;
    QLineEdit* domain_;
};

// SplitDialupList - the non-empty pieces of a ","-separated list text,
// sorted with letter case ignored.
std::vector<std::string> SplitDialupList(const std::string& text);

}  // namespace lorrow::ui
