// CConfirmations - the pending subscription requests of the running engine:
// loading and saving them, asking an address to confirm, and the limits that
// keep a flood of forged requests down to a trickle of mail.
//
// A request is mailed to its address with the subject "CONFIRM <token>" and
// the reply file "LRWConfirm.txt" behind a line naming the action. One
// request exists per address and action: a repeat within 24 hours of the
// last confirmation mail gets none, a later one gets the same token again.
// A cycle sends at most "Max Requests Per Cycle" confirmation mails; the
// rest wait, oldest first, for the next cycles. A request counts as mailed
// only once its mail went (Mailed): one whose sending failed is queued again
// by the next cycle, and a repeat meanwhile is not turned away.
//
// The file is reloaded when each cycle begins and is written by the cycle's
// commit (Encode), so what a cycle that gave up changed is forgotten with
// it (Load again); outside a cycle an approval or a drop saves it.
// A damaged or unreadable file is reported and then left alone: until it
// reads again nothing is saved over it and no request is recorded (a request
// then gets no mail; the log says so).
#pragma once

#include <string>

#include "core/EngineContext.h"
#include "processing/OutgoingQueue.h"
#include "store/PendingRequests.h"

namespace lorrow {

inline constexpr const char* kConfirmFile = "LRWConfirm.txt";

class CConfirmations {
public:
    explicit CConfirmations(CEngineContext& context) : context_(context) {}

    CPendingRequests pending;

    // BeginCycle - reloads the file, drops expired requests, and queues the
    // confirmations still to be mailed (up to the cycle's limit), except
    // those that already wait in `waiting` (replies of a committed cycle
    // that a crash kept from going).
    void BeginCycle(OutgoingQueue& queue, const OutgoingQueue& waiting = {});
    // Load - reloads the file; false when it is damaged or unreadable
    // (reported unless `report` is false; saving stops until a load
    // succeeds).
    bool Load(bool report = true);
    // Save - writes the file; false when it is not written (a damaged file
    // is kept; a write error is reported).
    bool Save();
    // Usable - the file was read (or is missing), so requests can be kept.
    bool Usable() const { return usable_; }

    // Request - records a request of `address` for `action` and queues its
    // confirmation mail when one is due and the cycle's limit allows. A new
    // request while kMaxPendingRequests wait is dropped (logged).
    void Request(const std::string& address, RequestAction action, OutgoingQueue& queue);

    // Mailed - `item` went out: when it is a confirmation of a pending
    // request, the request is stamped as mailed and the file saved.
    void Mailed(const OutgoingItem& item);

private:
    // QueueMail - queues the confirmation of `request`; false (logged) when
    // the cycle's limit is reached.
    bool QueueMail(CPendingRequest& request, OutgoingQueue& queue);

    CEngineContext& context_;
    int mailedThisCycle_ = 0;
    bool usable_ = true;
};

}  // namespace lorrow
