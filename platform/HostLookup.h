// CHostLookup - a host name lookup that can be waited for in slices.
//
// getaddrinfo blocks for as long as the resolver likes (a silent name server
// holds it for tens of seconds), which no deadline of the caller can cut
// short. So a name that is not a numeric address is looked up on a thread of
// its own, and the caller waits for the answer in slices of its choosing; it
// may give up at any time. A lookup given up finishes on its thread and frees
// its own answer. A numeric address is resolved at once, without a thread.
#pragma once

#include <netdb.h>

#include <chrono>
#include <memory>
#include <string>

namespace lorrow {

class CHostLookup {
public:
    // Starts looking up `host` for the numeric `service` with `hints`.
    CHostLookup(const std::string& host, const std::string& service, const addrinfo& hints);
    // Gives the lookup up if it has not finished.
    ~CHostLookup();
    CHostLookup(const CHostLookup&) = delete;
    CHostLookup& operator=(const CHostLookup&) = delete;

    // WaitFor - waits at most `slice` for the answer; true once it is there.
    bool WaitFor(std::chrono::milliseconds slice);
    // The getaddrinfo result and the errno beside it, once finished.
    int Result() const;
    int Errno() const;
    // TakeAddresses - the addresses found (the caller frees them with
    // freeaddrinfo); null unless the lookup succeeded.
    addrinfo* TakeAddresses();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

namespace testing {
// DelayHostLookups - every lookup of a name that is not a numeric address
// waits `delay` first, as behind a slow name server; zero removes it.
void DelayHostLookups(std::chrono::milliseconds delay);
}  // namespace testing

}  // namespace lorrow
