/*
 * Asks addresses to confirm their subscription requests and records which have been asked. The
 * field mailed steers this: zero means a mail is still owed, so Request and BeginCycle hand such a
 * request to QueueMail, and Mailed stamps the time once the mail has gone. BeginCycle comes first
 * in a cycle, because it reloads the requests and resets the counter that QueueMail checks. A
 * failed load clears usable_, and Request and Save then refuse until a load succeeds.
 */
#include "processing/Confirmations.h"

#include <algorithm>

#include "platform/Clock.h"
#include "processing/LoadProblem.h"
#include "store/PendingFile.h"

namespace lorrow {

namespace {

constexpr std::string_view kConfirmSubject = "CONFIRM ";

// The item is built from the request alone, so building it again gives the same one. BeginCycle
// relies on this to find it among the waiting replies, and Mailed reads the token back out of the
// subject.
OutgoingItem ConfirmationOf(const CPendingRequest& request) {
    OutgoingItem item{kReply, request.address, kConfirmFile, std::string(kConfirmSubject) + request.token};
    item.preamble = "Request to confirm: " + std::string(ActionName(request.action)) + " for " +
                    request.address + "\r\n\r\n";
    return item;
}

}  // namespace

void CConfirmations::BeginCycle(OutgoingQueue& queue, const OutgoingQueue& waiting) {
    mailedThisCycle_ = 0;
    if (!Load()) {
        return;
    }
    for (CPendingRequest& request : pending.requests) {
        if (request.mailed != 0) {
            continue;
        }
        const OutgoingItem item = ConfirmationOf(request);
        if (std::find(waiting.begin(), waiting.end(), item) != waiting.end()) {
            continue;  // goes out with the waiting replies
        }
        if (!QueueMail(request, queue)) {
            // QueueMail refuses only at the limit, so the requests after this one would be refused
            // too. They keep mailed at zero for a later cycle.
            break;
        }
    }
}

void CConfirmations::Mailed(const OutgoingItem& item) {
    if (item.bodyFile != kConfirmFile || item.subject.rfind(kConfirmSubject, 0) != 0) {
        return;
    }
    CPendingRequest* request =
        pending.FindToken(std::string_view(item.subject).substr(kConfirmSubject.size()));
    // A second report for the same request keeps the first stamp, from which the pause is counted.
    if (request == nullptr || request->mailed != 0) {
        return;
    }
    request->mailed = CurrentTime();
    Save();
}

bool CConfirmations::Load(bool report) {
    std::string error;
    int reason = 0;
    // Read first: the report takes the error and reason the load set.
    const CPendingFile::LoadResult result = CPendingFile::Load(pending, error, reason);
    usable_ = LoadedOrReported(result, std::string("Pending-request file ") + kPendingFileName, error, reason,
                               "no request is confirmed until it reads again.", report, context_);
    if (!usable_) {
        return false;
    }
    pending.Expire(CurrentTime());
    return true;
}

bool CConfirmations::Save() {
    if (!usable_) {
        return false;
    }
    int reason = 0;
    if (!CPendingFile::Save(pending, reason)) {
        std::string text = std::string("Unable to write ") + kPendingFileName + ": " +
                           std::to_string(reason) + "\nThe previous file was kept.";
        context_.LogAlways(text);
        context_.ShowMessage(text);
        return false;
    }
    return true;
}

void CConfirmations::Request(const std::string& address, RequestAction action, OutgoingQueue& queue) {
    const std::string what = std::string(ActionName(action)) + " from " + address;
    if (!usable_) {
        context_.Log("Request " + what + " not recorded: " + kPendingFileName + " cannot be read.");
        return;
    }
    std::time_t now = CurrentTime();
    // Looked up before the Full test, so a request already recorded can be mailed again even when
    // the list is full.
    if (CPendingRequest* known = pending.Find(address, action)) {
        if (known->mailed == 0) {
            context_.Log("Request " + what + " is already waiting for its confirmation mail.");
            return;
        }
        // A repeat 23 hours after the last mail is turned away; one at exactly 24 hours passes.
        if (now - known->mailed < kReplyPause) {
            context_.Log("Request " + what + " was asked to confirm within 24 hours; no second mail.");
            return;
        }
        // Zeroed before QueueMail, so that if the limit stops the mail, a later BeginCycle still
        // finds it owed.
        known->mailed = 0;
        QueueMail(*known, queue);
        return;
    }
    if (pending.Full()) {
        context_.Log("Request " + what + " dropped: " + std::to_string(kMaxPendingRequests) +
                     " requests already wait for their confirmation.");
        return;
    }
    CPendingRequest request;
    std::string error;
    if (!NewRequestToken(request.token, error)) {
        context_.LogAlways("Request " + what + " not recorded: " + error);
        return;
    }
    request.address = address;
    request.action = action;
    request.requested = now;
    QueueMail(*pending.Add(request), queue);
}

bool CConfirmations::QueueMail(CPendingRequest& request, OutgoingQueue& queue) {
    int limit = context_.settings.maxRequestsPerCycle;
    // With a limit of 3, the counter passes at 0, 1 and 2, and the fourth mail is refused.
    if (mailedThisCycle_ >= limit) {
        context_.Log("Confirmation of " + std::string(ActionName(request.action)) + " for " +
                     request.address + " left for a later cycle: at most " + std::to_string(limit) +
                     " confirmation mails per cycle.");
        return false;
    }
    ++mailedThisCycle_;
    queue.push_back(ConfirmationOf(request));
    context_.Log("Confirmation of " + std::string(ActionName(request.action)) + " requested from " +
                 request.address);
    return true;
}

}  // namespace lorrow
