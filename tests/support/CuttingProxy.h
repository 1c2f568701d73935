// CCuttingProxy - a loopback TCP proxy in front of a real server, for tests,
// that cuts its first connection once the client has sent a chosen command
// a number of times (the server never sees that command).
//
// It listens on `host` on an ephemeral port (Port()) and forwards each
// connection to `host`:`targetPort`. Later connections pass untouched.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace lorrow::test {

class CCuttingProxy {
public:
    // Cuts when the client sends `command` (a line prefix) the `cutAt`-th time.
    CCuttingProxy(const std::string& host, int targetPort, std::string command, int cutAt)
        : host_(host), targetPort_(targetPort), command_(std::move(command)), cutAt_(cutAt) {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address = Address(0);
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listenFd_, 4);
        socklen_t length = sizeof address;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~CCuttingProxy() {
        stop_ = true;
        thread_.join();
        ::close(listenFd_);
    }
    CCuttingProxy(const CCuttingProxy&) = delete;
    CCuttingProxy& operator=(const CCuttingProxy&) = delete;

    int Port() const { return port_; }
    bool Cut() const { return cut_; }

private:
    sockaddr_in Address(int port) const {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, host_.c_str(), &address.sin_addr);
        return address;
    }

    void Run() {
        for (int connection = 0; !stop_; ++connection) {
            pollfd entry{listenFd_, POLLIN, 0};
            if (::poll(&entry, 1, 50) <= 0) {
                --connection;
                continue;
            }
            int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in target = Address(targetPort_);
            if (client < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
                ::close(client);
                ::close(server);
                continue;
            }
            Forward(client, server, connection == 0);
            ::close(client);
            ::close(server);
        }
    }

    // Forward - until either side closes, or the cut.
    void Forward(int client, int server, bool mayCut) {
        std::string line;  // the client's line being assembled
        int seen = 0;
        char buffer[65536];
        while (!stop_) {
            pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(fds, 2, 50) <= 0) {
                continue;
            }
            if (fds[1].revents != 0) {
                ssize_t got = ::recv(server, buffer, sizeof buffer, 0);
                if (got <= 0 || ::send(client, buffer, static_cast<size_t>(got), MSG_NOSIGNAL) != got) {
                    return;
                }
            }
            if (fds[0].revents != 0) {
                ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    return;
                }
                std::string pass;
                for (ssize_t i = 0; i < got; ++i) {
                    line += buffer[i];
                    if (buffer[i] != '\n') {
                        continue;
                    }
                    if (mayCut && line.rfind(command_, 0) == 0 && ++seen == cutAt_) {
                        ::send(server, pass.data(), pass.size(), MSG_NOSIGNAL);
                        cut_ = true;
                        return;
                    }
                    pass += line;
                    line.clear();
                }
                if (::send(server, pass.data(), pass.size(), MSG_NOSIGNAL) !=
                    static_cast<ssize_t>(pass.size())) {
                    return;
                }
            }
        }
    }

    std::string host_;
    int targetPort_;
    std::string command_;
    int cutAt_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> cut_{false};
    std::thread thread_;
};

}  // namespace lorrow::test
