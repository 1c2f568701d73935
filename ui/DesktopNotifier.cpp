/*
 * Sends notifications as asynchronous D-Bus calls and keeps, for each kind, the id the service
 * returned. That id goes out with the next notification of the kind, so that the service replaces
 * the earlier one, and it is also how a click signal is recognised as ours. A missing bus or a
 * failed call ends in a single log line.
 */
#include "ui/DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QVariantMap>

namespace lorrow::ui {

namespace {

const QString kInterface = QString::fromLatin1(CDesktopNotifier::kService);
// The action the desktop runs for a click on the notification itself.
const QString kDefaultAction = QStringLiteral("default");
// The "urgency" hint is a byte: 0 low, 1 normal, 2 critical.
constexpr uchar kNormalUrgency = 1;

}  // namespace

CDesktopNotifier::CDesktopNotifier(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    log = [](const QString& line) { qWarning().noquote() << line; };
    if (bus_.isConnected()) {
        // The empty service name accepts the signal from any sender, so the slot has to sort out
        // the ids itself.
        bus_.connect(QString(), QString::fromLatin1(kPath), kInterface, QStringLiteral("ActionInvoked"), this,
                     SLOT(OnActionInvoked(uint, QString)));
    }
}

void CDesktopNotifier::LogOnce(const QString& reason) {
    // One flag covers every reason: after a missing bus has been logged, a later call error stays
    // silent.
    if (logged_) {
        return;
    }
    logged_ = true;
    if (log) {
        log(QStringLiteral("Lorrow: desktop notifications are not shown: ") + reason);
    }
}

void CDesktopNotifier::Notify(Kind kind, const QString& summary, const QString& body) {
    if (!bus_.isConnected()) {
        LogOnce(QStringLiteral("no session bus"));
        return;
    }
    const int index = static_cast<int>(kind);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), QString::fromLatin1(kPath), kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(kDesktopEntry));
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(kNormalUrgency));
    // The service expects the arguments in this order. An id of 0 asks for a new notification,
    // another id replaces that one; the actions are pairs of key and label, and -1 leaves the
    // display time to the desktop.
    call << QStringLiteral("Lorrow") << shown_[index] << QString::fromLatin1(kIconName) << summary << body
         << QStringList{kDefaultAction, QStringLiteral("Show Lorrow")} << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, index](QDBusPendingCallWatcher* done) {
        QDBusPendingReply<uint> reply = *done;
        if (reply.isError()) {
            LogOnce(reply.error().message());
        } else {
            // If the reply is 7, the next notification of this kind sends 7. After an error the
            // previous id stays.
            shown_[index] = reply.value();
        }
        done->deleteLater();
    });
}

void CDesktopNotifier::OnActionInvoked(uint id, const QString& action) {
    // Kinds not shown yet hold 0, so an id of 0 would otherwise match one of them.
    if (id == 0 || action != kDefaultAction) {
        return;
    }
    for (uint shown : shown_) {
        if (shown == id) {
            if (onActivated) {
                onActivated();
            }
            return;
        }
    }
}

}  // namespace lorrow::ui
