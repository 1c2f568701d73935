// CRecordingProxy - a TCP relay between Lorrow and a real server, for tests.
//
// Listens on `listenHost` (a loopback address) on an ephemeral port (Port())
// and relays every connection to `targetHost`:`targetPort`, recording the
// bytes the client sent (ClientBytes(): plain text and TLS records alike, so
// a test can check that no credential went out in clear). Each connection
// runs in its own thread until either side closes.
//
// While the conversation is plain text the proxy can play an attacker on the
// path:
//  * StripTlsOffer(): the server's STARTTLS (SMTP EHLO) and STLS (POP3 CAPA)
//    lines are renamed, so the client sees no such capability;
//  * InjectAfterTlsReply(bytes): `bytes` are appended, in the same write, to
//    the server's answer to STARTTLS / STLS.
// After that answer the proxy relays raw bytes (the TLS session).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lorrow::test {

class CRecordingProxy {
public:
    CRecordingProxy(const std::string& listenHost, const std::string& targetHost, int targetPort);
    ~CRecordingProxy();
    CRecordingProxy(const CRecordingProxy&) = delete;
    CRecordingProxy& operator=(const CRecordingProxy&) = delete;

    int Port() const { return port_; }
    CRecordingProxy& StripTlsOffer();
    CRecordingProxy& InjectAfterTlsReply(std::string bytes);
    // Start - serves connections from now on, until destroyed.
    void Start();

    std::string ClientBytes() const;
    int Connections() const { return connections_; }

private:
    void Run();
    void Relay(int client);
    // FromServer - the server's plain text bytes as the client gets them.
    std::string FromServer(std::string& lineBuffer, bool& tlsAnswerDue, bool& raw);

    std::string targetHost_;
    int targetPort_;
    int listenFd_ = -1;
    int port_ = 0;
    bool strip_ = false;
    std::string inject_;
    std::thread thread_;
    std::vector<std::thread> relays_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::string clientBytes_;
};

}  // namespace lorrow::test
