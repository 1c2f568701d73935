// NmBus - names and small call helpers for talking to NetworkManager.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace qkdial::nm {

inline const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
inline const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
inline const QString kManager = QStringLiteral("org.freedesktop.NetworkManager");
inline const QString kSettingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
inline const QString kSettings = QStringLiteral("org.freedesktop.NetworkManager.Settings");
inline const QString kProfile = QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
inline const QString kActive = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
inline const QString kDevice = QStringLiteral("org.freedesktop.NetworkManager.Device");
inline const QString kVpn = QStringLiteral("org.freedesktop.NetworkManager.VPN.Connection");
inline const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// A profile's settings: setting name -> key -> value (a{sa{sv}}).
using CSettingsMap = QMap<QString, QVariantMap>;
using CStringMap = QMap<QString, QString>;

// Registers the container types above with QtDBus (once per process).
void RegisterTypes();

// Calls `method` and waits for the answer (bounded, so a hung service
// cannot hang the caller for long).
QDBusMessage Call(const QDBusConnection& bus, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& arguments = {});

bool IsReply(const QDBusMessage& reply);

// A property's value; false when it cannot be read.
bool GetProperty(const QDBusConnection& bus, const QString& path, const QString& interface,
                 const QString& name, QVariant& value);

}  // namespace qkdial::nm
