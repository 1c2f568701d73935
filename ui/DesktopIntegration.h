// CDesktopIntegration - the main window's life on the desktop: its tray
// icon, its desktop notifications and its place on the screen.
//
// Tray: the icon shows "checking" while a check runs, then "last check
// failed" (with the status line's text), "posts waiting" (with their count)
// or "idle"; its menu checks mail now, shows the window, or quits as File >
// Quit does (during a check: when the check ends). The window's close box
// hides it to the tray when one is available (said once), else the window
// asks (CMainWindow).
//
// Notifications, each switched by its Options key (read from the settings
// copy, which every cycle reloads): a failed check (the status line's text),
// posts that wait for a decision (at the end of the check that kept them),
// and a delivery stopped by the "Daily Limit". A notice is sent when its
// news is new: the same failure at every tick, the same number of posts
// waiting or the same day's limit are not told again, while the tray and the
// status line go on showing them. A click on one brings the window up.
//
// Place: restored from the user's configuration for the list folder before
// the window is first shown, saved when it hides to the tray and when it
// closes (CWindowGeometry).
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "ui/DesktopNotifier.h"
#include "ui/ListFolderChoice.h"
#include "ui/TrayIcon.h"
#include "ui/WindowGeometry.h"

namespace lorrow::ui {

class CMainWindow;

class CDesktopIntegration : public QObject {
    Q_OBJECT

public:
    struct COptions {
        CTrayIcon::Availability tray = CTrayIcon::Availability::System;
        QDBusConnection bus = QDBusConnection::sessionBus();
        QString configFile = CListFolderChoice::DefaultConfigFile();
    };

    CDesktopIntegration(CMainWindow& window, const QString& folder);
    CDesktopIntegration(CMainWindow& window, const QString& folder, COptions options);
    ~CDesktopIntegration() override;

    void RestoreGeometry();
    void SaveGeometry();

    CTrayIcon& Tray() { return tray_; }
    CDesktopNotifier& Notifier() { return notifier_; }

    // The notifications' first lines.
    static constexpr const char* kFailedSummary = "Mail check failed";
    static constexpr const char* kPostsWaitingSummary = "Posts wait for your decision";
    static constexpr const char* kDailyLimitSummary = "Sending stopped for today";

private:
    void ShowWindow();
    void OnCheckStarted();
    void OnCheckEnded();
    void OnDailyLimit(int limit, const std::string& renewal);
    // The summary with the list's name before it.
    QString Summary(const char* text) const;

    CMainWindow& window_;
    QString folder_;
    CTrayIcon tray_;
    CDesktopNotifier notifier_;
    CWindowGeometry geometry_;
    // What was told last, so that it is not told again.
    QString failureTold_;
    int waitingTold_ = 0;
    QString limitTold_;
};

}  // namespace lorrow::ui
