// CLRWPropertyPage1 - the Setup page: the list's address, the two servers, the
// POP3 account, the list and digest names and the command time-out. The
// "Real Name" setting rides along in a hidden field, read at opening and
// written back unchanged at OK.
#pragma once

#include "ui/settings/PropertyPage.h"

class QLineEdit;

namespace lorrow::ui {

class CLRWPropertyPage1 : public CLRWPropertyPage {
    Q_OBJECT
public:
    explicit CLRWPropertyPage1(CLorrowDlg& engine);

    void Store() override;

    // The fields, as last refreshed or read back.
    std::string emailAddress;
    std::string popServer;
    std::string smtpServer;
    std::string realName;
    std::string userId;
    std::string password;  // plain; encoded only in the file
    std::string listName;
    std::string digestName;
    int timeOut = 30;

protected:
    void Open() override;
    void Exchange(CDataExchange& dx) override;

private:
    QLineEdit* email_;
    QLineEdit* pop_;
    QLineEdit* smtp_;
    QLineEdit* realNameEdit_;
    QLineEdit* userIdEdit_;
    QLineEdit* passwordEdit_;
    QLineEdit* listNameEdit_;
    QLineEdit* digestNameEdit_;
    QLineEdit* timeOutEdit_;
};

}  // namespace lorrow::ui
