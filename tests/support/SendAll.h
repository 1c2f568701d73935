// SendAll - writes every byte of `bytes` to the socket `fd` (retrying short
// sends; no SIGPIPE); false when the peer is gone. For the test peers,
// proxies and yardstick clients, which talk plain blocking sockets.
#pragma once

#include <sys/socket.h>

#include <string_view>

namespace lorrow::test {

inline bool SendAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace lorrow::test
