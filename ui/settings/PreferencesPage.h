// CLRWPropertyPage2 - the Preferences page: moderation, start-up check, WHO,
// the check interval, who may post, logging, the two prefixes, the message
// size limit, newsletter mode, the run mode, and the provider's sending
// limits (recipients per message and per day) with SMTP pipelining, and
// which desktop notifications the window sends.
//
// Each of the boxes "Use Command Prefix", "Use List Message Prefix" and
// "Limit maximum message size to" enables its edit exactly while it is set; a
// disabled edit keeps its text, which OK stores like any other. At OK a
// changed check interval is handed to the engine at once.
#pragma once

#include <vector>

#include "ui/settings/PropertyPage.h"

class QAbstractButton;
class QCheckBox;
class QLineEdit;

namespace lorrow::ui {

class CLRWPropertyPage2 : public CLRWPropertyPage {
    Q_OBJECT
public:
    static constexpr const char* kSizeCaution =
        "Caution! The message size includes mail header information which can be several hundred bytes. To "
        "avoid truncating off the sender's address information it is recommended not to set this value below "
        "about 1000.";

    explicit CLRWPropertyPage2(CLorrowDlg& engine);

    void Store() override;

    int moderatedList = 0;
    int checkmailOnStart = 0;
    int ignoreWho = 0;
    int checkInterval = 0;
    int postMemberMessageOnly = 1;
    int logging = 0;
    int useCommandPrefix = 0;
    std::string commandPrefix;
    int useListPrefix = 0;
    std::string listPrefix;
    int limitMessageSize = 0;
    int maxMessageSize = 2500;
    int newsLetterMode = 0;
    int runMode = 0;
    int intervalAtOpening = 0;
    // The provider's sending limits and pipelining.
    int batchSize = 100;
    int dailyLimit = 0;
    int pipelining = 0;
    // Subscription requests wait for their owner's reply.
    int confirmRequests = 1;
    // "Add List Headers"
    int listHeaders = 0;
    // Moderation by mail.
    int moderateByMail = 0;
    std::string moderatorAddress;
    int holdDays = 14;
    // The desktop notifications.
    int notifyFailedCheck = 1;
    int notifyPostsWaiting = 1;
    int notifyDailyLimit = 1;

protected:
    void Open() override;
    void Exchange(CDataExchange& dx) override;

private:
    void UpdateEnables();

    QCheckBox* moderated_;
    QCheckBox* checkOnStart_;
    QCheckBox* ignoreWhoBox_;
    QLineEdit* interval_;
    QCheckBox* postMembers_;
    QCheckBox* loggingBox_;
    QCheckBox* useCommand_;
    QLineEdit* command_;
    QCheckBox* useList_;
    QLineEdit* list_;
    QCheckBox* limit_;
    QLineEdit* maxSize_;
    QCheckBox* newsLetter_;
    QCheckBox* listHeadersBox_;
    std::vector<QAbstractButton*> runModes_;
    // The provider's sending limits and pipelining.
    QLineEdit* batchSize_;
    QLineEdit* dailyLimit_;
    QCheckBox* pipelining_;
    QCheckBox* confirm_;
    QCheckBox* moderateByMail_;
    QLineEdit* moderators_;
    QLineEdit* holdDays_;
    QCheckBox* notifyFailedCheck_;
    QCheckBox* notifyPostsWaiting_;
    QCheckBox* notifyDailyLimit_;
};

}  // namespace lorrow::ui
