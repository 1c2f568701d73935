// BounceReader - tells returned mail from other mail and reads which
// recipients it reports as failed, and why.
//
// A message is returned mail when it is a multipart/report of report-type
// delivery-status (RFC 6522, RFC 3464), or when its return path is empty
// ("Return-Path: <>", RFC 5321 section 4.5.5) and it comes from a
// MAILER-DAEMON@ or postmaster@ mailbox; the subject words the command
// processor matches stay a third way in.
//
// Reading trusts codes, not words, where a report exists: each per-recipient
// block's Final-Recipient (else Original-Recipient), Action and Status. A
// recipient whose Action is delayed, delivered, relayed or expanded, or whose
// Status is 4.x.x, is dropped: it failed for nothing yet. An older plain-text
// notice is read by a small table of detectors (kBounceDetectors), each an
// opening phrase after which the failed addresses are listed; a notice that
// speaks of a delay, or an automatic reply (RFC 3834) that is no report,
// reports nobody. Every input is bounded: at most kMaxBounceRecipients
// recipients and kMaxDetectorLines lines after an opening phrase are read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lorrow {

inline constexpr size_t kMaxBounceRecipients = 1000;
inline constexpr size_t kMaxDetectorLines = 40;

// What a failed recipient's status says of it.
enum class BounceCause {
    Member,       // the recipient's own mailbox failed (5.x.x other than below)
    ListProblem,  // the list itself was refused: 5.7.x policy, x.4.5 quota (RFC 3463)
};

struct CBounceRecipient {
    std::string address;
    std::string status;  // "5.1.1"; "5.0.0" when the notice gives no code
    BounceCause cause = BounceCause::Member;
};

struct CBounceNotice {
    // How it was read: "delivery-status", a detector's name, "auto-reply",
    // "delayed", "malformed" or "unknown".
    std::string form;
    std::vector<CBounceRecipient> failed;
    // The Message-ID of the returned post (from the returned headers), or empty.
    std::string postMessageId;
};

struct CBounceDetector {
    const char* name;
    const char* opening;  // matched without regard to case
};

// The plain-text forms read, each with its own sample in the tests.
extern const std::vector<CBounceDetector> kBounceDetectors;

// IsReturnedMailHeader - `headerText` (a TOP or RETR reply, or the message)
// is returned mail by its report type or its empty return path.
bool IsReturnedMailHeader(std::string_view headerText);

// ReadBounceNotice - the failed recipients of returned mail: `headerText`
// holds the message's own header section, `entity` the message as MIME
// sees it (header lines with its Content-Type, an empty line, the body).
CBounceNotice ReadBounceNotice(std::string_view headerText, std::string_view entity);

// CauseOfStatus - the cause a permanent status code speaks of.
BounceCause CauseOfStatus(std::string_view status);

}  // namespace lorrow
