/*
 * Lets the operator edit the mail server, login and OAuth settings, try them against the servers,
 * and sign in with an OAuth provider. Open loads the fields from Lorrow.ini and shows them,
 * Exchange moves them to and from the controls, and Store writes them back. TestSettings and
 * SignIn first read the controls back and then work on a copy of the engine's settings with the
 * page's fields laid over it, so values not yet saved can be tried. A setting added here needs its
 * line in Open and Store, in Exchange if it has a control, and in PageSettings if the test or the
 * sign-in uses it.
 */
#include "ui/settings/SetupPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QUrl>

#include "core/Settings.h"
#include "engine/LorrowDlg.h"
#include "engine/ServerCheck.h"
#include "mail/oauth/OAuthSignIn.h"
#include "platform/Clock.h"
#include "ui/MessageBoxes.h"

namespace lorrow::ui {

namespace {
// The parent owns the new control and deletes it with the page, so nothing here needs a delete.
QLineEdit* MakeEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

// The order of the items is part of the file format: ExchangeChoice stores the index of the chosen
// entry, so a new entry belongs at the end, or numbers already saved would change their meaning.
QComboBox* MakeChoice(QWidget* parent, const char* name, std::initializer_list<const char*> items) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    for (const char* item : items) {
        box->addItem(QString::fromLatin1(item));
    }
    return box;
}

// ExchangeChoice - a stored number shown as the entry of that index; a
// number outside the list shows `outside`, the entry the engine takes it for
// (TLS for a security, no login for a login).
void ExchangeChoice(CDataExchange& dx, QComboBox* box, int& value, int outside) {
    // Once a field has failed, the choices after it keep their old values.
    if (dx.Failed()) {
        return;
    }
    if (dx.IsReadBack()) {
        // A number outside the list is replaced here by the entry shown for it. A stored security
        // of 7, for example, shows as TLS, the entry at index 2, and the read-back sets the field
        // to 2.
        value = box->currentIndex();
    } else {
        // Setting the index from code also emits currentIndexChanged when the index really
        // changes, so the boxes connected to UpdateLoginFields update the other controls during a
        // refresh as well.
        box->setCurrentIndex(value >= 0 && value < box->count() ? value : outside);
    }
}
// CBrowserSignInUi - the desktop's side of the browser sign-in: the system
// browser opens the address, and a window with Cancel waits for the answer
// while the program's events go on.
class CBrowserSignInUi : public COAuthSignInUi {
public:
    // Minimum and maximum are both 0, which makes QProgressDialog show a busy indicator instead of
    // a percentage, as the length of the wait is not known.
    explicit CBrowserSignInUi(QWidget* parent)
        : waiting_(QStringLiteral("Waiting for the sign-in in your browser (at most 5 minutes)..."),
                   QStringLiteral("Cancel"), 0, 0, parent) {
        waiting_.setWindowTitle(QStringLiteral("Sign in"));
        waiting_.setObjectName(QStringLiteral("signInWaiting"));
        waiting_.setWindowModality(Qt::WindowModal);
        // Without this, QProgressDialog holds itself back for a few seconds before it appears.
        waiting_.setMinimumDuration(0);
    }
    void OpenAddress(const std::string& url) override {
        waiting_.show();
        // StrictMode makes a malformed address invalid instead of letting Qt repair it. When the
        // desktop cannot open the address, the waiting window shows it, so that the operator can
        // open it by hand and the wait can still succeed.
        if (!QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode))) {
            waiting_.setLabelText(QStringLiteral("Open this address in a browser on this computer:\n") +
                                  QString::fromStdString(url));
        }
    }
    void ShowDeviceCode(const std::string& uri, const std::string& code) override {
        // Both values go in through one arg call. With two chained calls, a percent escape in the
        // address, such as %2F, could be taken for the place of the code.
        waiting_.setLabelText(QStringLiteral("Open %1 and enter the code %2")
                                  .arg(QString::fromStdString(uri), QString::fromStdString(code)));
        waiting_.show();
    }
    bool KeepWaiting() override {
        // The click on Cancel arrives only through the event loop, so wasCanceled could not change
        // during the wait without this call. Other events of the program are handled here too, so
        // code that waits through this class must be ready for its own buttons to be pressed.
        QApplication::processEvents();
        return !waiting_.wasCanceled();
    }

private:
    QProgressDialog waiting_;
};
}  // namespace

// Makes the controls, places them in a grid and then connects them. The order matters: a combo box
// emits currentIndexChanged when its first item is added, and UpdateLoginFields reads controls
// that must all exist by then. The fields are not read from the file here; the controls stay empty
// until Open runs.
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
    popPortEdit_ = MakeEdit(this, "popPort");
    smtpPortEdit_ = MakeEdit(this, "smtpPort");
    popSecurityBox_ = MakeChoice(this, "popSecurity", {"None", "STLS", "TLS"});
    smtpSecurityBox_ = MakeChoice(this, "smtpSecurity", {"None", "STARTTLS", "TLS"});
    // The positions must agree with the values of SmtpLoginMode, because UpdateLoginFields
    // compares the current index with them. The same holds for the POP login with PopLoginMode and
    // for the provider with OAuthProvider.
    smtpLoginBox_ =
        MakeChoice(this, "smtpLogin",
                   {"None", "With the User ID and Password above", "With its own User ID and Password",
                    "OAuth 2.0 (for the SMTP User ID, else the User ID)"});
    popLoginBox_ = MakeChoice(this, "popLogin", {"USER/PASS", "OAuth 2.0"});
    oauthProviderBox_ = MakeChoice(this, "oauthProvider", {"None", "Microsoft", "Google", "Other"});
    oauthClientIdEdit_ = MakeEdit(this, "oauthClientId");
    oauthClientSecretEdit_ = MakeEdit(this, "oauthClientSecret");
    oauthClientSecretEdit_->setEchoMode(QLineEdit::Password);
    oauthAuthorizeUrlEdit_ = MakeEdit(this, "oauthAuthorizeUrl");
    oauthTokenUrlEdit_ = MakeEdit(this, "oauthTokenUrl");
    oauthDeviceUrlEdit_ = MakeEdit(this, "oauthDeviceUrl");
    oauthScopesEdit_ = MakeEdit(this, "oauthScopes");
    signInButton_ = new QPushButton(QStringLiteral("Sign in..."), this);
    signInButton_->setObjectName(QStringLiteral("oauthSignIn"));
    signInState_ = new QLabel(this);
    signInState_->setObjectName(QStringLiteral("oauthState"));
    signInState_->setWordWrap(true);
    smtpUserIdEdit_ = MakeEdit(this, "smtpUserId");
    smtpPasswordEdit_ = MakeEdit(this, "smtpPassword");
    smtpPasswordEdit_->setEchoMode(QLineEdit::Password);
    allowPlainLoginBox_ = new QCheckBox(
        QStringLiteral("Allow Plain Login: send passwords without security to a server on another machine "
                       "(only on a network you trust)"),
        this);
    allowPlainLoginBox_->setObjectName(QStringLiteral("allowPlainLogin"));
    testButton_ = new QPushButton(QStringLiteral("Test Settings"), this);
    testButton_->setObjectName(QStringLiteral("testSettings"));
    testResult_ = new QPlainTextEdit(this);
    testResult_->setObjectName(QStringLiteral("testResult"));
    testResult_->setReadOnly(true);
    // Past 200 lines the oldest are dropped from the top, so the end of a long result stays
    // visible.
    testResult_->setMaximumBlockCount(200);

    auto* grid = new QGridLayout(this);
    // Row counts the grid's lines: the call that places the last control of a line passes row++
    // and so moves on to the next. The address field, for example, goes to row 0, column 1, one
    // row high and four columns wide, and the labels after it start in row 1. A control added to a
    // line must come before the call with row++.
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
    grid->addWidget(new QLabel(QStringLiteral("POP3 Port"), this), row, 0);
    grid->addWidget(popPortEdit_, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("Security"), this), row, 2);
    grid->addWidget(popSecurityBox_, row++, 3, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("SMTP Port"), this), row, 0);
    grid->addWidget(smtpPortEdit_, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("Security"), this), row, 2);
    grid->addWidget(smtpSecurityBox_, row++, 3, 1, 2);
    grid->addWidget(
        new QLabel(QStringLiteral("Port 0: the standard port of the security (POP3 110 / 995, SMTP 25 / "
                                  "587 / 465)"),
                   this),
        row++, 1, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("SMTP Login"), this), row, 0);
    grid->addWidget(smtpLoginBox_, row++, 1, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("SMTP User ID"), this), row, 0);
    grid->addWidget(smtpUserIdEdit_, row, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("SMTP Password"), this), row, 3);
    grid->addWidget(smtpPasswordEdit_, row++, 4);
    grid->addWidget(allowPlainLoginBox_, row++, 1, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("POP Login"), this), row, 0);
    grid->addWidget(popLoginBox_, row++, 1, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("OAuth Provider"), this), row, 0);
    grid->addWidget(oauthProviderBox_, row, 1, 1, 2);
    grid->addWidget(signInButton_, row++, 3, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("OAuth Client ID"), this), row, 0);
    grid->addWidget(oauthClientIdEdit_, row, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Secret"), this), row, 3);
    grid->addWidget(oauthClientSecretEdit_, row++, 4);
    grid->addWidget(signInState_, row++, 1, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Authorize URL"), this), row, 0);
    grid->addWidget(oauthAuthorizeUrlEdit_, row, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Token URL"), this), row, 3);
    grid->addWidget(oauthTokenUrlEdit_, row++, 4);
    grid->addWidget(new QLabel(QStringLiteral("Device URL"), this), row, 0);
    grid->addWidget(oauthDeviceUrlEdit_, row, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Scopes"), this), row, 3);
    grid->addWidget(oauthScopesEdit_, row++, 4);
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
    grid->addWidget(testButton_, row, 0);
    grid->addWidget(testResult_, row++, 1, 1, 4);
    connect(testButton_, &QPushButton::clicked, this, [this] { TestSettings(); });
    // These three boxes decide which of the login fields can be edited, so a change in one of them
    // sets the state of all those fields anew.
    connect(smtpLoginBox_, &QComboBox::currentIndexChanged, this, [this] { UpdateLoginFields(); });
    connect(popLoginBox_, &QComboBox::currentIndexChanged, this, [this] { UpdateLoginFields(); });
    connect(oauthProviderBox_, &QComboBox::currentIndexChanged, this, [this] { UpdateLoginFields(); });
    connect(signInButton_, &QPushButton::clicked, this, [this] { SignIn(); });
    // Each field is named for assistive tools by its key; the two combo
    // boxes are read by their labels (a label's buddy), which is what reaches
    // a screen reader for a combo box.
    for (auto [widget, name] : std::initializer_list<std::pair<QWidget*, std::string_view>>{
             {oauthClientIdEdit_, kOAuthClientIdKey},
             {oauthClientSecretEdit_, kOAuthClientSecretKey},
             {oauthAuthorizeUrlEdit_, kOAuthAuthorizeUrlKey},
             {oauthTokenUrlEdit_, kOAuthTokenUrlKey},
             {oauthDeviceUrlEdit_, kOAuthDeviceUrlKey},
             {oauthScopesEdit_, kOAuthScopesKey}}) {
        // The size is passed along because a string_view need not end in a null character.
        widget->setAccessibleName(QString::fromUtf8(name.data(), static_cast<int>(name.size())));
    }
    // Tooltips on the fields whose meaning the label alone does not give.
    for (auto [widget, tip] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {timeOutEdit_,
              "How long to wait for an answer from a mail server before the check gives up, "
              "in seconds."},
             {allowPlainLoginBox_,
              "Off, a password is sent only over TLS or to this machine itself; on, "
              "also in clear text to another machine."},
             {popPortEdit_, "The POP3 server's port; 0 takes the standard port of the security chosen."},
             {smtpPortEdit_, "The SMTP server's port; 0 takes the standard port of the security chosen."},
             {popSecurityBox_,
              "STLS starts TLS after connecting on the plain port; TLS connects encrypted "
              "from the start."},
             {smtpSecurityBox_,
              "STARTTLS starts TLS after connecting on the plain port; TLS connects "
              "encrypted from the start."},
             {smtpLoginBox_, "Whether and how Lorrow logs in to the SMTP server before it sends."},
             {popLoginBox_,
              "USER/PASS logs in with the password above; OAuth 2.0 with a token from the "
              "provider (Sign in)."},
             {signInButton_, "Opens the provider's sign-in and keeps the token it grants."},
             {testButton_,
              "Tries both servers with the settings above and shows each step; no mail is "
              "fetched or sent."}}) {
        widget->setToolTip(QString::fromLatin1(tip));
    }
    // The full name is carried, never shown.
    auto* realNameLabel = new QLabel(QStringLiteral("Real Name"), this);
    // Neither the label nor the edit is in the grid. As children of the page they would appear
    // over its other controls if they were not hidden. The edit still takes part in Exchange, so
    // the stored name goes through the page and back to the file.
    realNameLabel->hide();
    realNameEdit_->hide();
    // Row is now one past the last line used, so this empty row takes up spare height below the
    // controls.
    grid->setRowStretch(row, 1);
    OfferHelp();
}

// Runs once, when the page is first shown. It fills every field before Refresh, since a field left
// out would be shown, and later stored, with whatever it held before.
void CLRWPropertyPage1::Open() {
    emailAddress = ReadText(kSetupSection, "Email Address");
    popServer = ReadText(kSetupSection, "POP Server");
    smtpServer = ReadText(kSetupSection, "SMTP Server");
    realName = ReadText(kSetupSection, "Real Name");
    userId = ReadText(kSetupSection, "User ID");
    // The field holds the decoded password, and Store encodes it again. The SMTP password and the
    // OAuth client secret are treated the same way, so each DecodePassword here needs its
    // EncodePassword there.
    password = DecodePassword(ReadText(kSetupSection, "Password"));
    // For a key that has a default in the settings table, the fallback given here has no effect;
    // changing what a missing key shows then means changing the table.
    listName = ReadText(kOptionsSection, "List Name", "Lorrow");
    digestName = ReadText(kOptionsSection, "Digest Name", "QKDigest");
    timeOut = ReadNumber(kSetupSection, "Time Out", 30);
    popPort = ReadNumber(kSetupSection, kPopPortKey, 0);
    smtpPort = ReadNumber(kSetupSection, kSmtpPortKey, 0);
    popSecurity = ReadNumber(kSetupSection, kPopSecurityKey, 0);
    smtpSecurity = ReadNumber(kSetupSection, kSmtpSecurityKey, 0);
    smtpLogin = ReadNumber(kSetupSection, kSmtpLoginKey, 0);
    smtpUserId = ReadText(kSetupSection, kSmtpUserIdKey);
    smtpPassword = DecodePassword(ReadText(kSetupSection, kSmtpPasswordKey));
    // The two trusted certificates have no control and are absent from Exchange. They pass from
    // here to Store unchanged unless TestSettings replaces them after a Yes.
    popTrustedCertificate = ReadText(kSetupSection, kPopTrustedCertificateKey);
    smtpTrustedCertificate = ReadText(kSetupSection, kSmtpTrustedCertificateKey);
    allowPlainLogin = ReadNumber(kSetupSection, kAllowPlainLoginKey, 0);
    popLogin = ReadNumber(kSetupSection, kPopLoginKey, 0);
    oauthProvider = ReadNumber(kSetupSection, kOAuthProviderKey, 0);
    oauthClientId = ReadText(kSetupSection, kOAuthClientIdKey);
    oauthClientSecret = DecodePassword(ReadText(kSetupSection, kOAuthClientSecretKey));
    oauthAuthorizeUrl = ReadText(kSetupSection, kOAuthAuthorizeUrlKey);
    oauthTokenUrl = ReadText(kSetupSection, kOAuthTokenUrlKey);
    oauthDeviceUrl = ReadText(kSetupSection, kOAuthDeviceUrlKey);
    oauthScopes = ReadText(kSetupSection, kOAuthScopesKey);
    Refresh();
    // Called outright because Refresh does not always cause it: a box that stays at index 0, as
    // with a stored 0, emits no change, and the fields would keep the state they were made with.
    // It must follow Refresh, as it reads the boxes and not the fields.
    UpdateLoginFields();
    ShowSignInState();
}

void CLRWPropertyPage1::ShowSignInState() {
    // The time is taken once, so that the state is read and worded for the same moment.
    std::time_t now = CurrentTime();
    signInState_->setText(QString::fromStdString(SignInStateText(ReadSignInState(now), now)));
}

// Returns false without starting when a field fails its validation; otherwise the result is that
// of the sign-in. The typed values are used without being saved, so a new client ID can be tried
// before OK.
bool CLRWPropertyPage1::SignIn() {
    if (!ReadBack()) {
        return false;
    }
    CSettings settings = PageSettings();
    // KeepWaiting handles events during the sign-in, so a second click could otherwise start
    // another sign-in inside this one.
    signInButton_->setEnabled(false);
    std::string message;
    bool done = false;
    {
        // The inner block ends the sign-in and takes down the waiting window before the message
        // box opens. The message and the result are declared outside it because they are needed
        // afterwards.
        CBrowserSignInUi ui(this);
        COAuthSignIn signIn(settings, ui);
        done = signIn.WithBrowser(message);
    }
    signInButton_->setEnabled(true);
    // Shown anew whether or not the sign-in succeeded, so the label follows the state as it is
    // now.
    ShowSignInState();
    ShowMessageBox(this, message, done ? MessageIcon::Information : MessageIcon::Exclamation);
    return done;
}

// Works from the boxes' current entries, not from the fields, so it can run while the operator is
// still choosing. Disabling a control only stops editing: Exchange still reads it and Store still
// writes its value, so a choice that is tried and taken back loses nothing typed before.
void CLRWPropertyPage1::UpdateLoginFields() {
    int smtp = smtpLoginBox_->currentIndex();
    bool own = smtp == static_cast<int>(SmtpLoginMode::OwnLogin);
    bool smtpOAuth = smtp == static_cast<int>(SmtpLoginMode::OAuth);
    // The SMTP user ID serves both its own login and OAuth, while the SMTP password serves only
    // its own login. With OAuth chosen, the ID can be edited and the password cannot.
    smtpUserIdEdit_->setEnabled(own || smtpOAuth);
    smtpPasswordEdit_->setEnabled(own);
    bool oauth = smtpOAuth || popLoginBox_->currentIndex() == static_cast<int>(PopLoginMode::OAuth);
    passwordEdit_->setEnabled(!oauth || smtp == static_cast<int>(SmtpLoginMode::SameAsPop));
    bool other = oauthProviderBox_->currentIndex() == static_cast<int>(OAuthProvider::Other);
    // The casts give the list one element type; a braced list of different pointer types does not
    // compile in a range for. The list of line edits further down needs none.
    for (QWidget* field :
         {static_cast<QWidget*>(oauthProviderBox_), static_cast<QWidget*>(oauthClientIdEdit_),
          static_cast<QWidget*>(oauthClientSecretEdit_), static_cast<QWidget*>(signInButton_)}) {
        field->setEnabled(oauth);
    }
    for (QLineEdit* field :
         {oauthAuthorizeUrlEdit_, oauthTokenUrlEdit_, oauthDeviceUrlEdit_, oauthScopesEdit_}) {
        // The addresses and scopes open only for a provider of Other. With OAuth chosen for POP
        // and Microsoft as provider, the client ID can be edited but these four cannot.
        field->setEnabled(oauth && other);
    }
}

// Builds a separate CSettings, so the engine's own settings stay as they are. It takes the fields
// and not the controls, so a caller must have a successful ReadBack behind it to get what is on
// the screen.
CSettings CLRWPropertyPage1::PageSettings() const {
    // Starting from the engine's settings gives whatever is not set below the engine's value. That
    // includes the list name, the digest name and the real name, which the page holds but does not
    // pass on here.
    CSettings settings = engine_.Context().settings;
    settings.emailAddress = emailAddress;
    settings.popServer = popServer;
    settings.smtpServer = smtpServer;
    settings.userId = userId;
    settings.password = password;
    settings.timeOut = timeOut;
    settings.popPort = popPort;
    settings.smtpPort = smtpPort;
    settings.popSecurity = popSecurity;
    settings.smtpSecurity = smtpSecurity;
    settings.smtpLogin = smtpLogin;
    settings.smtpUserId = smtpUserId;
    settings.smtpPassword = smtpPassword;
    settings.popTrustedCertificate = popTrustedCertificate;
    settings.smtpTrustedCertificate = smtpTrustedCertificate;
    settings.allowPlainLogin = allowPlainLogin;
    settings.popLogin = popLogin;
    settings.oauthProvider = oauthProvider;
    settings.oauthClientId = oauthClientId;
    settings.oauthClientSecret = oauthClientSecret;
    settings.oauthAuthorizeUrl = oauthAuthorizeUrl;
    settings.oauthTokenUrl = oauthTokenUrl;
    settings.oauthDeviceUrl = oauthDeviceUrl;
    settings.oauthScopes = oauthScopes;
    return settings;
}

// Returns whether the checks passed with the settings as they were when the button was pressed. A
// certificate accepted afterwards does not change that result; it counts from the next test, which
// gets it through PageSettings.
bool CLRWPropertyPage1::TestSettings() {
    if (!ReadBack()) {
        return false;
    }
    testButton_->setEnabled(false);
    testResult_->setPlainText(QStringLiteral("Testing..."));
    // Refused (one step saying why) while a mail check or the digest runs:
    // they use the same kind of connection and watchdog.
    ServerCheckResult result;
    engine_.TestSettings(PageSettings(), result);
    QString text;
    for (const std::string& step : result.steps) {
        text += QString::fromStdString(step) + QLatin1Char('\n');
    }
    testResult_->setPlainText(text);
    // Only the exact certificate shown is offered, and only on a Yes.
    struct Offer {
        // The certificate and the stored value are references: the first into the result, which
        // lives to the end of this method, the second to a field of the page. Assigning to
        // offer.stored therefore changes popTrustedCertificate or smtpTrustedCertificate itself.
        const char* protocol;
        const UntrustedCertificate& certificate;
        std::string& stored;
    } offers[] = {{"POP3", result.popCertificate, popTrustedCertificate},
                  {"SMTP", result.smtpCertificate, smtpTrustedCertificate}};
    bool trusted = false;
    for (Offer& offer : offers) {
        // Present is tested first, so no question appears for a server that left no untrusted
        // certificate. POP3 and SMTP are asked about separately, and a No leaves the value stored
        // before as it was.
        if (offer.certificate.Present() &&
            AskYesNo(this, CServerCheck::TrustQuestion(offer.protocol, offer.certificate))) {
            // The value joins the server to the fingerprint, so the answer is recorded for this
            // server's certificate. It changes only the field; the file gets it in Store, and
            // Cancel drops it.
            offer.stored = TrustedCertificateValue(offer.certificate.server, offer.certificate.fingerprint);
            trusted = true;
        }
    }
    if (trusted) {
        testResult_->appendPlainText(QStringLiteral(
            "The certificate is trusted from now on (saved with OK). Press Test Settings again."));
    }
    testButton_->setEnabled(true);
    return result.Passed();
}

// Serves both directions, so one line per control covers showing and reading back. On a read-back
// the lines run in order, and values taken before a failing field stay in their fields although
// the page as a whole is refused.
void CLRWPropertyPage1::Exchange(CDataExchange& dx) {
    ExchangeSetting(dx, email_, emailAddress, SettingKey("Email Address"));
    ExchangeSetting(dx, pop_, popServer, SettingKey("POP Server"));
    ExchangeSetting(dx, smtp_, smtpServer, SettingKey("SMTP Server"));
    // The only text exchanged without a key's rules. Its edit is hidden, so its text stays as it
    // was shown and the field keeps its bytes.
    ExchangeText(dx, realNameEdit_, realName);
    ExchangeSetting(dx, userIdEdit_, userId, SettingKey("User ID"));
    ExchangeSetting(dx, passwordEdit_, password, SettingKey("Password"));
    ExchangeSetting(dx, listNameEdit_, listName, SettingKey("List Name"));
    ExchangeSetting(dx, digestNameEdit_, digestName, SettingKey("Digest Name"));
    dx.Setting(timeOutEdit_, timeOut, SettingKey("Time Out"));
    dx.Setting(popPortEdit_, popPort, SettingKey(kPopPortKey));
    // The last argument is worked out from the stored number before the call and matters only when
    // the page is shown. A number within the list is shown as its own entry.
    ExchangeChoice(dx, popSecurityBox_, popSecurity, static_cast<int>(SecurityOf(popSecurity)));
    dx.Setting(smtpPortEdit_, smtpPort, SettingKey(kSmtpPortKey));
    ExchangeChoice(dx, smtpSecurityBox_, smtpSecurity, static_cast<int>(SecurityOf(smtpSecurity)));
    ExchangeChoice(dx, smtpLoginBox_, smtpLogin, static_cast<int>(LoginModeOf(smtpLogin)));
    ExchangeSetting(dx, smtpUserIdEdit_, smtpUserId, SettingKey(kSmtpUserIdKey));
    ExchangeSetting(dx, smtpPasswordEdit_, smtpPassword, SettingKey(kSmtpPasswordKey));
    dx.Flag(allowPlainLoginBox_, allowPlainLogin);
    ExchangeChoice(dx, popLoginBox_, popLogin, static_cast<int>(PopLoginModeOf(popLogin)));
    ExchangeChoice(dx, oauthProviderBox_, oauthProvider, static_cast<int>(OAuthProviderOf(oauthProvider)));
    ExchangeSetting(dx, oauthClientIdEdit_, oauthClientId, SettingKey(kOAuthClientIdKey));
    ExchangeSetting(dx, oauthClientSecretEdit_, oauthClientSecret, SettingKey(kOAuthClientSecretKey));
    ExchangeSetting(dx, oauthAuthorizeUrlEdit_, oauthAuthorizeUrl, SettingKey(kOAuthAuthorizeUrlKey));
    ExchangeSetting(dx, oauthTokenUrlEdit_, oauthTokenUrl, SettingKey(kOAuthTokenUrlKey));
    ExchangeSetting(dx, oauthDeviceUrlEdit_, oauthDeviceUrl, SettingKey(kOAuthDeviceUrlKey));
    ExchangeSetting(dx, oauthScopesEdit_, oauthScopes, SettingKey(kOAuthScopesKey));
}

// Called for a page that was shown, within the sheet's one write of the folder. A write that fails
// does not end the method: the remaining keys are still tried, and the sheet afterwards asks for
// the first reason.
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
    // ReadNumber has clamped the numbers that have a range, so OK on an untouched page can write a
    // different number from the one in the file: with a range of 10 to 700, a stored 5 becomes 10.
    WriteNumber(kSetupSection, "Time Out", timeOut);
    WriteNumber(kSetupSection, kPopPortKey, popPort);
    WriteNumber(kSetupSection, kPopSecurityKey, popSecurity);
    WriteNumber(kSetupSection, kSmtpPortKey, smtpPort);
    WriteNumber(kSetupSection, kSmtpSecurityKey, smtpSecurity);
    WriteNumber(kSetupSection, kSmtpLoginKey, smtpLogin);
    WriteText(kSetupSection, kSmtpUserIdKey, smtpUserId);
    // Written even when the login chosen does not use it, so switching back later finds the
    // password again.
    WriteText(kSetupSection, kSmtpPasswordKey, EncodePassword(smtpPassword));
    WriteText(kSetupSection, kPopTrustedCertificateKey, popTrustedCertificate);
    WriteText(kSetupSection, kSmtpTrustedCertificateKey, smtpTrustedCertificate);
    WriteNumber(kSetupSection, kAllowPlainLoginKey, allowPlainLogin);
    WriteNumber(kSetupSection, kPopLoginKey, popLogin);
    WriteNumber(kSetupSection, kOAuthProviderKey, oauthProvider);
    WriteText(kSetupSection, kOAuthClientIdKey, oauthClientId);
    WriteText(kSetupSection, kOAuthClientSecretKey, EncodePassword(oauthClientSecret));
    WriteText(kSetupSection, kOAuthAuthorizeUrlKey, oauthAuthorizeUrl);
    WriteText(kSetupSection, kOAuthTokenUrlKey, oauthTokenUrl);
    WriteText(kSetupSection, kOAuthDeviceUrlKey, oauthDeviceUrl);
    WriteText(kSetupSection, kOAuthScopesKey, oauthScopes);
    // Puts the stored fields back in the controls, which the operator goes on using when a failed
    // write keeps the sheet open.
    Refresh();
}

}  // namespace lorrow::ui
