// CDelayProxy - a TCP proxy on loopback that holds every byte for a fixed
// time in each direction, so that a round trip through it costs twice that
// delay, as over a slow network; and counts the client's flights.
//
// Listens on listenHost:listenPort, connects each accepted client to
// upstreamHost:upstreamPort, and forwards both ways from one thread per
// connection: what arrives is kept with its due time and written when due,
// in order. A flight is a piece the client sends after the server has sent
// something since the client's previous flight: each one costs a round trip
// (the connection's first flight, after the greeting, counts too).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace lorrow::bench {

class CDelayProxy {
public:
    CDelayProxy(const char* listenHost, int listenPort, const char* upstreamHost, int upstreamPort,
                int delayMilliseconds)
        : upstream_(Address(upstreamHost, upstreamPort)), delay_(delayMilliseconds) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int yes = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address = Address(listenHost, listenPort);
        listening_ = ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::listen(listen_, 16) == 0;
        if (listening_) {
            acceptor_ = std::thread([this] { Accept(); });
        }
    }
    ~CDelayProxy() {
        stop_ = true;
        if (acceptor_.joinable()) {
            acceptor_.join();
        }
        for (std::thread& t : connections_) {
            t.join();
        }
        ::close(listen_);
    }
    CDelayProxy(const CDelayProxy&) = delete;
    CDelayProxy& operator=(const CDelayProxy&) = delete;

    bool Listening() const { return listening_; }
    // Flights - the client flights counted so far; ResetFlights starts over.
    long Flights() const { return flights_; }
    void ResetFlights() { flights_ = 0; }

private:
    using Clock = std::chrono::steady_clock;
    struct Piece {
        Clock::time_point due;
        std::string bytes;
    };
    // One direction of a connection.
    struct Lane {
        int from;
        int to;
        std::deque<Piece> waiting;
        bool closed = false;
    };

    static sockaddr_in Address(const char* host, int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        ::inet_pton(AF_INET, host, &address.sin_addr);
        address.sin_port = htons(static_cast<uint16_t>(port));
        return address;
    }

    void Accept() {
        while (!stop_) {
            pollfd entry{listen_, POLLIN, 0};
            if (::poll(&entry, 1, 50) <= 0) {
                continue;
            }
            int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::connect(server, reinterpret_cast<const sockaddr*>(&upstream_), sizeof upstream_) != 0) {
                ::close(client);
                ::close(server);
                continue;
            }
            connections_.emplace_back([this, client, server] { Forward(client, server); });
        }
    }

    void Forward(int client, int server) {
        int noDelay = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        Lane up{client, server, {}, false};
        Lane down{server, client, {}, false};
        bool serverSpoke = true;  // the greeting comes first
        char buffer[65536];
        while (!stop_ && !(up.closed && up.waiting.empty()) && !(down.closed && down.waiting.empty())) {
            Clock::time_point now = Clock::now();
            int timeout = 50;
            for (Lane* lane : {&up, &down}) {
                while (!lane->waiting.empty() && lane->waiting.front().due <= now) {
                    const std::string& bytes = lane->waiting.front().bytes;
                    size_t done = 0;
                    while (done < bytes.size()) {
                        ssize_t n = ::send(lane->to, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
                        if (n <= 0) {
                            break;
                        }
                        done += static_cast<size_t>(n);
                    }
                    if (lane == &down) {
                        serverSpoke = true;
                    }
                    lane->waiting.pop_front();
                }
                if (!lane->waiting.empty()) {
                    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                        lane->waiting.front().due - now);
                    timeout = std::min<int>(timeout, static_cast<int>(wait.count()) + 1);
                }
            }
            pollfd entries[2] = {{client, static_cast<short>(up.closed ? 0 : POLLIN), 0},
                                 {server, static_cast<short>(down.closed ? 0 : POLLIN), 0}};
            if (::poll(entries, 2, timeout) <= 0) {
                continue;
            }
            Lane* lanes[2] = {&up, &down};
            for (int i = 0; i < 2; ++i) {
                if ((entries[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                    continue;
                }
                ssize_t got = ::recv(entries[i].fd, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    lanes[i]->closed = true;
                    continue;
                }
                if (i == 0 && serverSpoke) {
                    ++flights_;
                    serverSpoke = false;
                }
                lanes[i]->waiting.push_back(Piece{Clock::now() + std::chrono::milliseconds(delay_),
                                                  std::string(buffer, static_cast<size_t>(got))});
            }
        }
        ::shutdown(client, SHUT_RDWR);
        ::shutdown(server, SHUT_RDWR);
        ::close(client);
        ::close(server);
    }

    sockaddr_in upstream_;
    int delay_;
    int listen_ = -1;
    bool listening_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<long> flights_{0};
    std::thread acceptor_;
    std::vector<std::thread> connections_;
};

}  // namespace lorrow::bench
