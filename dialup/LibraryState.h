// LibraryState - what one dial keeps between Dial and its dialing window.
//
// One set per process, serving one dial at a time; touched only on the
// caller's thread, except the notification target, which the service's
// thread reads under a lock (see PostDialEvent).
#pragma once

#include <QEvent>
#include <string>

#include "RasService.h"

class QObject;

namespace qkdial {

struct CLibraryState {
    std::string entryName;
    std::string userName;
    std::string password;
    std::string domain;
    // The current dial's handle; 0 means none. Dial's result.
    HRASCONN connection = 0;
};

CLibraryState& State();

// The message a notification becomes on the caller's thread (CCCD hex).
constexpr QEvent::Type kDialEventType = static_cast<QEvent::Type>(52429);

class CDialEvent : public QEvent {
public:
    CDialEvent(std::uint32_t state, std::uint32_t error)
        : QEvent(kDialEventType), state(state), error(error) {}
    std::uint32_t state;
    std::uint32_t error;
};

// Records the object that notifications are posted to (null: none; they
// are then dropped).
void SetNotificationTarget(QObject* target);

// The notifier handed to RasDialA. It only posts a CDialEvent to the
// recorded target, so that all work happens on the target's thread.
void PostDialEvent(unsigned int message, std::uint32_t state, std::uint32_t error);

}  // namespace qkdial
