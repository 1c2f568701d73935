#include "LibraryState.h"

#include <QCoreApplication>
#include <mutex>

namespace qkdial {

namespace {

// Reserves the event number, so that no other part of the process is given it.
[[maybe_unused]] const int reservedEventType = QEvent::registerEventType(kDialEventType);

std::mutex targetLock;
QObject* target = nullptr;

}  // namespace

CLibraryState& State() {
    static CLibraryState state;
    return state;
}

void SetNotificationTarget(QObject* object) {
    std::lock_guard<std::mutex> guard(targetLock);
    target = object;
}

void PostDialEvent(unsigned int /*message*/, std::uint32_t state, std::uint32_t error) {
    // The lock keeps the target alive while posting: the window clears it
    // before it goes away, and Qt drops events still queued for it then.
    std::lock_guard<std::mutex> guard(targetLock);
    if (target != nullptr) {
        QCoreApplication::postEvent(target, new CDialEvent(state, error));
    }
}

}  // namespace qkdial
