/*
 * Sets the deadline for a wait, counting negative allowances as zero, and announces its expiry.
 */
#include "mail/MailSocket.h"

namespace lorrow {

void CMailSocket::StartTimer(long long milliseconds) {
    SetDeadline(Clock::now() + std::chrono::milliseconds(milliseconds > 0 ? milliseconds : 0));
}

void CMailSocket::OnTimedOut() {
    ui_.ShowTimedMessage(kTimeoutText, "");
}

}  // namespace lorrow
