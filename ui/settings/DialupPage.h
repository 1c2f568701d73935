// CLRWPropertyPage5 - Dialup Networking: whether the check-mail cycle dials
// first, which phone-book entry, and the login to dial with.
//
// The choice list holds the entries the dial-up library names at opening,
// sorted (letter case ignored). Only a selected entry counts: text typed into
// the edit line that selects none is no entry, and OK then stores the empty
// text. The four dial-up controls are enabled exactly while the automatic
// dial-up box is set; disabled ones keep their contents and are stored.
#pragma once

#include <string>
#include <vector>

#include "ui/settings/PropertyPage.h"

class QCheckBox;
class QLineEdit;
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

protected:
    void Open() override;
    void Exchange(CDataExchange& dx) override;

private:
    void UpdateEnables();
    void SelectEntry(const std::string& name);

    DialupListFunction dialupList_;
    std::vector<std::string> entries_;
    QCheckBox* auto_;
    QLineEdit* choiceEdit_;
    QListWidget* choices_;
    QLineEdit* user_;
    QLineEdit* password_;
    QLineEdit* domain_;
};

// SplitDialupList - the non-empty pieces of a ","-separated list text,
// sorted with letter case ignored.
std::vector<std::string> SplitDialupList(const std::string& text);

}  // namespace lorrow::ui
