// CEmptyMailbox - a POP3 server with nothing waiting, for the benchmarks that
// run a check-mail cycle only for the mail it sends.
//
// Listens on host:port from construction (port 110 needs root) and answers
// every connection from its own thread: the greeting, "+OK" to each command,
// "+OK 0 0" to STAT, an empty listing to LIST and UIDL, and closes after
// QUIT. Commands are read a line at a time; a line longer than the buffer
// is answered in pieces, which no client of ours sends.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace lorrow::bench {

class CEmptyMailbox {
public:
    CEmptyMailbox(const char* host, int port) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int yes = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        ::inet_pton(AF_INET, host, &address.sin_addr);
        address.sin_port = htons(static_cast<uint16_t>(port));
        listening_ = ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::listen(listen_, 8) == 0;
        if (listening_) {
            thread_ = std::thread([this] { Serve(); });
        }
    }
    ~CEmptyMailbox() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        ::close(listen_);
    }
    CEmptyMailbox(const CEmptyMailbox&) = delete;
    CEmptyMailbox& operator=(const CEmptyMailbox&) = delete;

    bool Listening() const { return listening_; }

private:
    void Serve() {
        while (!stop_) {
            pollfd entry{listen_, POLLIN, 0};
            if (::poll(&entry, 1, 50) <= 0) {
                continue;
            }
            int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                Converse(fd);
                ::close(fd);
            }
        }
    }
    void Converse(int fd) {
        Put(fd, "+OK ready\r\n");
        std::string line;
        char c = 0;
        while (!stop_ && ::recv(fd, &c, 1, 0) == 1) {
            line += c;
            if (c != '\n') {
                continue;
            }
            std::string verb = line.substr(0, 4);
            line.clear();
            if (verb == "STAT") {
                Put(fd, "+OK 0 0\r\n");
            } else if (verb == "LIST" || verb == "UIDL") {
                Put(fd, "+OK\r\n.\r\n");
            } else if (verb == "QUIT") {
                Put(fd, "+OK bye\r\n");
                return;
            } else {
                Put(fd, "+OK\r\n");
            }
        }
    }
    static void Put(int fd, const std::string& text) { ::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

    int listen_ = -1;
    bool listening_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace lorrow::bench
