/*
 * Ties the main window to the tray icon, the desktop notifications and the saved window place by
 * filling in their callbacks. When a check ends, the engine's last failure and the number of
 * waiting posts decide what the tray shows and whether a notification goes out. The texts and
 * count last handled are remembered, so that unchanged news is not sent again. The window is held
 * by reference and must outlive this object.
 */
#include "ui/DesktopIntegration.h"

#include <QLabel>

#include "ui/MainWindow.h"
#include "ui/Text.h"

namespace lorrow::ui {

CDesktopIntegration::CDesktopIntegration(CMainWindow& window, const QString& folder)
    : CDesktopIntegration(window, folder, COptions{}) {}

CDesktopIntegration::CDesktopIntegration(CMainWindow& window, const QString& folder, COptions options)
    : window_(window),
      folder_(folder),
      tray_(options.tray),
      notifier_(options.bus),
      geometry_(options.configFile) {
    tray_.onCheckNow = [this] {
        // As F5 does: not while a box or the settings take the input.
        if (window_.InputArea()->isEnabled()) {
            window_.CheckMail();
        }
    };
    tray_.onShow = [this] { ShowWindow(); };
    tray_.onQuit = [this] { window_.Quit(); };
    notifier_.onActivated = [this] { ShowWindow(); };
    // False tells the window that it was not hidden to the tray. The place is saved first, while
    // the window has not yet been reported hidden.
    window_.hideToTray = [this] {
        if (!tray_.Available()) {
            return false;
        }
        SaveGeometry();
        tray_.TellHidden();
        return true;
    };
    window_.onCheckStarted = [this] { OnCheckStarted(); };
    window_.onCheckEnded = [this] { OnCheckEnded(); };
    window_.OperatorUi().onDailyLimitReached = [this](int limit, const std::string& renewal) {
        OnDailyLimit(limit, renewal);
    };
    tray_.SetTitle(window_.windowTitle());
}

CDesktopIntegration::~CDesktopIntegration() {
    // These callbacks capture this object, while the window lives on; left set, the next check or
    // close would call into a destroyed object. The tray's and notifier's own callbacks go with
    // those members.
    window_.hideToTray = {};
    window_.onCheckStarted = {};
    window_.onCheckEnded = {};
    window_.OperatorUi().onDailyLimitReached = {};
}

void CDesktopIntegration::RestoreGeometry() {
    geometry_.Restore(window_, folder_);
}

void CDesktopIntegration::SaveGeometry() {
    geometry_.Save(window_, folder_);
}

void CDesktopIntegration::ShowWindow() {
    window_.showNormal();
    window_.raise();
    window_.activateWindow();
}

// With a list named Birds, "Mail check failed" becomes "Birds: Mail check failed"; without a name
// the text stands alone.
QString CDesktopIntegration::Summary(const char* text) const {
    const std::string& list = window_.Engine().Context().settings.listName;
    return list.empty() ? QString::fromLatin1(text) : ToQt(list) + ": " + QString::fromLatin1(text);
}

void CDesktopIntegration::OnCheckStarted() {
    tray_.SetTitle(window_.windowTitle());
    tray_.SetState(CTrayIcon::State::Checking);
}

void CDesktopIntegration::OnCheckEnded() {
    CEngineContext& context = window_.Engine().Context();
    const CSettings& settings = context.settings;
    tray_.SetTitle(window_.windowTitle());
    // The status line's first line; a quit that waits for the check is below.
    const QString status = window_.StatusLine()->text().section('\n', 0, 0);
    const int waiting = window_.OperatorUi().PostsWaiting();
    const QString waitingText = waiting == 1 ? QStringLiteral("1 post waits for you")
                                             : QStringLiteral("%1 posts wait for you").arg(waiting);

    if (context.lastFailure.Failed()) {
        const QString failure = ToQt(context.lastFailure.Text());
        if (settings.notifyFailedCheck != 0 && failure != failureTold_) {
            notifier_.Notify(CDesktopNotifier::Kind::FailedCheck, Summary(kFailedSummary), status);
        }
        // Remembered even when the notification is switched off, so switching it on later does not
        // announce a failure that was already there.
        failureTold_ = failure;
        tray_.SetState(CTrayIcon::State::Failed, ToQt(context.lastFailure.Text()));
    } else {
        // A check that succeeds forgets the failure, so the same one counts as news if it comes
        // back.
        failureTold_.clear();
    }
    if (waiting > 0) {
        // Any change of the count is news, a drop included: after 2 posts, another 2 is silent,
        // while 3 or 1 is told.
        if (settings.notifyPostsWaiting != 0 && waiting != waitingTold_) {
            notifier_.Notify(CDesktopNotifier::Kind::PostsWaiting, Summary(kPostsWaitingSummary),
                             waitingText + ". Open Lorrow to accept or reject them.");
        }
        // A failure keeps the tray's failed state even when posts wait; the notification about the
        // posts still goes out.
        if (!context.lastFailure.Failed()) {
            tray_.SetState(CTrayIcon::State::PostsWaiting, waitingText);
        }
    } else if (!context.lastFailure.Failed()) {
        tray_.SetState(CTrayIcon::State::Idle, status);
    }
    // Zero is stored as well, so counts of 2, 0, 2 tell the second 2 again.
    waitingTold_ = waiting;
}

void CDesktopIntegration::OnDailyLimit(int limit, const std::string& renewal) {
    const QString text =
        QStringLiteral("The Daily Limit of %1 recipients is reached; the sending goes on after %2.")
            .arg(limit)
            .arg(ToQt(renewal));
    // Every post of the day stops for the same limit: told once for it.
    if (text == limitTold_) {
        return;
    }
    limitTold_ = text;
    if (window_.Engine().Context().settings.notifyDailyLimit != 0) {
        notifier_.Notify(CDesktopNotifier::Kind::DailyLimit, Summary(kDailyLimitSummary), text);
    }
}

}  // namespace lorrow::ui
