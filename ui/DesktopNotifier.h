// CDesktopNotifier - desktop notifications through the notification service
// of the session bus (org.freedesktop.Notifications).
//
// Each kind of notification replaces the one of its kind shown before, so a
// notice that is repeated updates what the desktop shows instead of piling
// up. A call never waits: it goes out asynchronously, bounded by
// kCallTimeoutMilliseconds. Without a bus or a notification service nothing
// is shown and one line is logged, the first time only; the program never
// shows a box for it. A click on a notification calls onActivated.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>

namespace lorrow::ui {

class CDesktopNotifier : public QObject {
    Q_OBJECT

public:
    enum class Kind { FailedCheck = 0, PostsWaiting = 1, DailyLimit = 2 };
    static constexpr int kKinds = 3;
    static constexpr int kCallTimeoutMilliseconds = 3000;
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    // The name the desktop knows the program by: its icon and desktop entry.
    static constexpr const char* kIconName = "lorrow";
    static constexpr const char* kDesktopEntry = "org.lorrow.Lorrow";

    // `bus` is the session bus the service is looked for on.
    explicit CDesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // Notify - shows `summary` and `body`, replacing the last notification
    // of `kind`; returns at once.
    void Notify(Kind kind, const QString& summary, const QString& body);

    // The operator clicked one of our notifications.
    std::function<void()> onActivated;
    // Where the one line about a missing service goes (default: the
    // program's standard error, through Qt's logging).
    std::function<void(const QString&)> log;

private Q_SLOTS:
    void OnActionInvoked(uint id, const QString& action);

private:
    void LogOnce(const QString& reason);

    QDBusConnection bus_;
    uint shown_[kKinds] = {};
    bool logged_ = false;
};

}  // namespace lorrow::ui
