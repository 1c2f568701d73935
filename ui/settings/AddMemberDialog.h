// CAddMemberDialog - "Manual Add Member to List" (for the mailing list) and
// "Manual Add Member to Digest": one field for the address, alone or with a
// name ("Grace Hopper <grace@example.test>", as ParseMailbox reads it), and
// the newsletter flag, read from "Options" / "News Letter Mode" when the
// dialog is made.
//
// The field is checked as it is typed: a line under it says what OK would
// add, or why it would not, and OK is off while the field holds no address.
// OK on an address the page's check refuses (one the list holds already)
// says so and keeps the dialog open with the typing as it was; OK with the
// field empty closes it with nothing to add.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "store/MemberAddress.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace lorrow::ui {

class CAddMemberDialog : public QDialog {
    Q_OBJECT
public:
    // The refusal of an address the list cannot take, or empty.
    using Check = std::function<std::string(const CMailbox&)>;

    CAddMemberDialog(const std::string& configPath, bool digest, Check check = {}, QWidget* parent = nullptr);

    // The address and name as read back at OK (both empty: nothing to add),
    // and the status a member made from them gets: "Active RO" in newsletter
    // mode, else "Active".
    CMailbox mailbox;
    int newsLetter = 0;
    const char* Status() const;

    QLineEdit* AddressEdit() const { return edit_; }
    // The line under the field that tells what OK would do.
    QLabel* Verdict() const { return verdict_; }
    QPushButton* OkButton() const { return ok_; }

    void accept() override;

private:
    // The refusal of the field's text (empty when it can be added); the
    // address and name in `parsed`.
    std::string Refusal(CMailbox& parsed) const;
    void TextChanged();

    Check check_;
    QLineEdit* edit_;
    QLabel* verdict_;
    QPushButton* ok_;
};

}  // namespace lorrow::ui
