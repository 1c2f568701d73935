// MinimalPipelinedClient - the least an SMTP client can do to deliver one
// message to many recipients with pipelining (RFC 2920): EHLO, then per
// batch MAIL FROM, the RCPTs and DATA in one write, the replies read, the
// body and the end line in the next write; QUIT at the end. The yardstick
// of the pipelining benchmark: about two round trips per batch.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "tests/support/SendAll.h"

namespace lorrow::bench {

namespace detail {

// Reads until `replies` whole final reply lines have arrived.
inline bool ReadReplies(int fd, int replies, std::string& pending) {
    int seen = 0;
    char buffer[65536];
    for (;;) {
        size_t start = 0;
        for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
            std::string line = pending.substr(start, end - start);
            start = end + 1;
            if (line.size() >= 4 && line[3] == ' ') {
                ++seen;
            }
        }
        pending.erase(0, start);
        if (seen >= replies) {
            return true;
        }
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return false;
        }
        pending.append(buffer, static_cast<size_t>(got));
    }
}

}  // namespace detail

// SendPipelined - `recipients` recipients in batches of `batch`, each the
// message `body` (CR LF lines, no end line); true when every reply came.
inline bool SendPipelined(const char* host, int port, int recipients, int batch, const std::string& body) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int noDelay = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, host, &address.sin_addr);
    address.sin_port = htons(static_cast<uint16_t>(port));
    std::string pending;
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              detail::ReadReplies(fd, 1, pending) && test::SendAll(fd, "EHLO client.test\r\n") &&
              detail::ReadReplies(fd, 1, pending);
    for (int first = 0; ok && first < recipients; first += batch) {
        int count = recipients - first < batch ? recipients - first : batch;
        std::string group = "MAIL FROM:<list@example.org>\r\n";
        for (int i = first; i < first + count; ++i) {
            group += "RCPT TO:<member" + std::to_string(i) + "@example.org>\r\n";
        }
        group += "DATA\r\n";
        ok = test::SendAll(fd, group) && detail::ReadReplies(fd, count + 2, pending) &&
             test::SendAll(fd, body + "\r\n.\r\n") && detail::ReadReplies(fd, 1, pending);
    }
    ok = ok && test::SendAll(fd, "QUIT\r\n") && detail::ReadReplies(fd, 1, pending);
    ::close(fd);
    return ok;
}

}  // namespace lorrow::bench
