#include "NmService.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QThread>

#include "NmBus.h"
#include "NmDialWatcher.h"
#include "NmStates.h"

namespace qkdial {

namespace {

// The loopback device's profile is always up and reaches nothing beyond the
// machine: it is neither an entry to dial nor a sign of a link.
const QString kLoopback = QStringLiteral("loopback");

// Keeps a change of the profile in NetworkManager's memory only.
constexpr uint kUpdateInMemory = 0x2;

QString FromBytes(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

bool IsUnreachable(const QDBusMessage& reply) {
    const QString name = reply.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
           name == QLatin1String("org.freedesktop.DBus.Error.NoServer") ||
           name == QLatin1String("org.freedesktop.DBus.Error.Disconnected") ||
           name == QLatin1String("org.freedesktop.DBus.Error.Timeout");
}

std::uint32_t FailureCode(const QDBusMessage& reply) {
    return IsUnreachable(reply) ? kErrorServiceUnreachable : kErrorServiceFailed;
}

bool ReadSettings(const QDBusConnection& bus, const QString& profile, nm::CSettingsMap& settings) {
    const QDBusMessage reply = nm::Call(bus, profile, nm::kProfile, QStringLiteral("GetSettings"));
    if (!nm::IsReply(reply) || reply.arguments().isEmpty()) {
        return false;
    }
    settings = qdbus_cast<nm::CSettingsMap>(reply.arguments().at(0));
    return true;
}

}  // namespace

CNmService::CNmService(const QDBusConnection& bus) : bus(bus) {
    nm::RegisterTypes();
}

CNmService::~CNmService() {
    while (!watches.empty()) {
        StopWatcher(watches.begin()->first);
    }
}

std::unique_ptr<CNmService> CNmService::OnSystemBus() {
    const QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    if (!address.isEmpty()) {
        return OnBus(address);
    }
    return std::make_unique<CNmService>(QDBusConnection::systemBus());
}

std::unique_ptr<CNmService> CNmService::OnBus(const QString& address) {
    return std::make_unique<CNmService>(
        QDBusConnection::connectToBus(address, QStringLiteral("qkdial-") + address));
}

std::uint32_t CNmService::ListProfiles(std::vector<CProfile>& profiles) {
    if (!bus.isConnected()) {
        return kErrorServiceUnreachable;
    }
    const QDBusMessage reply =
        nm::Call(bus, nm::kSettingsPath, nm::kSettings, QStringLiteral("ListConnections"));
    if (!nm::IsReply(reply) || reply.arguments().isEmpty()) {
        return FailureCode(reply);
    }
    for (const QDBusObjectPath& path : qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0))) {
        nm::CSettingsMap settings;
        // A profile that vanished since the listing is simply not offered.
        if (ReadSettings(bus, path.path(), settings)) {
            const QVariantMap connection = settings.value(QStringLiteral("connection"));
            profiles.push_back(CProfile{path.path(), connection.value(QStringLiteral("id")).toString(),
                                        connection.value(QStringLiteral("type")).toString()});
        }
    }
    return kSuccess;
}

std::uint32_t CNmService::ListEntries(std::vector<std::string>& names) {
    std::vector<CProfile> profiles;
    if (const std::uint32_t code = ListProfiles(profiles); code != kSuccess) {
        return code;
    }
    for (const CProfile& profile : profiles) {
        if (profile.type != kLoopback) {
            names.push_back(profile.id.toStdString());
        }
    }
    return kSuccess;
}

std::uint32_t CNmService::ListConnections(std::vector<CActiveLink>& links) {
    if (!bus.isConnected()) {
        return kErrorServiceUnreachable;
    }
    QVariant active;
    if (!nm::GetProperty(bus, nm::kManagerPath, nm::kManager, QStringLiteral("ActiveConnections"), active)) {
        return kErrorServiceUnreachable;
    }
    for (const QDBusObjectPath& path : qdbus_cast<QList<QDBusObjectPath>>(active)) {
        QVariant id;
        QVariant type;
        if (nm::GetProperty(bus, path.path(), nm::kActive, QStringLiteral("Id"), id) &&
            !(nm::GetProperty(bus, path.path(), nm::kActive, QStringLiteral("Type"), type) &&
              type.toString() == kLoopback)) {
            links.push_back(CActiveLink{HandleFor(path.path()), id.toString().toStdString()});
        }
    }
    return kSuccess;
}

void CNmService::ApplyCredentials(const QString& profile, const CDialRequest& request) {
    if (request.userName.empty() && request.password.empty()) {
        return;
    }
    nm::CSettingsMap settings;
    if (!ReadSettings(bus, profile, settings)) {
        return;
    }
    const QString type =
        settings.value(QStringLiteral("connection")).value(QStringLiteral("type")).toString();
    const QString user = FromBytes(request.userName);
    const QString password = FromBytes(request.password);
    if (type == QLatin1String("pppoe") || type == QLatin1String("gsm") || type == QLatin1String("cdma")) {
        QVariantMap& own = settings[type];
        if (!user.isEmpty()) {
            own.insert(QStringLiteral("username"), user);
        }
        if (!password.isEmpty()) {
            own.insert(QStringLiteral("password"), password);
        }
    } else if (type == QLatin1String("vpn")) {
        QVariantMap& vpn = settings[type];
        if (!user.isEmpty()) {
            vpn.insert(QStringLiteral("user-name"), user);
        }
        if (!password.isEmpty()) {
            vpn.insert(QStringLiteral("secrets"),
                       QVariant::fromValue(nm::CStringMap{{QStringLiteral("password"), password}}));
        }
    } else {
        return;  // the type takes no login of its own
    }
    // A refusal is not fatal: NetworkManager's agents may still supply them.
    nm::Call(bus, profile, nm::kProfile, QStringLiteral("Update2"),
             {QVariant::fromValue(settings), kUpdateInMemory, QVariantMap()});
}

std::uint32_t CNmService::Dial(const CDialRequest& request, RasDialFunc notifier, HRASCONN& handle) {
    std::vector<CProfile> profiles;
    if (const std::uint32_t code = ListProfiles(profiles); code != kSuccess) {
        return code;
    }
    const QString wanted = FromBytes(request.entryName);
    const auto profile = std::find_if(profiles.begin(), profiles.end(),
                                      [&wanted](const CProfile& each) { return each.id == wanted; });
    if (profile == profiles.end()) {
        return kErrorCannotFindEntry;
    }
    ApplyCredentials(profile->path, request);
    const QVariant none = QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")));
    const QDBusMessage reply =
        nm::Call(bus, nm::kManagerPath, nm::kManager, QStringLiteral("ActivateConnection"),
                 {QVariant::fromValue(QDBusObjectPath(profile->path)), none, none});
    if (!nm::IsReply(reply) || reply.arguments().isEmpty()) {
        return IsUnreachable(reply) ? kErrorServiceUnreachable : kErrorActivationRefused;
    }
    const QString active = reply.arguments().at(0).value<QDBusObjectPath>().path();
    handle = HandleFor(active);
    StopWatcher(handle);

    CWatch watch;
    watch.thread = new QThread;
    watch.watcher = new CNmDialWatcher(bus, active, notifier);
    watch.watcher->moveToThread(watch.thread);
    QObject::connect(watch.thread, &QThread::started, watch.watcher, &CNmDialWatcher::Start);
    watches[handle] = watch;
    watch.thread->start();
    return kSuccess;
}

void CNmService::StopWatcher(HRASCONN handle) {
    const auto found = watches.find(handle);
    if (found == watches.end()) {
        return;
    }
    found->second.thread->quit();
    found->second.thread->wait();
    delete found->second.watcher;
    delete found->second.thread;
    watches.erase(found);
}

std::uint32_t CNmService::HangUp(HRASCONN handle) {
    const auto found = paths.find(handle);
    if (found == paths.end()) {
        return kErrorInvalidHandle;
    }
    const QString path = found.value();
    StopWatcher(handle);
    const QDBusMessage reply =
        nm::Call(bus, nm::kManagerPath, nm::kManager, QStringLiteral("DeactivateConnection"),
                 {QVariant::fromValue(QDBusObjectPath(path))});
    if (!nm::IsReply(reply)) {
        if (IsUnreachable(reply)) {
            return kErrorServiceUnreachable;
        }
        // NetworkManager no longer knows the connection: the handle is stale.
        paths.erase(found);
        handles.remove(path);
        return kErrorInvalidHandle;
    }
    paths.erase(found);
    handles.remove(path);
    return kSuccess;
}

HRASCONN CNmService::HandleFor(const QString& activePath) {
    const auto found = handles.constFind(activePath);
    if (found != handles.constEnd()) {
        return found.value();
    }
    const HRASCONN handle = nextHandle++;
    if (nextHandle == 0) {
        nextHandle = 1;  // 0 means "no connection" to every caller
    }
    handles.insert(activePath, handle);
    paths.insert(handle, activePath);
    return handle;
}

bool CNmService::ErrorText(std::uint32_t code, std::string& text) {
    const char* known = NmErrorText(code);
    if (known == nullptr) {
        return false;
    }
    text = known;
    return true;
}

}  // namespace qkdial
