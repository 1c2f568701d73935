// CBounceScorer - turns returned mail into scores, and a member that keeps
// bouncing into one that no longer receives.
//
// During the message loop each read notice is noted (Note); a refusal at
// RCPT TO during delivery comes after the commit, so it is appended to
// "LRWBounce.new" (NoteRefusal) for the next cycle. ApplyCycle, just before
// the commit, folds both into the record: only members count; a status
// 5.7.x or x.4.5, or failures for more than 30% of one post's recipients
// within two days (distinct members whose notice names the post), are list
// problems that score nobody for that post, logged and shown once a day.
// Otherwise a member's score rises by 1 at most once a day and starts again
// from 0 after "Bounce Stale Days" without a bounce; at "Bounce Threshold"
// "Active" becomes "Active PO" and "Active RO" "InActive", the status is
// kept, and the member is mailed "LRWBounce.txt" then and up to "Bounce
// Warnings" times a week apart ("Bounce Remove" 1 removes it after the
// last). The "Owner Address" gets one summary a day when anything is to
// tell. The record is written by the cycle's commit (Encode); a damaged
// file is reported once, kept, and scoring stays off until it reads.
#pragma once

#include <string>
#include <vector>

#include "core/EngineContext.h"
#include "processing/BounceReader.h"
#include "processing/OutgoingQueue.h"
#include "store/BounceRecord.h"
#include "store/MemberLists.h"

namespace lorrow {

inline constexpr const char* kBounceReplyFile = "LRWBounce.txt";
inline constexpr const char* kBounceReplyText =
    "Mail from the list to your address has been returned as undeliverable several times,\r\n"
    "so the list has stopped sending to it. Your membership is kept: to receive the list's\r\n"
    "mail again, send a SUBSCRIBE command from this address once it works again.\r\n";
inline constexpr const char* kOwnerSummaryFile = "LRWOwner.txt";
inline constexpr const char* kOwnerSummaryText = "This summary is sent once a day by the list server.\r\n";

class CBounceScorer {
public:
    CBounceScorer(CEngineContext& context, CMemberLists& lists, OutgoingQueue& replies)
        : context_(context), lists_(lists), replies_(replies) {}

    // Load - reads "LRWBounce.dat" (a missing file is an empty record).
    // False when it is damaged: reported once, kept, and Usable is false.
    bool Load();
    bool Usable() const { return usable_; }
    // BeginCycle - the record as the last commit left it, no notes.
    void BeginCycle();
    void Note(const CBounceNotice& notice);
    // NoteRefusal - a 5xx reply to RCPT TO for `address` during delivery.
    void NoteRefusal(const std::string& address);
    // ApplyCycle - scores the notes (see the header comment).
    void ApplyCycle();
    // HadRefusals - the refusals file was read by this cycle (the commit
    // replaces it with an empty one).
    bool HadRefusals() const { return hadRefusals_; }
    std::string Encode() const { return record_.Encode(); }

    // IsDisabled - the member of that list was disabled by its bounces.
    bool IsDisabled(const char* list, const std::string& address);
    // Restore - gives the disabled member back its kept status and forgets
    // its score; false when it was not disabled. The caller saves.
    bool Restore(const char* list, CMember& member);
    // Reenable - the operator's Re-enable of `address` in either list: the
    // record is read again and saved; the caller saves the lists. False
    // (shown) when it is not held back or the record cannot be saved.
    bool Reenable(const std::string& address);
    CBounceRecord& Record() { return record_; }

private:
    struct CNote {
        std::string address;
        std::string status;
        BounceCause cause;
        std::string messageId;
    };
    void Score(const char* list, CMember& member, const std::string& status, long today);
    void Disable(const char* list, CMember& member, CBounceEntry& entry, long today);
    void Warnings(long today);
    void ListProblem(const std::string& reason, long today);
    void OwnerSummary(long today);
    void Queue(const std::string& recipient, const std::string& bodyFile, const std::string& subject,
               const std::string& preamble = {});

    CEngineContext& context_;
    CMemberLists& lists_;
    OutgoingQueue& replies_;
    CBounceRecord record_;
    bool usable_ = true;
    bool reported_ = false;
    bool hadRefusals_ = false;
    std::vector<CNote> notes_;
    std::vector<std::string> problemsToday_;
    std::vector<std::string> disabledToday_;
};

}  // namespace lorrow
