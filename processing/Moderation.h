// CModeration - held posts of a moderated list decided by mail.
//
// With "Moderated List" and "Moderate By Mail" on and at least one
// "Moderator Address", a post that nobody decides at the check (no window,
// no terminal, or Ignore) stays on the server and is recorded in the held
// record with a fresh token; each moderator gets one MODERATE mail for it,
// once ever, at most "Max Requests Per Cycle" of them per cycle: subject
// "MODERATE <token> <subject>", the reply file "LRWModerate.txt" after a
// line naming the author, size and date, and the post attached as
// message/rfc822. No such mail goes to an address that gets no replies
// (ReplyPolicy).
//
// A reply from a moderator address (the same address, any letter case)
// whose subject names a MODERATE token is a command: it is filed as one and
// never posted. It records APPROVE or REJECT (ModerationDecision) for the
// post, which the next cycle that sees the post carries out: an approved
// post goes on as an accepted one, a rejected one is deleted and its note,
// when there is one, mailed to the author. A reply without a decision word
// gets the instructions, once per post; a token that is unknown or used, or
// a decision after another one, gets one log line and nothing else, and so
// does an automatic reply (Auto-Submitted, bulk). A reply from any other
// address decides nothing. The window, the terminal and the mail decide the
// same post: a decision recorded by mail is carried out without asking, and
// an answer in the window or on the terminal uses the post's token.
//
// A post held longer than "Hold Days" (0: for ever) is rejected with one
// log line and one note to each moderator.
//
// The record is loaded when each cycle begins and written by the cycle's
// commit (with the mail bodies the cycle made, MailFiles); a cycle that gave
// up loads it again, forgetting what it changed.
#pragma once

#include <ctime>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/EngineContext.h"
#include "processing/HeldRecord.h"
#include "processing/OutgoingQueue.h"

namespace lorrow {

inline constexpr const char* kModerateFile = "LRWModerate.txt";
inline constexpr const char* kModerateReplyText =
    "This post to the list waits for your decision; it is attached below.\r\n"
    "\r\n"
    "To post it to the list, reply to this mail with the word APPROVE on the\r\n"
    "first line of your reply. To refuse it, reply with the word REJECT on the\r\n"
    "first line; any text after REJECT (on the same line or below it) is sent\r\n"
    "to the author as the reason. Keep the subject as it is: the code in it\r\n"
    "names this post and works once.\r\n";
// The mail bodies a cycle writes for its moderation mail start with this.
inline constexpr const char* kModerationMailPrefix = "LRWModMail";

class CModeration {
public:
    explicit CModeration(CEngineContext& context) : context_(context) {}

    CHeldRecord record;

    // Active - moderated, by mail, with at least one moderator.
    bool Active() const;
    std::vector<std::string> Moderators() const;

    // BeginCycle - reloads the record and forgets the last cycle's mail.
    void BeginCycle();
    // Load - false (reported when `report`) when the record is damaged or
    // unreadable; nothing is recorded or saved until it reads again.
    bool Load(bool report = true);
    bool Usable() const { return usable_; }
    // MailFiles - the mail bodies this cycle made: file name, contents.
    const std::vector<std::pair<std::string, std::string>>& MailFiles() const { return mailFiles_; }

    // IsReply - a mail from a moderator whose subject names a MODERATE token.
    bool IsReply(const std::string& from, const std::string& subject) const;
    // TakeReply - records what the reply `message` (the message as the
    // server gave it, header and at least the first body lines) says.
    void TakeReply(const std::string& from, const std::string& subject, const std::string& message,
                   OutgoingQueue& queue);

    // Open - the open entry of the post with `key`, or nullptr.
    CHeldEntry* Open(const std::string& key) { return record.FindKey(key); }
    // Expired - `entry` was held longer than "Hold Days".
    bool Expired(const CHeldEntry& entry) const;
    // NeedsMail - the post of `key` still has its MODERATE mail to get and
    // this cycle's limit allows one (the cycle then fetches the post).
    bool NeedsMail(const std::string& key) const;
    // Hold - the post stays undecided: records it, and queues its MODERATE
    // mail when `post` (the whole message) is given and one is due.
    void Hold(const std::string& key, long long size, const std::string& post, OutgoingQueue& queue);
    // CarriedOut - the recorded decision of `entry` was carried out: its
    // token is used; a rejection's note goes to the author.
    void CarriedOut(CHeldEntry& entry, OutgoingQueue& queue);
    // Expire - rejects `entry` for its age: one log line, a note to each
    // moderator; its token is used.
    void Expire(CHeldEntry& entry, OutgoingQueue& queue);
    // EndLoop - the message loop looked at every message on the server and
    // found the held posts of `seen`: an open entry of a post that is gone
    // is void (a decision for it gets one log line).
    void EndLoop(const std::set<std::string>& seen);
    // DecidedElsewhere - the window or the terminal decided the post of
    // `key`: its token is used.
    void DecidedElsewhere(const std::string& key);

    // Decide - records `decision` for the open post of `token` outside a
    // cycle (`lorrow-cli moderate`), under the folder lock: false with
    // `message` when the token is unknown or used, the post decided
    // already, or the record cannot be read or written.
    static bool Decide(const std::string& token, HeldDecision decision, const std::string& note,
                       const std::string& by, std::string& message);

private:
    // MailFile - records a new mail body; its file name.
    std::string MailFile(std::string contents);
    void QueueModerate(CHeldEntry& entry, const std::string& post, OutgoingQueue& queue);
    bool MayMail(const std::string& address, const char* what);

    CEngineContext& context_;
    bool usable_ = true;
    int mailedThisCycle_ = 0;
    int nextMailFile_ = 1;
    std::vector<std::pair<std::string, std::string>> mailFiles_;
};

// MessageOfTransfer - the message in a TOP or RETR text: without its status
// line and end line, the dot-stuffing undone.
std::string MessageOfTransfer(const std::string& text);

}  // namespace lorrow
