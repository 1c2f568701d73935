#include "tests/support/RecordingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>

#include "tests/support/SendAll.h"

namespace lorrow::test {

namespace {

std::string Upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// IsTlsCommand - a client line that asks to start TLS.
bool IsTlsCommand(const std::string& line) {
    std::string upper = Upper(line);
    return upper == "STARTTLS\r\n" || upper == "STLS\r\n";
}

}  // namespace

CRecordingProxy::CRecordingProxy(const std::string& listenHost, const std::string& targetHost, int targetPort)
    : targetHost_(targetHost), targetPort_(targetPort) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, listenHost.c_str(), &address.sin_addr);
    socklen_t size = sizeof address;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), size) == 0 && ::listen(listenFd_, 8) == 0 &&
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port_ = ntohs(address.sin_port);
    }
}

CRecordingProxy::~CRecordingProxy() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    for (std::thread& relay : relays_) {
        relay.join();
    }
    ::close(listenFd_);
}

CRecordingProxy& CRecordingProxy::StripTlsOffer() {
    strip_ = true;
    return *this;
}

CRecordingProxy& CRecordingProxy::InjectAfterTlsReply(std::string bytes) {
    inject_ = std::move(bytes);
    return *this;
}

void CRecordingProxy::Start() {
    thread_ = std::thread([this] { Run(); });
}

std::string CRecordingProxy::ClientBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return clientBytes_;
}

void CRecordingProxy::Run() {
    while (!stop_) {
        pollfd entry{listenFd_, POLLIN, 0};
        if (::poll(&entry, 1, 50) <= 0) {
            continue;
        }
        int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            ++connections_;
            relays_.emplace_back([this, client] { Relay(client); });
        }
    }
}

std::string CRecordingProxy::FromServer(std::string& lines, bool& tlsAnswerDue, bool& raw) {
    std::string out;
    size_t end;
    while (!raw && (end = lines.find('\n')) != std::string::npos) {
        std::string line = lines.substr(0, end + 1);
        lines.erase(0, end + 1);
        std::string upper = Upper(line);
        if (strip_ && (upper.find("STARTTLS") != std::string::npos || upper == "STLS\r\n")) {
            // "250-STARTTLS" -> "250-XNOTLS": the code and the continuation
            // mark stay, the capability goes.
            size_t word = upper.find("STARTTLS") != std::string::npos ? upper.find("STARTTLS") : 0;
            line = line.substr(0, word) + "XNOTLS\r\n";
        }
        out += line;
        if (tlsAnswerDue) {
            out += inject_;
            raw = true;
        }
    }
    if (raw) {
        out += lines;
        lines.clear();
    }
    return out;
}

void CRecordingProxy::Relay(int client) {
    int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(targetPort_));
    ::inet_pton(AF_INET, targetHost_.c_str(), &address.sin_addr);
    if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(server);
        ::close(client);
        return;
    }
    std::string clientLine;   // the client's plain text line so far
    std::string serverLines;  // the server's plain text not yet relayed
    bool tlsAnswerDue = false;
    // Without an attack to play the bytes go through untouched (TLS from the
    // first byte included).
    bool clientRaw = !strip_ && inject_.empty();
    bool serverRaw = clientRaw;
    char buffer[65536];
    while (!stop_) {
        pollfd entries[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(entries, 2, 50) <= 0) {
            continue;
        }
        if (entries[0].revents != 0) {
            ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            std::string bytes(buffer, static_cast<size_t>(n));
            {
                std::lock_guard<std::mutex> lock(mutex_);
                clientBytes_ += bytes;
            }
            for (size_t i = 0; i < bytes.size() && !clientRaw; ++i) {
                clientLine += bytes[i];
                if (bytes[i] == '\n') {
                    if (IsTlsCommand(clientLine)) {
                        tlsAnswerDue = true;
                        clientRaw = true;
                    }
                    clientLine.clear();
                }
            }
            if (!SendAll(server, bytes)) {
                break;
            }
        }
        if (entries[1].revents != 0) {
            ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            std::string bytes(buffer, static_cast<size_t>(n));
            if (!serverRaw) {
                serverLines += bytes;
                bytes = FromServer(serverLines, tlsAnswerDue, serverRaw);
            }
            if (!SendAll(client, bytes)) {
                break;
            }
        }
    }
    ::close(server);
    ::close(client);
}

}  // namespace lorrow::test
