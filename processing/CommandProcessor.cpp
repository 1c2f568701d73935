/*
 * Decides from subject and header whether a message is returned mail, a confirmation, a command or
 * a post, and carries out what is not a post. ProcessCommand is the entry for received mail, and
 * the order of its tests settles messages that fit several kinds. Subscribe and Unsubscribe hand a
 * valid request to Ask, which applies it or sends out a token; the token comes back through
 * Confirm, or the operator uses ApproveRequest. These routes meet in ApplyRequest, which changes
 * the membership. Methods deeper down raise leaveOnServer_ to have the message kept for a later
 * cycle.
 */
#include "processing/CommandProcessor.h"

#include "platform/Clock.h"
#include "platform/Files.h"
#include "processing/ReplyPolicy.h"
#include "processing/UpperCopy.h"
#include "store/MemberAddress.h"
#include "store/PendingFile.h"

namespace lorrow {

namespace {

// Finds `word` anywhere in the text, inside longer words too, and respects case, so callers pass
// text already in upper case.
bool Contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

}  // namespace

// The phrases of returned mail are tested first and without the prefix, since mail servers write
// them and know of no prefix. With several commands in one subject the earlier table row wins:
// "WHO HELP" gives Help.
CommandMatch CCommandProcessor::MatchCommand(std::string_view upperSubject, std::string_view prefix) {
    if (Contains(upperSubject, "RETURNED MAIL")) {
        return CommandMatch::ReturnedMail;
    }
    if (Contains(upperSubject, "UNDELIVERABLE")) {
        return CommandMatch::Undeliverable;
    }
    if (Contains(upperSubject, "WARNING: COULD NOT SEND MESSAGE")) {
        return CommandMatch::CouldNotSend;
    }
    // UNSUBSCRIBE before SUBSCRIBE, which it contains.
    static constexpr std::pair<const char*, CommandMatch> kCommands[] = {
        {"HELP", CommandMatch::Help},           {"WHO", CommandMatch::Who},
        {"PRIVATE", CommandMatch::Private},     {"UNSUBSCRIBE", CommandMatch::Unsubscribe},
        {"SUBSCRIBE", CommandMatch::Subscribe},
    };
    for (const auto& [word, match] : kCommands) {
        // With the prefix "#", "#WHO" is a command and "WHO" alone is not; an empty prefix leaves
        // the bare word.
        if (Contains(upperSubject, std::string(prefix) + word)) {
            return match;
        }
    }
    return CommandMatch::None;
}

// True for a pending token anywhere in the subject, and also for a well-formed reply whose token
// is no longer pending.
bool CCommandProcessor::IsConfirmation(const std::string& subject) const {
    return !confirmations.pending.TokenIn(subject).empty() || !ConfirmTokenOf(subject).empty();
}

// Accepts reply prefixes, CONFIRM, blanks, one token and nothing more; "Re: RE[2]: confirm"
// followed by a token passes. The token comes back in upper case, or empty when the form does not
// fit. It is copied out because `rest` points into the local `upper`.
std::string CCommandProcessor::ConfirmTokenOf(std::string_view subject) {
    std::string upper = UpperCopy(subject);
    std::string_view rest = upper;
    auto skipBlanks = [&] {
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
            rest.remove_prefix(1);
        }
    };
    // Reply prefixes: "RE:", "RE :", "RE[2]:", as mail programs write them.
    for (skipBlanks(); rest.substr(0, 2) == "RE";) {
        std::string_view after = rest.substr(2);
        // For "RE[2]:" the bracket closes at position 2, the "2" between passes as digits, and the
        // colon is what remains. "RE[]:" closes at position 1 and is refused.
        if (!after.empty() && after.front() == '[') {
            size_t close = after.find(']');
            if (close == std::string_view::npos || close == 1 ||
                after.substr(1, close - 1).find_first_not_of("0123456789") != std::string_view::npos) {
                break;
            }
            after.remove_prefix(close + 1);
        }
        size_t colon = after.find_first_not_of(" \t");
        // Without a colon this is a word such as "REMOVE" and not a prefix. `rest` then still
        // starts with "RE", so the CONFIRM test below fails.
        if (colon == std::string_view::npos || after[colon] != ':') {
            break;
        }
        rest = after.substr(colon + 1);
        skipBlanks();
    }
    // The size is tested before rest[7] is read. The blank is required, so "CONFIRMED" does not
    // pass.
    if (rest.substr(0, 7) != "CONFIRM" || rest.size() < 8 || (rest[7] != ' ' && rest[7] != '\t')) {
        return {};
    }
    rest.remove_prefix(7);
    skipBlanks();
    // Near the end of the subject substr gives fewer characters than kTokenLength, which is why
    // the next line removes the real size.
    std::string_view token = rest.substr(0, kTokenLength);
    rest.remove_prefix(token.size());
    skipBlanks();
    // Text after the token makes this an ordinary subject; trailing blanks do not.
    return IsToken(token) && rest.empty() ? std::string(token) : std::string();
}

// Returns Post for mail that goes to the list, Handled when it is dealt with, and Leave when it
// must stay on the server for a later cycle.
CommandResult CCommandProcessor::ProcessCommand(const std::string& number, std::string_view headerText) {
    const CSettings& settings = context_.settings;
    std::string subject = UpperCopy(context_.message.msgSubject);
    std::string prefix = settings.useCommandPrefix != 0 ? settings.commandPrefix : std::string();
    CommandMatch match = MatchCommand(subject, prefix);
    const bool returnedBySubject = match == CommandMatch::ReturnedMail ||
                                   match == CommandMatch::Undeliverable ||
                                   match == CommandMatch::CouldNotSend;
    // With an empty `headerText` the subject alone decides.
    const bool returned = returnedBySubject || (!headerText.empty() && IsReturnedMailHeader(headerText));
    if (!context_.message.msgLoopReason.empty()) {
        // Neither posted nor answered, so no automatic mail answers another.
        context_.Log("Not posted or answered, filed in Private: " + context_.message.msgLoopReason);
        // Returned mail is still read for its failed recipients, as that sends nothing. The filing
        // has to succeed first, because ReadReturnedMail takes its text from the filer.
        if (filer_.FileMessage(number, MessageKind::Private) && returned) {
            ReadReturnedMail(headerText);
        }
        return CommandResult::Handled;
    }
    // Reset for each message, so that one left on the server does not keep the next one there too.
    leaveOnServer_ = false;
    // Handled before tokens are looked for: a returned confirmation mail may carry its token in
    // the subject, and its coming back must not confirm the request.
    if (returned && !returnedBySubject) {
        FilePrivately(number, "Returned Mail saved in Private and Command Message files.");
        ReadReturnedMail(headerText);
        return CommandResult::Handled;
    }
    if (!returnedBySubject) {
        // Right after returned mail: a subject holding a pending token is
        // that request's confirmation, whatever else it says.
        std::string token = confirmations.pending.TokenIn(subject);
        if (!token.empty()) {
            Confirm(token);
            return leaveOnServer_ ? CommandResult::Leave : CommandResult::Handled;
        }
        // A reply to a confirmation that was used, expired or never made is
        // still no post: people answer twice.
        if (!ConfirmTokenOf(subject).empty()) {
            NoSuchRequest();
            return leaveOnServer_ ? CommandResult::Leave : CommandResult::Handled;
        }
    }
    // Returned mail recognised by its subject has skipped the token tests above and is filed here,
    // with a notice for each phrase.
    switch (match) {
        case CommandMatch::ReturnedMail:
            FilePrivately(number, "Returned Mail saved in Private and Command Message files.");
            ReadReturnedMail(headerText);
            break;
        case CommandMatch::Undeliverable:
            FilePrivately(number, "Undeliverable mail saved in Private and Command Message files.");
            ReadReturnedMail(headerText);
            break;
        case CommandMatch::CouldNotSend:
            FilePrivately(
                number, "'Warning: could not send message' mail saved in Private and Command Message files.");
            ReadReturnedMail(headerText);
            break;
        case CommandMatch::Help:
            Queue(kHelpFile, "RE: HELP");
            break;
        case CommandMatch::Who:
            Who();
            break;
        case CommandMatch::Private:
            // Filed privately and, as a command, in the Command file; the cycle
            // then deletes it, so the notice says so.
            FilePrivately(number, "Private message saved in Private and Command Message files.");
            break;
        case CommandMatch::Unsubscribe:
            Unsubscribe(subject);
            break;
        case CommandMatch::Subscribe:
            Subscribe(subject);
            break;
        case CommandMatch::None:
            // Reached when neither the subject nor the header claimed the message; no other path
            // lets it go to the list.
            return CommandResult::Post;
    }
    return leaveOnServer_ ? CommandResult::Leave : CommandResult::Handled;
}

void CCommandProcessor::FilePrivately(const std::string& number, const char* notice) {
    // A failed filing has been reported; the message is handled all the same.
    if (filer_.FileMessage(number, MessageKind::Private)) {
        context_.ShowMessage(notice);
    }
}

// Call it right after filing, since it reads the text the filer holds. The failures are merely
// noted; ApplyCycle scores them at the end of the cycle.
void CCommandProcessor::ReadReturnedMail(std::string_view headerText) {
    std::string_view filed = filer_.FiledText();
    if (filed.empty()) {
        return;  // not retrieved: its filing failed and was reported
    }
    // Without a separate header the filed message serves as both, as it begins with its own header
    // section.
    CBounceNotice notice = ReadBounceNotice(headerText.empty() ? filed : headerText, filed);
    context_.Log("Returned mail read (" + notice.form + "): " + std::to_string(notice.failed.size()) +
                 " failed recipient(s).");
    bounces.Note(notice);
}

// True tells the caller to stop. It has to be asked before a token is removed or a member changed,
// or the command would be half done when the message comes round again.
bool CCommandProcessor::RefuseDamaged(const CMembers& members) {
    if (!lists_.IsDamaged(members)) {
        return false;
    }
    // Left on the server: it is applied once the file loads again.
    context_.Log(std::string("Command left on the server: the list file of ") +
                 (&members == &lists_.list ? kListFileName : kDigestFileName) + " did not load.");
    leaveOnServer_ = true;
    return true;
}

// The damage test and the later change both choose the list through this method, so they cannot
// end up with different ones.
CMembers& CCommandProcessor::ListFor(RequestAction action) {
    return IsDigestAction(action) ? static_cast<CMembers&>(lists_.digest) : lists_.list;
}

// Gives an empty string for a sender that is not one valid address. Who and Unsubscribe use the
// result for their lookups without testing it again.
std::string CCommandProcessor::SenderAddress() const {
    const std::string& from = context_.message.msgFrom;
    return IsMemberAddress(from) ? from : std::string();
}

// Answers the sender of the current message. ApplyRequest uses QueueTo instead, because a request
// approved by the operator has no current message.
void CCommandProcessor::Queue(const std::string& bodyFile, const std::string& subject) {
    QueueTo(queue_, context_.message.msgFrom, bodyFile, subject);
}

// A recipient that must not be answered is logged and skipped. Callers are not told, so a change
// they made stands without its reply.
void CCommandProcessor::QueueTo(OutgoingQueue& out, const std::string& recipient, const std::string& bodyFile,
                                const std::string& subject) {
    if (const char* reason = NoReplyReason(recipient, context_.settings)) {
        context_.Log("No reply \"" + subject + "\" to " + recipient + ": " + reason + ".");
        return;
    }
    out.push_back(OutgoingItem{kReply, recipient, bodyFile, subject});
}

// Has to run before the first message of a cycle: the bounce record is reread here, and the notes
// of the previous cycle are dropped.
void CCommandProcessor::BeginCycle(const OutgoingQueue& waiting) {
    whoRequested = false;
    confirmations.BeginCycle(queue_, waiting);
    bounces.BeginCycle();
    moderation.BeginCycle();
}

// A right in either list is enough. Others get a refusal, at most once per kReplyPause, so
// repeated requests do not each draw an answer.
void CCommandProcessor::Who() {
    CMessageFields& message = context_.message;
    const std::string sender = SenderAddress();
    if (context_.settings.ignoreWho == 0 &&
        (HasRight(lists_.digest, sender, Right::Any) || HasRight(lists_.list, sender, Right::Any))) {
        whoRequested = true;
        Queue(kWhoFile, "RE: WHO");
        return;
    }
    // Replaces the subject of the current message, and the new text doubles as the subject of the
    // reply. ProcessCommand works on its own copy and is not affected.
    message.msgSubject =
        context_.settings.ignoreWho != 0 ? "WHO command disabled." : "WHO restricted to active list members.";
    std::time_t now = CurrentTime();
    if (confirmations.pending.RefusedWhoSince(message.msgFrom, now - kReplyPause)) {
        context_.Log("No reply \"" + message.msgSubject + "\" to " + message.msgFrom +
                     ": refused once within 24 hours.");
        return;
    }
    // Noted after the test above, since noting it first would make this very refusal look like a
    // repeated one.
    if (IsMemberAddress(message.msgFrom)) {
        confirmations.pending.NoteWhoRefusal(message.msgFrom, now);
    }
    Queue(kRefuseFile, message.msgSubject);
}

// Expects a token that TokenIn has just found, as the result of FindToken is used without a null
// test.
void CCommandProcessor::Confirm(const std::string& token) {
    CPendingRequest* request = confirmations.pending.FindToken(token);
    const std::string& from = context_.message.msgFrom;
    // Knowing the token is not enough: the reply must come from the address the request was made
    // for.
    if (!SameAddress(request->address, from)) {
        // The owner's token stays valid; the other sender gets nothing.
        context_.Log("Confirmation for " + request->address + " came from " + from + "; ignored.");
        return;
    }
    if (RefuseDamaged(ListFor(request->action))) {
        return;  // the token stays for the reply's next look
    }
    // Copied because `request` points into the pending list and does not outlive RemoveToken.
    // Taking the token out before applying makes it good for one use.
    CPendingRequest confirmed = *request;
    confirmations.pending.RemoveToken(token);
    context_.Log(std::string("Confirmed: ") + ActionName(confirmed.action) + " from " + confirmed.address);
    ApplyRequest(confirmed.action, confirmed.address, queue_);
}

// Answers a well-formed confirmation whose token is not pending. The sender is told at most once
// per kReplyPause, and a pending file that cannot be read postpones the decision.
void CCommandProcessor::NoSuchRequest() {
    const std::string& from = context_.message.msgFrom;
    if (!confirmations.Usable()) {
        // The request may be in the file that does not read: the reply waits
        // on the server until it does.
        context_.Log("Confirmation from " + from + " left on the server: " + kPendingFileName +
                     " cannot be read.");
        leaveOnServer_ = true;
        return;
    }
    context_.Log("Confirmation from " + from + " names no pending request; not posted.");
    CPendingRequests& pending = confirmations.pending;
    std::time_t now = CurrentTime();
    if (pending.RefusedConfirmSince(from, now - kReplyPause)) {
        context_.Log(std::string("No reply \"") + kNoRequestSubject + "\" to " + from +
                     ": answered once within 24 hours.");
        return;
    }
    // Checked before the refusal is noted, so a missing text file does not use up the sender's one
    // answer for the day.
    if (!FileExists(kNoRequestFile)) {
        context_.Log(std::string("No reply \"") + kNoRequestSubject + "\" to " + from + ": " +
                     kNoRequestFile + " does not exist.");
        return;
    }
    // Noted only if a reply will really go out. Queue below repeats the test and logs the reason
    // when it does not.
    if (NoReplyReason(from, context_.settings) == nullptr) {
        pending.NoteConfirmRefusal(from, now);
    }
    Queue(kNoRequestFile, kNoRequestSubject);
}

// The operator's counterpart to Confirm, without a sender to compare. It saves the lists and the
// pending requests itself and does not wait for a cycle's commit. False leaves the request as it
// was.
bool CCommandProcessor::ApproveRequest(const std::string& token) {
    CPendingRequest* request = confirmations.pending.FindToken(token);
    if (request == nullptr) {
        return false;
    }
    if (lists_.IsDamaged(ListFor(request->action))) {
        context_.ShowMessage(std::string("The request of ") + request->address +
                             " waits: its list file did not load.");
        return false;
    }
    CPendingRequest approved = *request;
    confirmations.pending.RemoveToken(token);
    context_.Log(std::string("Approved by the operator: ") + ActionName(approved.action) + " from " +
                 approved.address);
    // A queue of its own collects the replies, which are then written to the waiting file and not
    // put into queue_.
    OutgoingQueue replies;
    ApplyRequest(approved.action, approved.address, replies);
    // Lists before requests: a stop between the two leaves the request pending although it is
    // applied, which is milder than losing it unapplied.
    lists_.SaveLists();
    confirmations.Save();
    if (!replies.empty()) {
        // The next cycle sends the replies that wait in this file first.
        std::string text;
        OutgoingQueue waiting =
            ReadWholeFile(kWaitingRepliesFile, text) ? DecodeQueue(text) : OutgoingQueue{};
        // The file is replaced as a whole, so the replies already waiting are put back, ahead of
        // the new ones.
        waiting.insert(waiting.end(), replies.begin(), replies.end());
        int reason = 0;
        if (!ReplaceFileAtomically(kWaitingRepliesFile, EncodeQueue(waiting), &reason)) {
            context_.ShowMessage("Unable to write " + std::string(kWaitingRepliesFile) + ": " +
                                 std::to_string(reason) + "\nThe approved request's reply is not sent.");
        }
    }
    // True even if the reply could not be written, because the membership change itself has been
    // made.
    return true;
}

// The requester is not told. The file is written only if the token was there.
bool CCommandProcessor::DropRequest(const std::string& token) {
    if (!confirmations.pending.RemoveToken(token)) {
        return false;
    }
    confirmations.Save();
    return true;
}

// Takes the subject by value because a run mode of 1 or 2 replaces it: 1 always means the list and
// 2 the digest, whatever was written. In other modes the word DIGEST in the subject decides.
void CCommandProcessor::Unsubscribe(std::string subject) {
    int runMode = context_.settings.runMode;
    if (runMode == 1) {
        subject = "UNSUBSCRIBE";
    } else if (runMode == 2) {
        subject = "UNSUBSCRIBE DIGEST";
    }
    bool digest = Contains(subject, "DIGEST");
    RequestAction action = digest ? RequestAction::UnsubscribeDigest : RequestAction::Unsubscribe;
    CMembers& members = ListFor(action);
    if (RefuseDamaged(members)) {
        return;
    }
    const std::string sender = SenderAddress();
    // A request from an address that is no member changes nothing and is
    // not answered, confirmed or not.
    if (FindMember(members, sender) != nullptr) {
        Ask(action, sender);
    }
    context_.ui.RefreshFields();
}

// The sender is checked step by step before a member is looked up, and each refusal is logged
// without an answer. The run mode overrides the subject as in Unsubscribe.
void CCommandProcessor::Subscribe(std::string subject) {
    const CSettings& settings = context_.settings;
    if (settings.runMode == 1) {
        subject = "SUBSCRIBE";
    } else if (settings.runMode == 2) {
        subject = "SUBSCRIBE DIGEST";
    }
    bool digest = Contains(subject, "DIGEST");
    RequestAction action = digest ? RequestAction::SubscribeDigest : RequestAction::Subscribe;
    const std::string& from = context_.message.msgFrom;
    CMembers& members = ListFor(action);
    if (RefuseDamaged(members)) {
        return;
    }
    // Kept apart from the address test below because this case is also shown to the operator, not
    // just logged.
    if (from == "Unknown") {
        context_.Log("Unable to subscribe, message originator is unknown.");
        context_.ShowMessage("Unable to subscribe, message originator is unknown.");
        return;
    }
    if (!IsMemberAddress(from)) {
        context_.Log("Unable to subscribe " + from + ": not one valid email address.");
        return;
    }
    // Needed here although Ask has the same test: Ask reaches it only with confirmation on, and
    // without it an address that may not be mailed would be added.
    if (const char* reason = NoReplyReason(from, settings)) {
        context_.Log("Unable to subscribe " + from + ": " + reason + ".");
        return;
    }
    CMember* member = FindMember(members, from);
    // A member held back by bounces may be "Active PO", which is not inactive, so its status alone
    // would end the request here and it could never receive again. A banned member that is not
    // held back stops here and gains nothing.
    if (member != nullptr && member->status != kStatusInactive &&
        !bounces.IsDisabled(digest ? kBounceDigestName : kBounceListName, from)) {
        // Applied at once even when confirmation is on: it only renews the
        // joined text, sends nothing and grants nothing.
        member->joined = FormatNow(kJoinedLongFormat);
        return;
    }
    Ask(action, from);
}

// With confirmation on, the list stays unchanged until Confirm or ApproveRequest brings the
// request back.
void CCommandProcessor::Ask(RequestAction action, const std::string& address) {
    if (context_.settings.confirmRequests == 0) {
        ApplyRequest(action, address, queue_);
        return;
    }
    if (const char* reason = NoReplyReason(address, context_.settings)) {
        context_.Log(std::string("No confirmation of ") + ActionName(action) + " to " + address + ": " +
                     reason + ".");
        return;
    }
    confirmations.Request(address, action, queue_);
}

// The member is looked up afresh, since its status may have changed while the request was pending.
// The counter stands for members with some right, so it moves only when a member gains its first
// or loses its last. Replies go to `out`, which differs between a cycle and the operator's
// approval.
void CCommandProcessor::ApplyRequest(RequestAction action, const std::string& address, OutgoingQueue& out) {
    bool digest = IsDigestAction(action);
    CMembers& members = ListFor(action);
    int& counter = digest ? context_.window.digestMemberCount : context_.window.listMemberCount;
    CMember* member = FindMember(members, address);
    if (!IsSubscribeAction(action)) {
        if (member != nullptr) {
            // Read before the status is overwritten; otherwise the counter would not fall.
            bool wasActive = StatusGrants(member->status, Right::Any);
            // A ban must survive, or a banned member could unsubscribe, become "InActive" and be
            // re-activated by the next SUBSCRIBE.
            if (member->status != kStatusBanned) {
                member->status = kStatusInactive;
            }
            member->joined = FormatNow(kJoinedLongFormat);
            QueueTo(out, address, kUnsubscribeFile, digest ? "RE: Unsubscribe Digest" : "RE: Unsubscribe");
            if (wasActive) {
                --counter;
            }
        }
        context_.ui.RefreshFields();
        return;
    }
    const CSettings& settings = context_.settings;
    const char* newStatus = settings.newsLetterMode != 0 ? kStatusReceiveOnly : kStatusActive;
    // Comes before the test for "InActive", so the kept status wins over newStatus: a former
    // "Active RO" member does not come back as "Active". Restore adjusts the counter itself. When
    // it returns false it has still dropped an unfinished score.
    if (member != nullptr && bounces.Restore(digest ? kBounceDigestName : kBounceListName, *member)) {
        // Held back by its bounces: its kept status is back.
        member->joined = FormatNow(kJoinedLongFormat);
        context_.ui.RefreshFields();
        return;
    }
    if (member != nullptr) {
        // A known member is re-activated at most; it gets no welcome.
        if (member->status == kStatusInactive) {
            member->status = newStatus;
            ++counter;
            context_.ui.RefreshFields();
        }
        member->joined = FormatNow(kJoinedLongFormat);
        return;
    }
    // A new address counts at once, as both possible values of newStatus are active ones. Only
    // this path sends a welcome.
    AddMember(members, address, newStatus);
    ++counter;
    context_.ui.RefreshFields();
    if (digest) {
        QueueTo(out, address, settings.digestWelcome, "RE: Subscribe Digest");
    } else {
        QueueTo(out, address, settings.listWelcome, "RE: Subscribe");
    }
}

}  // namespace lorrow
