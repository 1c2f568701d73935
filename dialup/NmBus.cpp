#include "NmBus.h"

#include <QDBusMetaType>
#include <QDBusVariant>

namespace qkdial::nm {

namespace {

constexpr int kCallTimeoutMs = 15000;

}  // namespace

void RegisterTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<CSettingsMap>();
        qDBusRegisterMetaType<CStringMap>();
        return true;
    }();
    (void)registered;
}

QDBusMessage Call(const QDBusConnection& bus, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, path, interface, method);
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, kCallTimeoutMs);
}

bool IsReply(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool GetProperty(const QDBusConnection& bus, const QString& path, const QString& interface,
                 const QString& name, QVariant& value) {
    const QDBusMessage reply = Call(bus, path, kProperties, QStringLiteral("Get"), {interface, name});
    if (!IsReply(reply) || reply.arguments().isEmpty()) {
        return false;
    }
    value = reply.arguments().at(0).value<QDBusVariant>().variant();
    return true;
}

}  // namespace qkdial::nm
