// CNmService - the dial-up service on NetworkManager, over D-Bus.
//
// Phone-book entries are NetworkManager's connection profiles (their
// connection.id), active links its active connections (their Id); the
// loopback profile counts as neither. A dial
// activates the first profile whose id equals the entry name; its progress
// is watched on a thread of its own (CNmDialWatcher) and reported as the
// states of NmStates.h. Hanging up deactivates the active connection.
//
// Handles are small non-zero numbers that this process gives to active
// connection paths as it meets them; a handle it never gave is not valid.
//
// User name and password given to a dial go into the profile before it is
// activated, for the types that carry them in their own settings (pppoe,
// gsm, cdma: username and password; vpn: user-name and the "password"
// secret). They are applied in memory only (Update2 with the in-memory
// flag), never written to disk; when NetworkManager refuses that, the dial
// goes on and NetworkManager asks its own secret agents. The domain has no
// place in NetworkManager's profiles and is not used.
#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QString>
#include <map>
#include <memory>

#include "DialService.h"

class QThread;

namespace qkdial {

class CNmDialWatcher;

class CNmService : public CDialService {
public:
    explicit CNmService(const QDBusConnection& bus);
    ~CNmService() override;

    // The system bus, or the bus at DBUS_SYSTEM_BUS_ADDRESS when it is set.
    static std::unique_ptr<CNmService> OnSystemBus();
    // The bus at `address` (for tests with a private bus).
    static std::unique_ptr<CNmService> OnBus(const QString& address);

    std::uint32_t ListEntries(std::vector<std::string>& names) override;
    std::uint32_t ListConnections(std::vector<CActiveLink>& links) override;
    std::uint32_t Dial(const CDialRequest& request, RasDialFunc notifier, HRASCONN& handle) override;
    std::uint32_t HangUp(HRASCONN handle) override;
    bool ErrorText(std::uint32_t code, std::string& text) override;

private:
    struct CProfile {
        QString path;
        QString id;
        QString type;
    };
    std::uint32_t ListProfiles(std::vector<CProfile>& profiles);
    void ApplyCredentials(const QString& profile, const CDialRequest& request);
    HRASCONN HandleFor(const QString& activePath);
    void StopWatcher(HRASCONN handle);

    QDBusConnection bus;
    QHash<QString, HRASCONN> handles;
    QHash<HRASCONN, QString> paths;
    HRASCONN nextHandle = 1;

    struct CWatch {
        QThread* thread = nullptr;
        CNmDialWatcher* watcher = nullptr;
    };
    std::map<HRASCONN, CWatch> watches;
};

}  // namespace qkdial
