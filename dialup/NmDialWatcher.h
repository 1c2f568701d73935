// CNmDialWatcher - follows one activation and calls the dial's notifier.
//
// Lives on a thread of its own. Start subscribes to the active connection's
// and its devices' state signals, then reads the current state, so that a
// change between the activation and the subscription is not missed, and
// reports "Opening Port" and that state. After "Connected" or an error it reports
// nothing more.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include "NmStates.h"
#include "RasService.h"

namespace qkdial {

class CNmDialWatcher : public QObject {
    Q_OBJECT
public:
    CNmDialWatcher(const QDBusConnection& bus, const QString& activePath, RasDialFunc notifier);

public slots:
    void Start();

private slots:
    void OnActiveStateChanged(uint state, uint reason);
    void OnPropertiesChanged(const QString& interface, const QVariantMap& changed,
                             const QStringList& invalidated);
    void OnDeviceStateChanged(uint newState, uint oldState, uint reason);
    void OnVpnStateChanged(uint state, uint reason);

private:
    void Report(const std::optional<CDialReport>& report);

    QDBusConnection bus;
    QString activePath;
    RasDialFunc notifier;
    bool ended = false;
    std::optional<std::uint32_t> lastState;
};

}  // namespace qkdial
