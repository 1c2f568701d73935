/*
 * Builds the Preferences page and moves its settings between the store, the public fields and the
 * widgets. The constructor makes and lays out the widgets; Open reads the stored settings into the
 * fields and calls Refresh, and Store calls ReadBack and then writes the fields out. Exchange is
 * where each field is paired with its widget, so a setting takes part in four places that must
 * agree: its widget, Open, Exchange and Store. The check interval is also remembered at opening,
 * so that Store can tell whether the engine has to be told of a new one.
 */
#include "ui/settings/PreferencesPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/Settings.h"
#include "engine/LorrowDlg.h"
#include "ui/MessageBoxes.h"

namespace lorrow::ui {

namespace {

// The object name identifies the widget to code that looks it up, such as findChild, and is
// separate from the visible label. The parent owns the box.
QCheckBox* MakeBox(QWidget* parent, const char* label, const char* name) {
    auto* box = new QCheckBox(QString::fromLatin1(label), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

// The page's rows in one grid, so that the edits of the rows that have one
// stand in one column: a box alone spans the grid; a row with an edit has the
// box (or label) first, then the edit and an optional trailing text.
class CRows {
public:
    // Column 3 holds no widget of its own and takes the spare width, so the label, edit and
    // trailing text in columns 0 to 2 stay close together.
    explicit CRows(QGridLayout* grid) : grid_(grid) { grid_->setColumnStretch(3, 1); }
    // Spans all four columns, so a long label does not widen column 0 and push the edits to the
    // right.
    void Add(QWidget* alone) { grid_->addWidget(alone, row_++, 0, 1, 4); }
    void Add(QWidget* first, QLineEdit* edit, QWidget* parent, const char* after = nullptr) {
        grid_->addWidget(first, row_, 0);
        grid_->addWidget(edit, row_, 1);
        // Without a trailing text, column 2 of the row stays empty.
        if (after != nullptr) {
            grid_->addWidget(new QLabel(QString::fromLatin1(after), parent), row_, 2);
        }
        // Advances once per row, after all its parts are placed. The three single boxes added
        // first take rows 0 to 2, so "Check Mail every " and its edit share row 3.
        ++row_;
    }

private:
    // Borrowed: the page's layout owns the grid, and this helper lives only as long as the
    // constructor runs.
    QGridLayout* grid_;
    int row_ = 0;
};

}  // namespace

// Only builds the widgets; the stored values arrive in Open. Qt moves the Tab focus in the order
// widgets are created, and the creation order here follows the rows from top to bottom, so a new
// widget should be created at the place where it is shown.
CLRWPropertyPage2::CLRWPropertyPage2(CLorrowDlg& engine)
    : CLRWPropertyPage(engine, QStringLiteral("Preferences")) {
    moderated_ = MakeBox(this, "Moderated List", "moderatedList");
    checkOnStart_ = MakeBox(this, "Check mail on startup", "checkmailOnStart");
    ignoreWhoBox_ = MakeBox(this, "Ignore WHO requests", "ignoreWho");
    interval_ = MakeEdit(this, "checkInterval");
    postMembers_ = MakeBox(this, "Only post messages from Members", "postMemberMessageOnly");
    loggingBox_ = MakeBox(this, "Enable logging of all activity to QKLog.txt", "logging");
    useCommand_ = MakeBox(this, "Use Command Prefix", "useCommandPrefix");
    command_ = MakeEdit(this, "commandPrefix");
    useList_ = MakeBox(this, "Use List Message Prefix", "useListPrefix");
    list_ = MakeEdit(this, "listPrefix");
    limit_ = MakeBox(this, "Limit maximum message size to", "limitMessageSize");
    maxSize_ = MakeEdit(this, "maxMessageSize");
    newsLetter_ = MakeBox(this, "News Letter Mode", "newsLetterMode");
    // The provider's sending limits and pipelining.
    batchSize_ = MakeEdit(this, "batchSize");
    dailyLimit_ = MakeEdit(this, "dailyLimit");
    pipelining_ = MakeBox(this, "Use Pipelining", "pipelining");

    // Tooltips on the settings whose meaning the label alone does not give.
    for (auto [widget, tip] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {moderated_,
              "Every post is shown to you (or the moderators) for Accept or Reject before it "
              "goes to the list."},
             {ignoreWhoBox_, "WHO requests, which ask for the list of members, get no answer."},
             {interval_, "Minutes between automatic mail checks; 0 checks only when you ask."},
             {postMembers_, "Posts from addresses that are not members are not sent to the list."},
             {useCommand_,
              "Commands count only when their subject contains the prefix, in capitals (for "
              "example LIST-)."},
             {useList_,
              "Only messages whose subject contains the prefix are handled; the others stay on "
              "the server untouched."},
             {limit_, "Messages fetched from the server are cut to this many bytes."},
             {maxSize_, "The most bytes of a message that are kept when the limit is on."},
             {newsLetter_,
              "New members join as receive-only (Active RO): they get the posts but cannot "
              "post."},
             {batchSize_,
              "The most recipients in one message to the SMTP server; lower it when the "
              "provider refuses large messages."},
             {dailyLimit_,
              "The most recipients sent to in one day; the rest goes out the next day. 0 for "
              "no limit."},
             {pipelining_,
              "Sends SMTP commands in groups where the server offers it, which is faster for "
              "large lists."}}) {
        widget->setToolTip(QString::fromLatin1(tip));
    }

    // Stacks the grid, the run mode frame, the notifications group and a final stretch from top to
    // bottom.
    auto* column = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    column->addLayout(grid);
    CRows rows(grid);
    rows.Add(moderated_);
    rows.Add(checkOnStart_);
    rows.Add(ignoreWhoBox_);
    // A plain label takes the place of the box here, as this row has no switch of its own: the
    // number alone, with 0, turns the automatic checks off.
    rows.Add(new QLabel(QStringLiteral("Check Mail every "), this), interval_, this, "minutes.");
    rows.Add(postMembers_);
    rows.Add(loggingBox_);
    rows.Add(useCommand_, command_, this);
    rows.Add(useList_, list_, this);
    rows.Add(limit_, maxSize_, this, "bytes");
    rows.Add(newsLetter_);
    // The provider's sending limits and pipelining.
    rows.Add(new QLabel(QStringLiteral("Recipients Per Message"), this), batchSize_, this);
    // The trailing text spells out that 0 lifts the limit, which an operator could otherwise read
    // as sending nothing.
    rows.Add(new QLabel(QStringLiteral("Recipients Per Day"), this), dailyLimit_, this, "(0 for no limit)");
    rows.Add(pipelining_);

    // Confirmation of subscription requests.
    confirm_ = MakeBox(this, "Confirm Requests", "confirmRequests");
    confirm_->setToolTip(QStringLiteral(
        "Subscribe and unsubscribe requests take effect only when the requesting address answers a "
        "confirmation mail."));
    rows.Add(confirm_);

    // Standard list headers on posts and digests.
    listHeadersBox_ = MakeBox(this, "Add List Headers", "listHeaders");
    // Continues the same grid: the rows so far are 0 to 13, so this box stands in row 14, and
    // "Hold Days" below ends up in row 17.
    rows.Add(listHeadersBox_);

    // Held posts decided by the moderators' replies.
    moderateByMail_ = MakeBox(this, "Moderate By Mail", "moderateByMail");
    moderateByMail_->setToolTip(QStringLiteral(
        "Posts of a moderated list that nobody decides at the check are mailed to the moderators, whose "
        "APPROVE or REJECT reply decides them."));
    moderators_ = MakeEdit(this, "moderatorAddress");
    // The visible label is added as a separate widget and is not made the edit's buddy, so the
    // accessible name is what tells a screen reader which field this is.
    moderators_->setAccessibleName(QStringLiteral("Moderator Address"));
    holdDays_ = MakeEdit(this, "holdDays");
    holdDays_->setAccessibleName(QStringLiteral("Hold Days"));
    moderators_->setToolTip(QStringLiteral(
        "The addresses that receive held posts and decide them by replying APPROVE or REJECT."));
    holdDays_->setToolTip(
        QStringLiteral("Days after which a held post nobody decided is rejected; 0 keeps it."));
    rows.Add(moderateByMail_);
    // One edit holds several addresses, with blanks between them, and is stored as a single text.
    rows.Add(new QLabel(QStringLiteral("Moderator Address"), this), moderators_, this,
             "(separated by blanks)");
    rows.Add(new QLabel(QStringLiteral("Hold Days"), this), holdDays_, this, "(0 for no limit)");

    auto* frame = new QGroupBox(QStringLiteral("Process 'subscribe' requests as:"), this);
    auto* frameRow = new QHBoxLayout(frame);
    // The group allows one checked button at a time. It is owned by the page and is not itself a
    // widget, so the buttons still need the frame's layout to be placed.
    auto* group = new QButtonGroup(this);
    const char* const kModes[][2] = {
        {"Normal", "runModeNormal"}, {"List Only", "runModeListOnly"}, {"Digest Only", "runModeDigestOnly"}};
    // The order of kModes becomes the order of runModes_, which Exchange passes to dx.Radio
    // together with runMode. A new mode therefore belongs at the end, so that the existing buttons
    // keep their positions.
    for (const auto& mode : kModes) {
        auto* button = new QRadioButton(QString::fromLatin1(mode[0]), frame);
        button->setObjectName(QString::fromLatin1(mode[1]));
        group->addButton(button);
        frameRow->addWidget(button);
        runModes_.push_back(button);
    }
    column->addWidget(frame);

    // The desktop notifications, each of which the operator may turn off.
    auto* notifications = new QGroupBox(QStringLiteral("Desktop Notifications"), this);
    auto* notificationRows = new QVBoxLayout(notifications);
    // These boxes have the group box as their parent instead of the page, since they are laid out
    // inside it.
    notifyFailedCheck_ = MakeBox(notifications, "When a mail check fails", "notifyFailedCheck");
    notifyPostsWaiting_ =
        MakeBox(notifications, "When posts wait for a moderation decision", "notifyPostsWaiting");
    notifyDailyLimit_ =
        MakeBox(notifications, "When the Daily Limit stops the sending for today", "notifyDailyLimit");
    for (QCheckBox* box : {notifyFailedCheck_, notifyPostsWaiting_, notifyDailyLimit_}) {
        notificationRows->addWidget(box);
    }
    column->addWidget(notifications);
    // Takes the leftover height, so the groups keep their size at the top when the window is
    // taller than they need.
    column->addStretch(1);

    // The enable rule follows the boxes, whether the operator or a refresh
    // set them.
    for (QCheckBox* box : {useCommand_, useList_, limit_}) {
        connect(box, &QCheckBox::toggled, this, [this] { UpdateEnables(); });
    }
    // The toggled signal comes only when a box changes. The boxes start unset while a new edit
    // starts enabled, so without this call the three edits would stay enabled until their box was
    // first toggled.
    UpdateEnables();
    OfferHelp();
}

// Covers just the three box and edit pairs. The moderator address and hold days stay editable
// whether or not "Moderate By Mail" is set.
void CLRWPropertyPage2::UpdateEnables() {
    command_->setEnabled(useCommand_->isChecked());
    list_->setEnabled(useList_->isChecked());
    maxSize_->setEnabled(limit_->isChecked());
}

// Replaces the initial values given in the class, so the defaults passed here are the ones that
// count once the page is open. Logging, for example, starts as 0 in the class, but 1 is the
// default passed here.
void CLRWPropertyPage2::Open() {
    moderatedList = ReadNumber(kOptionsSection, "Moderated List", 0);
    checkInterval = ReadNumber(kOptionsSection, "Check Interval", 0);
    checkmailOnStart = ReadNumber(kOptionsSection, "CheckmailOnStart", 0);
    ignoreWho = ReadNumber(kOptionsSection, "Ignore Who", 0);
    postMemberMessageOnly = ReadNumber(kOptionsSection, "Post Member Message Only", 0);
    logging = ReadNumber(kOptionsSection, "Logging", 1);
    useCommandPrefix = ReadNumber(kOptionsSection, "Use Command Prefix", 0);
    commandPrefix = ReadText(kOptionsSection, "Command Prefix");
    useListPrefix = ReadNumber(kOptionsSection, "Use List Prefix", 0);
    listPrefix = ReadText(kOptionsSection, "List Prefix");
    newsLetterMode = ReadNumber(kOptionsSection, "News Letter Mode", 0);
    limitMessageSize = ReadNumber(kOptionsSection, "Limit Message Size", 0);
    maxMessageSize = ReadNumber(kOptionsSection, "Max Message Size", 0);
    runMode = ReadNumber(kOptionsSection, "Run Mode", 0);
    // The provider's sending limits and pipelining.
    batchSize = ReadNumber(kBatchSizeKey.section, kBatchSizeKey.name, kBatchSizeKey.defaultValue);
    // The section, name and default all come from the key constant, and Store writes through the
    // same constant, so the two cannot drift apart.
    dailyLimit = ReadNumber(kDailyLimitKey.section, kDailyLimitKey.name, kDailyLimitKey.defaultValue);
    pipelining = ReadNumber(kPipeliningKey.section, kPipeliningKey.name, kPipeliningKey.defaultValue);
    // The default of 1 means that a list without this setting asks for confirmation.
    confirmRequests = ReadNumber(kOptionsSection, kConfirmRequestsKey, 1);
    listHeaders = ReadNumber(kOptionsSection, kListHeadersKey, 0);
    moderateByMail = ReadNumber(kOptionsSection, kModerateByMailKey, 0);
    moderatorAddress = ReadText(kOptionsSection, kModeratorAddressKey);
    // The default is looked up in the setting's own description instead of being repeated here as
    // a number.
    holdDays = ReadNumber(kOptionsSection, kHoldDaysKey, SettingKey(kHoldDaysKey).numberDefault);
    notifyFailedCheck =
        ReadNumber(kOptionsSection, kNotifyFailedCheckKey, SettingKey(kNotifyFailedCheckKey).numberDefault);
    notifyPostsWaiting =
        ReadNumber(kOptionsSection, kNotifyPostsWaitingKey, SettingKey(kNotifyPostsWaitingKey).numberDefault);
    notifyDailyLimit =
        ReadNumber(kOptionsSection, kNotifyDailyLimitKey, SettingKey(kNotifyDailyLimitKey).numberDefault);
    // Keeps the interval as it was stored, for the comparison in Store; it has to be taken before
    // the operator's edits are read back into checkInterval.
    intervalAtOpening = checkInterval;
    // Comes last, once all the fields are filled, so that none is shown with its earlier value.
    Refresh();
}

// A setting left out here would be read by Open and written by Store without ever reaching its
// widget, so the operator's change to it would be lost.
void CLRWPropertyPage2::Exchange(CDataExchange& dx) {
    dx.Flag(moderated_, moderatedList);
    dx.Flag(checkOnStart_, checkmailOnStart);
    dx.Flag(ignoreWhoBox_, ignoreWho);
    dx.Setting(interval_, checkInterval, SettingKey("Check Interval"));
    dx.Flag(postMembers_, postMemberMessageOnly);
    dx.Flag(loggingBox_, logging);
    dx.Flag(useCommand_, useCommandPrefix);
    ExchangeSetting(dx, command_, commandPrefix, SettingKey("Command Prefix"));
    dx.Flag(useList_, useListPrefix);
    ExchangeSetting(dx, list_, listPrefix, SettingKey("List Prefix"));
    dx.Flag(limit_, limitMessageSize);
    dx.Setting(maxSize_, maxMessageSize, SettingKey("Max Message Size"));
    dx.Flag(newsLetter_, newsLetterMode);
    dx.Radio(runModes_, runMode);
    // The provider's sending limits and pipelining.
    dx.Int(batchSize_, batchSize, kBatchSizeKey.lowest, kBatchSizeKey.highest);
    // Takes its range directly from the key constant, whereas the calls to dx.Setting pass the
    // whole setting description.
    dx.Int(dailyLimit_, dailyLimit, kDailyLimitKey.lowest, kDailyLimitKey.highest);
    dx.Flag(pipelining_, pipelining);
    dx.Flag(confirm_, confirmRequests);
    dx.Flag(listHeadersBox_, listHeaders);
    dx.Flag(moderateByMail_, moderateByMail);
    dx.TextSetting(moderators_, moderatorAddress, SettingKey(kModeratorAddressKey));
    dx.Setting(holdDays_, holdDays, SettingKey(kHoldDaysKey));
    dx.Flag(notifyFailedCheck_, notifyFailedCheck);
    dx.Flag(notifyPostsWaiting_, notifyPostsWaiting);
    dx.Flag(notifyDailyLimit_, notifyDailyLimit);
}

// ReadBack must come first, because everything after it works on the fields and not on the
// widgets.
void CLRWPropertyPage2::Store() {
    ReadBack();
    // Only a warning: the value is kept and stored as entered. With the limit on, 999 brings up
    // the message and 1000 does not; with the limit off, no size does.
    if (limitMessageSize != 0 && maxMessageSize < 1000) {
        ShowMessageBox(window(), kSizeCaution);
    }
    // An unchanged interval leaves the engine alone. If the page opened with 10 and 10 is still
    // there, nothing is called; if it now says 15, the engine gets 15.
    if (checkInterval != intervalAtOpening) {
        // Shows its own message when the timer cannot be started; the
        // settings are stored either way.
        engine_.SetCheckInterval(checkInterval);
    }
    // From here on each setting is written, changed or not. The names must match those in Open
    // letter for letter, or a setting would be stored under one name and read under another.
    WriteNumber(kOptionsSection, "Moderated List", moderatedList);
    WriteNumber(kOptionsSection, "CheckmailOnStart", checkmailOnStart);
    WriteNumber(kOptionsSection, "Check Interval", checkInterval);
    WriteNumber(kOptionsSection, "Ignore Who", ignoreWho);
    WriteNumber(kOptionsSection, "Post Member Message Only", postMemberMessageOnly);
    WriteNumber(kOptionsSection, "Use Command Prefix", useCommandPrefix);
    WriteText(kOptionsSection, "Command Prefix", commandPrefix);
    WriteNumber(kOptionsSection, "Use List Prefix", useListPrefix);
    WriteText(kOptionsSection, "List Prefix", listPrefix);
    WriteNumber(kOptionsSection, "Limit Message Size", limitMessageSize);
    WriteNumber(kOptionsSection, "Max Message Size", maxMessageSize);
    WriteNumber(kOptionsSection, "Run Mode", runMode);
    WriteNumber(kOptionsSection, "Logging", logging);
    WriteNumber(kOptionsSection, "News Letter Mode", newsLetterMode);
    // The provider's sending limits and pipelining.
    WriteNumber(kBatchSizeKey.section, kBatchSizeKey.name, batchSize);
    WriteNumber(kDailyLimitKey.section, kDailyLimitKey.name, dailyLimit);
    WriteNumber(kPipeliningKey.section, kPipeliningKey.name, pipelining);
    WriteNumber(kOptionsSection, kConfirmRequestsKey, confirmRequests);
    WriteNumber(kOptionsSection, kListHeadersKey, listHeaders);
    WriteNumber(kOptionsSection, kModerateByMailKey, moderateByMail);
    // The moderator address and the hold days below are stored even when moderation by mail is
    // off, so they are there again when it is turned on.
    WriteText(kOptionsSection, kModeratorAddressKey, moderatorAddress);
    WriteNumber(kOptionsSection, kHoldDaysKey, holdDays);
    WriteNumber(kOptionsSection, kNotifyFailedCheckKey, notifyFailedCheck);
    WriteNumber(kOptionsSection, kNotifyPostsWaitingKey, notifyPostsWaiting);
    WriteNumber(kOptionsSection, kNotifyDailyLimitKey, notifyDailyLimit);
}

}  // namespace lorrow::ui
