// CLRWPropertyPage1 - the Setup page: the list's address, the two servers, the
// POP3 account, the list and digest names and the command time-out; each
// server's port and security, the SMTP login, and whether a password may go
// without security to a server on another machine ("Allow Plain Login",
// off unless ticked). The "Real Name" setting and
// the trusted certificates ride along, read at opening and written back at OK.
//
// OAuth 2.0: "POP Login" and "SMTP Login" may ask for it; the provider, its
// client ID (and secret), and for "Other" the endpoints and scopes are set
// here. "Sign in..." signs in in the system browser with the page's values
// and shows the account and the token's state beside it.
//
// "Test Settings" tries both servers with the values on the page (see
// CServerCheck), lists each step below the button, and for a certificate that
// did not verify asks whether to trust exactly that one; a Yes is kept on the
// page and stored at OK like the other fields.
#pragma once

#include "ui/settings/PropertyPage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace lorrow {
struct CSettings;
}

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
    int popPort = 0;
    int smtpPort = 0;
    int popSecurity = 0;
    int smtpSecurity = 0;
    int smtpLogin = 0;
    std::string smtpUserId;
    std::string smtpPassword;  // plain; encoded only in the file
    std::string popTrustedCertificate;
    std::string smtpTrustedCertificate;
    int allowPlainLogin = 0;
    int popLogin = 0;
    int oauthProvider = 0;
    std::string oauthClientId;
    std::string oauthClientSecret;  // plain; encoded only in the file
    std::string oauthAuthorizeUrl;
    std::string oauthTokenUrl;
    std::string oauthDeviceUrl;
    std::string oauthScopes;

    // SignIn - the "Sign in..." button: false when a field failed its
    // read-back or the sign-in did not finish (said in a box).
    bool SignIn();

    // TestSettings - the "Test Settings" button: false when a field failed
    // its read-back (the operator has been told) or a server failed.
    bool TestSettings();

protected:
    void Open() override;
    void Exchange(CDataExchange& dx) override;

private:
    // PageSettings - the engine's settings with this page's values.
    CSettings PageSettings() const;
    void UpdateLoginFields();
    void ShowSignInState();

    QLineEdit* email_;
    QLineEdit* pop_;
    QLineEdit* smtp_;
    QLineEdit* realNameEdit_;
    QLineEdit* userIdEdit_;
    QLineEdit* passwordEdit_;
    QLineEdit* listNameEdit_;
    QLineEdit* digestNameEdit_;
    QLineEdit* timeOutEdit_;
    QLineEdit* popPortEdit_;
    QLineEdit* smtpPortEdit_;
    QComboBox* popSecurityBox_;
    QComboBox* smtpSecurityBox_;
    QComboBox* smtpLoginBox_;
    QLineEdit* smtpUserIdEdit_;
    QLineEdit* smtpPasswordEdit_;
    QCheckBox* allowPlainLoginBox_;
    QComboBox* popLoginBox_;
    QComboBox* oauthProviderBox_;
    QLineEdit* oauthClientIdEdit_;
    QLineEdit* oauthClientSecretEdit_;
    QLineEdit* oauthAuthorizeUrlEdit_;
    QLineEdit* oauthTokenUrlEdit_;
    QLineEdit* oauthDeviceUrlEdit_;
    QLineEdit* oauthScopesEdit_;
    QPushButton* signInButton_;
    QLabel* signInState_;
    QPushButton* testButton_;
    QPlainTextEdit* testResult_;
};

}  // namespace lorrow::ui
