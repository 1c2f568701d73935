#include "ui/settings/SetupPage.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "core/Settings.h"

namespace lorrow::ui {

namespace {
QLineEdit* MakeEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}
}  // namespace

CLRWPropertyPage1::CLRWPropertyPage1(CLorrowDlg& engine) : CLRWPropertyPage(engine, QStringLiteral("Setup")) {
    email_ = MakeEdit(this, "emailAddress");
    pop_ = MakeEdit(this, "popServer");
    smtp_ = MakeEdit(this, "smtpServer");
    userIdEdit_ = MakeEdit(this, "userId");
    passwordEdit_ = MakeEdit(this, "password");
    passwordEdit_->setEchoMode(QLineEdit::Password);
    listNameEdit_ = MakeEdit(this, "listName");
    digestNameEdit_ = MakeEdit(this, "digestName");
    timeOutEdit_ = MakeEdit(this, "timeOut");
    realNameEdit_ = MakeEdit(this, "realName");

    auto* grid = new QGridLayout(this);
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("EMail Address"), this), row, 0);
    grid->addWidget(email_, row++, 1, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Server(s)"), this), row, 0);
    auto* popLabel = new QLabel(QStringLiteral("POP3"), this);
    grid->addWidget(popLabel, row, 1);
    grid->addWidget(pop_, row, 2);
    grid->addWidget(new QLabel(QStringLiteral("SMTP"), this), row, 3);
    grid->addWidget(smtp_, row++, 4);
    grid->addWidget(new QLabel(QStringLiteral("User ID"), this), row, 0);
    grid->addWidget(userIdEdit_, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Password"), this), row, 0);
    grid->addWidget(passwordEdit_, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("List Name"), this), row, 0);
    grid->addWidget(listNameEdit_, row, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Used as the To: of outgoing list messages"), this), row++, 3,
                    1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Digest Name"), this), row, 0);
    grid->addWidget(digestNameEdit_, row, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Used as the To: of outgoing digest messages"), this), row++, 3,
                    1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Commands time out after"), this), row, 0);
    grid->addWidget(timeOutEdit_, row, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("seconds ( 10 - 700 )"), this), row++, 3, 1, 2);
    // The full name is carried, never shown.
    auto* realNameLabel = new QLabel(QStringLiteral("Real Name"), this);
    realNameLabel->hide();
    realNameEdit_->hide();
    grid->setRowStretch(row, 1);
    OfferHelp();
}

void CLRWPropertyPage1::Open() {
    emailAddress = ReadText(kSetupSection, "Email Address");
    popServer = ReadText(kSetupSection, "POP Server");
    smtpServer = ReadText(kSetupSection, "SMTP Server");
    realName = ReadText(kSetupSection, "Real Name");
    userId = ReadText(kSetupSection, "User ID");
    password = DecodePassword(ReadText(kSetupSection, "Password"));
    listName = ReadText(kOptionsSection, "List Name", "Lorrow");
    digestName = ReadText(kOptionsSection, "Digest Name", "QKDigest");
    timeOut = ReadNumber(kSetupSection, "Time Out", 30);
    Refresh();
}

void CLRWPropertyPage1::Exchange(CDataExchange& dx) {
    ExchangeText(dx, email_, emailAddress);
    ExchangeText(dx, pop_, popServer);
    ExchangeText(dx, smtp_, smtpServer);
    ExchangeText(dx, realNameEdit_, realName);
    ExchangeText(dx, userIdEdit_, userId);
    ExchangeText(dx, passwordEdit_, password);
    ExchangeText(dx, listNameEdit_, listName);
    ExchangeText(dx, digestNameEdit_, digestName);
    dx.Setting(timeOutEdit_, timeOut, SettingKey("Time Out"));
}

void CLRWPropertyPage1::Store() {
    ReadBack();  // leaving the page has validated it already
    WriteText(kSetupSection, "Email Address", emailAddress);
    WriteText(kSetupSection, "POP Server", popServer);
    WriteText(kSetupSection, "SMTP Server", smtpServer);
    WriteText(kSetupSection, "Real Name", realName);
    WriteText(kSetupSection, "User ID", userId);
    WriteText(kSetupSection, "Password", EncodePassword(password));
    WriteText(kOptionsSection, "List Name", listName);
    WriteText(kOptionsSection, "Digest Name", digestName);
    WriteNumber(kSetupSection, "Time Out", timeOut);
    Refresh();
}

}  // namespace lorrow::ui
