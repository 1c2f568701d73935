// CCommandProcessor - decides from a waiting message's subject whether it is
// returned mail, a command or a post, and carries out the commands.
//
// Matching runs on an upper-case copy of msgSubject: the three returned-mail
// phrases first (never prefixed), then a subject that holds the token of a
// pending request (a confirmation), then a subject of the form
// "CONFIRM <token>" behind any "Re:" prefixes whose token is pending no more
// (used, expired or never made: a second or late reply to a confirmation;
// it is answered once a day per address and filed, never posted), then the
// command prefix (used exactly as
// configured, so a prefix with small letters never matches) followed by HELP,
// WHO, PRIVATE, UNSUBSCRIBE, SUBSCRIBE, each as a substring anywhere. Commands
// change the member lists in memory only (the cycle saves them), adjust the
// main window's member counters, and queue their replies (kind 2, to
// msgFrom) for the end of the cycle.
//
// The sender is a member only by its whole address (any letter case) and
// only when it is one well-formed address. With "Confirm Requests" on, the
// four (un)subscribe requests wait for their owner's reply (see
// CConfirmations); a confirmation, or the operator's approval, then applies
// the request as an unconfirmed one is applied. No reply of any kind goes to
// an address that NoReplyReason names, and a WHO refusal goes to one address
// at most once a day.
#pragma once

#include <string>
#include <string_view>

#include "core/EngineContext.h"
#include "processing/BounceScorer.h"
#include "processing/Confirmations.h"
#include "processing/MessageIntake.h"
#include "processing/Moderation.h"
#include "processing/OutgoingQueue.h"
#include "store/MemberLists.h"

namespace lorrow {

// Leave: a command for a list whose file did not load; the message stays
// on the server untouched, nothing was changed or queued.
enum class CommandResult { Handled, Post, Leave };

enum class CommandMatch {
    ReturnedMail,
    Undeliverable,
    CouldNotSend,
    Help,
    Who,
    Private,
    Unsubscribe,
    Subscribe,
    None,
};

// The reply text files.
inline constexpr const char* kHelpFile = "LRWHelp.txt";
inline constexpr const char* kWhoFile = "LRWWho.txt";
inline constexpr const char* kRefuseFile = "LRWRefuse.txt";
inline constexpr const char* kUnsubscribeFile = "UnSubscribe.txt";
// The reply to a confirmation that names no pending request.
inline constexpr const char* kNoRequestFile = "LRWNoRequest.txt";
inline constexpr const char* kNoRequestSubject = "No such request, or it was already confirmed.";

class CCommandProcessor {
public:
    CCommandProcessor(CEngineContext& context, CMemberLists& lists, CMessageFiler& filer,
                      OutgoingQueue& queue)
        : confirmations(context),
          bounces(context, lists, queue),
          moderation(context),
          context_(context),
          lists_(lists),
          filer_(filer),
          queue_(queue) {}

    // Set when a WHO reply was queued; the cycle then writes the WHO report
    // after the mailbox is closed, and clears it when the next cycle starts.
    bool whoRequested = false;

    // ProcessCommand - acts on the message just parsed; `number` is used only
    // to file returned and private mail. Post when the subject holds no
    // command; otherwise Handled, and the cycle files the message in the
    // Command file and deletes it. `headerText` (the TOP text) also tells
    // returned mail by its report type or empty return path; returned mail
    // is read for its failed recipients (see CBounceScorer).
    CommandResult ProcessCommand(const std::string& number, std::string_view headerText = {});

    // IsConfirmation - `subject` holds the token of a pending request, or
    // has the form of a confirmation (ConfirmTokenOf).
    bool IsConfirmation(const std::string& subject) const;
    // ConfirmTokenOf - the token (upper case) of a subject that is
    // "CONFIRM" and 32 hex digits, in any letter case, behind any number of
    // "Re:" prefixes ("Re[2]:" too) and with blanks around; "" otherwise.
    static std::string ConfirmTokenOf(std::string_view subject);

    // MatchCommand - the first rule that matches an upper-cased subject.
    static CommandMatch MatchCommand(std::string_view upperSubject, std::string_view prefix);

    // WriteWhoReport - replaces "LRWWho.txt" (atomically, CR LF lines) with a
    // time-stamped line and one line per active member, list members first.
    // Nothing is written when both lists are empty. False after a timed
    // "Unable to create who file: <reason>" when it cannot be written.
    bool WriteWhoReport(const CMembers& list, const CMembers& digest);
    // WhoReportText - the report WriteWhoReport writes (the check-mail cycle
    // writes it at its commit, with the other files it replaces).
    static std::string WhoReportText(const CMembers& list, const CMembers& digest);

    // BeginCycle - clears the WHO request and starts the pending requests'
    // cycle (queuing what waits for it and is not in `waiting`).
    void BeginCycle(const OutgoingQueue& waiting = {});
    // ApproveRequest - the operator's approval: applies the request with
    // that token as its confirmation would; its reply waits for the next
    // cycle. Saves the lists and the requests. False when no such request.
    bool ApproveRequest(const std::string& token);
    // DropRequest - forgets the request with that token (saved). False when
    // no such request.
    bool DropRequest(const std::string& token);

    CConfirmations confirmations;
    CBounceScorer bounces;
    // Held posts decided by the moderators' replies.
    CModeration moderation;

private:
    void FilePrivately(const std::string& number, const char* notice);
    // ReadReturnedMail - notes what the returned mail just filed reports.
    void ReadReturnedMail(std::string_view headerText);
    void Who();
    void Confirm(const std::string& token);
    // NoSuchRequest - the reply to a confirmation whose token is pending no
    // more.
    void NoSuchRequest();
    void Unsubscribe(std::string subject);
    void Subscribe(std::string subject);
    // Ask - applies the request at once, or asks its owner to confirm it.
    void Ask(RequestAction action, const std::string& address);
    // ApplyRequest - the request as an unconfirmed one is applied: the
    // member lists, counters and the reply (to `out`).
    void ApplyRequest(RequestAction action, const std::string& address, OutgoingQueue& out);
    // SenderAddress - msgFrom when it is one member address, else "" (which
    // matches no member).
    std::string SenderAddress() const;
    CMembers& ListFor(RequestAction action);
    void Queue(const std::string& bodyFile, const std::string& subject);
    void QueueTo(OutgoingQueue& out, const std::string& recipient, const std::string& bodyFile,
                 const std::string& subject);
    // RefuseDamaged - true (and the message is to stay on the server) when
    // `members` did not load from its file.
    bool RefuseDamaged(const CMembers& members);

    CEngineContext& context_;
    CMemberLists& lists_;
    CMessageFiler& filer_;
    OutgoingQueue& queue_;
    bool leaveOnServer_ = false;
};

}  // namespace lorrow
