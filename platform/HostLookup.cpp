/*
 * Looks up a host without holding up the caller: a numeric address is settled in the constructor,
 * and a name goes to a detached thread while the owner polls WaitFor. Both sides share one block
 * whose mutex guards the outcome, and the address list belongs to that block until TakeAddresses
 * hands it over.
 */
#include "platform/HostLookup.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace lorrow {

namespace {
std::atomic<long long> g_lookupDelayMs{0};
}

struct CHostLookup::Shared {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    int result = 0;
    int error = 0;
    addrinfo* addresses = nullptr;
};

CHostLookup::CHostLookup(const std::string& host, const std::string& service, const addrinfo& hints)
    : shared_(std::make_shared<Shared>()) {
    addrinfo numeric = hints;
    // Rules out a name-server query. EAI_NONAME then means that the host is not a numeric address;
    // other results are final, and no thread is started.
    numeric.ai_flags |= AI_NUMERICHOST;
    int result = ::getaddrinfo(host.c_str(), service.c_str(), &numeric, &shared_->addresses);
    if (result != EAI_NONAME) {
        shared_->result = result;
        shared_->error = errno;
        shared_->finished = true;
        return;
    }
    shared_->addresses = nullptr;
    // Captures copies and a share of the block, because the owner may be gone before getaddrinfo
    // returns.
    std::thread([shared = shared_, host, service, hints] {
        if (long long delay = g_lookupDelayMs.load(); delay > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        }
        addrinfo* found = nullptr;
        int result = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
        int error = errno;
        std::lock_guard<std::mutex> lock(shared->mutex);
        // Nobody is left to take the list, so the thread frees it.
        if (shared->abandoned) {
            if (found != nullptr) {
                ::freeaddrinfo(found);
            }
            return;
        }
        shared->result = result;
        shared->error = error;
        shared->addresses = found;
        shared->finished = true;
        shared->done.notify_all();
    }).detach();
}

CHostLookup::~CHostLookup() {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->abandoned = true;
    if (shared_->addresses != nullptr) {
        ::freeaddrinfo(shared_->addresses);
        shared_->addresses = nullptr;
    }
}

bool CHostLookup::WaitFor(std::chrono::milliseconds slice) {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    return shared_->done.wait_for(lock, slice, [this] { return shared_->finished; });
}

int CHostLookup::Result() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->result;
}

int CHostLookup::Errno() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->error;
}

// The caller must free the list with freeaddrinfo; a second call returns null.
addrinfo* CHostLookup::TakeAddresses() {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    addrinfo* taken = shared_->addresses;
    shared_->addresses = nullptr;
    return taken;
}

namespace testing {
void DelayHostLookups(std::chrono::milliseconds delay) {
    g_lookupDelayMs.store(delay.count());
}
}  // namespace testing

}  // namespace lorrow
