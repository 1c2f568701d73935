#include "NmDialWatcher.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QThread>

#include "NmBus.h"

namespace qkdial {

CNmDialWatcher::CNmDialWatcher(const QDBusConnection& bus, const QString& activePath, RasDialFunc notifier)
    : bus(bus), activePath(activePath), notifier(notifier) {}

void CNmDialWatcher::Start() {
    bus.connect(nm::kService, activePath, nm::kActive, QStringLiteral("StateChanged"), this,
                SLOT(OnActiveStateChanged(uint, uint)));
    bus.connect(nm::kService, activePath, nm::kProperties, QStringLiteral("PropertiesChanged"), this,
                SLOT(OnPropertiesChanged(QString, QVariantMap, QStringList)));
    bus.connect(nm::kService, activePath, nm::kVpn, QStringLiteral("VpnStateChanged"), this,
                SLOT(OnVpnStateChanged(uint, uint)));
    QVariant devices;
    if (nm::GetProperty(bus, activePath, nm::kActive, QStringLiteral("Devices"), devices)) {
        for (const QDBusObjectPath& device : qdbus_cast<QList<QDBusObjectPath>>(devices)) {
            bus.connect(nm::kService, device.path(), nm::kDevice, QStringLiteral("StateChanged"), this,
                        SLOT(OnDeviceStateChanged(uint, uint, uint)));
        }
    }
    // Read the state only now that every change from here on is heard (the
    // bus answers in order, so the subscriptions are in place by now).
    QVariant state;
    const bool present = nm::GetProperty(bus, activePath, nm::kActive, QStringLiteral("State"), state);
    Report(CDialReport{kStateOpenPort, 0});
    // An activation that is gone already failed before it was watched.
    Report(FromActiveState(present ? state.toUInt() : 4, 0));
}

void CNmDialWatcher::OnActiveStateChanged(uint state, uint reason) {
    Report(FromActiveState(state, reason));
}

void CNmDialWatcher::OnPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                         const QStringList& /*invalidated*/) {
    if (interface == nm::kActive && changed.contains(QStringLiteral("State"))) {
        // Without the StateChanged signal there is no reason to report.
        Report(FromActiveState(changed.value(QStringLiteral("State")).toUInt(), 0));
    }
}

void CNmDialWatcher::OnDeviceStateChanged(uint newState, uint /*oldState*/, uint /*reason*/) {
    Report(FromDeviceState(newState));
}

void CNmDialWatcher::OnVpnStateChanged(uint state, uint reason) {
    Report(FromVpnState(state, reason));
}

void CNmDialWatcher::Report(const std::optional<CDialReport>& report) {
    if (ended || !report) {
        return;
    }
    if (report->error == 0 && lastState == report->state) {
        return;  // the same step heard twice (a signal and a property change)
    }
    lastState = report->state;
    notifier(0xCCCD, report->state, report->error);
    if (report->error != 0 || (report->state & kStateConnected) != 0) {
        ended = true;
        QThread::currentThread()->quit();
    }
}

}  // namespace qkdial
