// CAddMemberDialog - "Manual Add Member to List" (for the mailing list) and
// "Manual Add Member to Digest": one address field and the newsletter flag,
// read from "Options" / "News Letter Mode" when the dialog is made.
#pragma once

#include <QDialog>
#include <string>

class QLineEdit;

namespace lorrow::ui {

class CAddMemberDialog : public QDialog {
    Q_OBJECT
public:
    CAddMemberDialog(const std::string& configPath, bool digest, QWidget* parent = nullptr);

    // The address as typed (read back at OK) and the status a member made
    // from it gets: "Active RO" in newsletter mode, else "Active".
    std::string address;
    int newsLetter = 0;
    const char* Status() const;

    QLineEdit* AddressEdit() const { return edit_; }

    void accept() override;

private:
    QLineEdit* edit_;
};

}  // namespace lorrow::ui
