/*
 * Lets moderators decide on held posts by mail: it records each post under a token, mails it to
 * them, takes their answers and closes posts that expire or vanish. BeginCycle comes first in a
 * cycle, since it resets the counters and loads the record the other methods share. Those methods
 * change entries in memory and append mails to the caller's queue, with bodies they create
 * gathered in mailFiles_. An entry goes from undecided to decided to used, and a non-zero `used`
 * ends it. Decide stands apart: it loads, changes and saves a copy of its own.
 */
#include "processing/Moderation.h"

#include "core/SettingValue.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Trim.h"
#include "processing/HeaderParser.h"
#include "processing/LoadProblem.h"
#include "processing/MimeReader.h"
#include "processing/ModerationDecision.h"
#include "processing/ReplyPolicy.h"
#include "store/MemberAddress.h"
#include "store/PendingRequests.h"

namespace lorrow {

namespace {

constexpr std::time_t kDay = 24 * 60 * 60;

// Any value other than Approve reads REJECT, None included, so a caller has to rule out None
// first.
const char* DecisionName(HeldDecision decision) {
    return decision == HeldDecision::Approve ? "APPROVE" : "REJECT";
}

bool HasEightBitBytes(std::string_view text) {
    for (char c : text) {
        // Where char is signed, byte 0xC3 is -61 and would fail the comparison without the cast.
        if (static_cast<unsigned char>(c) > 127) {
            return true;
        }
    }
    return false;
}

// BodyText - the reply's readable text: the decoded text of a MIME
// message, else its body as it is.
std::string BodyText(const std::string& message) {
    size_t blank = message.find("\r\n\r\n");
    if (blank == std::string::npos) {
        return {};
    }
    bool found = false;
    // The two extra characters keep the line end of the last header. In "A: b\r\n\r\nHi" the blank
    // line is found at 4, the header section is the first 6 characters and the body starts at 8.
    std::string upper = message.substr(0, blank + 2);
    CHeaderParser::FindHeaderValue(upper, "MIME-VERSION:", &found);
    if (found) {
        CMimeText text;
        if (CMimeReader::ReadText(message, text)) {
            return text.text;
        }
    }
    // Also reached when a message says it is MIME but cannot be read as such: the moderator's
    // words are then looked for in the raw body.
    return message.substr(blank + 4);
}

// Trimmed - a header value without the blanks around it.
std::string Trimmed(const std::string& text) {
    return std::string(TrimChars(text, " \t\r\n"));
}

// Quoted - a post as it is named in log lines.
std::string Quoted(const CHeldEntry& entry) {
    return "\"" + entry.subject + "\" from " + entry.from;
}

}  // namespace

// Drops the status line in front and the closing dot line, if there is one: "+OK\r\nHi\r\n.\r\n"
// gives "Hi\r\n". Text without a CR LF has nothing after its status line and gives an empty
// message.
std::string MessageOfTransfer(const std::string& text) {
    size_t start = text.find("\r\n");
    start = start == std::string::npos ? text.size() : start + 2;
    std::string_view body = std::string_view(text).substr(start);
    if (body.size() >= 3 && body.substr(body.size() - 3) == ".\r\n") {
        body.remove_suffix(3);
    }
    std::string message;
    message.reserve(body.size());
    bool lineStart = true;
    for (size_t i = 0; i < body.size(); ++i) {
        if (lineStart && body[i] == '.' && i + 1 < body.size() && body[i + 1] == '.') {
            continue;  // RFC 1939 section 3: a stuffed dot
        }
        message += body[i];
        lineStart = body[i] == '\n';
    }
    return message;
}

// Worked out from the settings at each call and not stored. A moderator address that is empty or
// does not read turns moderation by mail off as a whole.
bool CModeration::Active() const {
    const CSettings& settings = context_.settings;
    return settings.moderatedList != 0 && settings.moderateByMail != 0 && !Moderators().empty();
}

std::vector<std::string> CModeration::Moderators() const {
    std::vector<std::string> words;
    if (!AddressWords(context_.settings.moderatorAddress, &words)) {
        return {};  // a hand-edited value that does not read names nobody
    }
    return words;
}

void CModeration::BeginCycle() {
    mailedThisCycle_ = 0;
    // The bodies of the cycle before are dropped and numbering starts at 1 again; MailFile passes
    // over names that still exist on disk.
    mailFiles_.clear();
    nextMailFile_ = 1;
    // With moderation off and no file there is nothing to load, and the empty record counts as
    // usable. A file that exists is loaded even with moderation off, so entries made earlier stay
    // known.
    if (!Active() && !FileExists(kHeldRecordFile)) {
        record.entries.clear();
        usable_ = true;
        return;
    }
    if (Load()) {
        record.Forget(CurrentTime());
    }
}

// The result is kept in usable_, which TakeReply, NeedsMail, Hold and EndLoop test before they
// touch the record. `report` is handed on to LoadedOrReported.
bool CModeration::Load(bool report) {
    std::string error;
    int reason = 0;
    // Read first: the report takes the error and reason the load set.
    const CHeldRecord::LoadResult result = CHeldRecord::Load(record, error, reason);
    usable_ = LoadedOrReported(result, std::string("Held-post record ") + kHeldRecordFile, error, reason,
                               "no post is moderated by mail until it reads again.", report, context_);
    return usable_;
}

// Needs a token in the subject and a sender who is a moderator. Whether the token names a held
// post is not asked here; TakeReply looks it up and logs an unknown one.
bool CModeration::IsReply(const std::string& from, const std::string& subject) const {
    if (!Active() || ModerationToken(subject).empty()) {
        return false;
    }
    for (const std::string& moderator : Moderators()) {
        if (SameAddress(from, moderator)) {
            return true;
        }
    }
    return false;
}

// Goes through the reasons to ignore a reply one by one; each logs its own line and returns. A
// reply that passes them is only recorded: `used` stays 0 until CarriedOut.
void CModeration::TakeReply(const std::string& from, const std::string& subject, const std::string& message,
                            OutgoingQueue& queue) {
    if (!context_.message.msgLoopReason.empty()) {
        // An automatic reply (a vacation notice, say) decides nothing and
        // gets no instructions, which could only start a loop.
        context_.Log("Automatic mail from " + from + " about a held post (" + context_.message.msgLoopReason +
                     "); nothing done.");
        return;
    }
    CModerationReply reply = ReadModerationReply(subject, BodyText(message));
    if (!usable_) {
        context_.Log("Moderation reply from " + from + " not taken: " + kHeldRecordFile + " cannot be read.");
        return;
    }
    CHeldEntry* entry = record.FindToken(reply.token);
    if (entry == nullptr) {
        context_.Log("Moderation reply from " + from + " names no held post (unknown token); nothing done.");
        return;
    }
    // Tested before the decision, since an entry that was carried out or expired has both set and
    // the log should name the used token.
    if (entry->used != 0) {
        context_.Log("Moderation reply from " + from + " for " + Quoted(*entry) +
                     ": the token was used already; nothing done.");
        return;
    }
    // The first decision stands: once one moderator has approved, a later REJECT from another
    // changes nothing.
    if (entry->decision != HeldDecision::None) {
        context_.Log("Moderation reply from " + from + " for " + Quoted(*entry) + ": the post was decided (" +
                     DecisionName(entry->decision) + ") already; nothing done.");
        return;
    }
    if (reply.decision == HeldDecision::None) {
        // The mark is on the post and not on the sender, so the instructions go out once per post,
        // even if a second moderator also answers without a decision.
        if (entry->instructed) {
            context_.Log("Moderation reply from " + from + " for " + Quoted(*entry) +
                         " holds no decision; the instructions went already.");
            return;
        }
        // A refusal returns before the mark is set, so another moderator can still get the
        // instructions.
        if (!MayMail(from, "Instructions")) {
            return;
        }
        entry->instructed = true;
        // The token goes into the subject again, so that an answer to this mail passes IsReply and
        // finds the same entry.
        OutgoingItem item{kReply, from, kModerateFile, "MODERATE " + entry->token + " " + entry->subject};
        item.preamble = "Your reply held neither APPROVE nor REJECT.\r\n\r\n";
        queue.push_back(item);
        context_.Log("Moderation reply from " + from + " for " + Quoted(*entry) +
                     " holds no decision; the instructions were sent.");
        return;
    }
    entry->decision = reply.decision;
    entry->decided = CurrentTime();
    entry->decidedBy = from;
    entry->note = reply.note;
    context_.Log("Moderation reply from " + from + ": " + DecisionName(reply.decision) + " " +
                 Quoted(*entry) + "; carried out at the next check.");
}

// Zero or fewer hold days switch expiry off, and a decided post does not expire however long it
// waits. With 5 days, an undecided post expires once 432000 seconds have passed since it was held.
bool CModeration::Expired(const CHeldEntry& entry) const {
    int days = context_.settings.holdDays;
    return days > 0 && entry.decision == HeldDecision::None &&
           CurrentTime() - entry.held >= static_cast<std::time_t>(days) * kDay;
}

// Tells whether Hold could queue a mail for this post now, given its text. True for a post without
// an open entry and for an open one not mailed yet; false once the cycle's limit is reached, so a
// limit of 0 stops these mails.
bool CModeration::NeedsMail(const std::string& key) const {
    if (!usable_ || mailedThisCycle_ >= context_.settings.maxRequestsPerCycle) {
        return false;
    }
    for (const CHeldEntry& entry : record.entries) {
        if (entry.used == 0 && entry.key == key) {
            return entry.mailed == 0;
        }
    }
    return true;
}

// May be called again for the same key: the entry is made once, and later calls fill in the size
// or send the mail still due. An empty `post` means its text is not at hand; the entry is kept and
// the mail waits.
void CModeration::Hold(const std::string& key, long long size, const std::string& post,
                       OutgoingQueue& queue) {
    if (!usable_) {
        context_.Log(std::string("Held post not recorded for moderation by mail: ") + kHeldRecordFile +
                     " cannot be read.");
        return;
    }
    CHeldEntry* entry = record.FindKey(key);
    if (entry == nullptr) {
        CHeldEntry made;
        std::string error;
        // Without a token no reply could name the post, so no entry is made and a later call can
        // try again.
        if (!NewRequestToken(made.token, error)) {
            context_.LogAlways("Held post not recorded for moderation by mail: " + error);
            return;
        }
        const CMessageFields& message = context_.message;
        // The sender, subject and date come from the shared context, which must therefore describe
        // this very post when Hold first sees its key.
        made.key = key;
        made.held = CurrentTime();
        made.from = Trimmed(message.msgFrom);
        made.subject = Trimmed(message.msgSubject);
        made.date = Trimmed(message.msgDate);
        made.size = size > 0 ? size : 0;  // 0: not known yet
        record.entries.push_back(made);
        // Taken after the push, because adding an element may move the others.
        entry = &record.entries.back();
    }
    if (entry->size <= 0 && !post.empty()) {
        entry->size = static_cast<long long>(post.size());
    }
    if (entry->mailed != 0) {
        return;
    }
    int limit = context_.settings.maxRequestsPerCycle;
    // The entry keeps `mailed` at 0, which makes NeedsMail answer true for it in a later cycle.
    if (mailedThisCycle_ >= limit) {
        context_.Log("Moderation mail for " + Quoted(*entry) + " left for a later cycle: at most " +
                     std::to_string(limit) + " such mails per cycle.");
        return;
    }
    if (!post.empty()) {
        QueueModerate(*entry, post, queue);
    }
}

// Builds one multipart/mixed body for all moderators: a text part with the post's data and the
// instructions, then the post itself as message/rfc822.
void CModeration::QueueModerate(CHeldEntry& entry, const std::string& post, OutgoingQueue& queue) {
    std::string instructions;
    if (!ReadWholeFile(kModerateFile, instructions)) {
        instructions = kModerateReplyText;
    }
    std::string boundary;
    std::string error;
    // The boundary must not occur inside the enclosed post, or a mail reader would cut the post
    // there; hence a fresh token for each mail. On failure the entry is not stamped, so the mail
    // remains due.
    if (!NewRequestToken(boundary, error)) {
        context_.LogAlways("Moderation mail for " + Quoted(entry) + " not made: " + error);
        return;
    }
    boundary = "=_lorrow_" + boundary;
    // A multipart has to declare 8bit when something inside it is 8-bit, so the post counts as
    // well as the text. Without the field, 7bit is the default.
    const bool eightBit = HasEightBitBytes(post) || HasEightBitBytes(instructions) ||
                          HasEightBitBytes(entry.from) || HasEightBitBytes(entry.subject);
    std::string body =
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n";
    if (eightBit) {
        body += "Content-Transfer-Encoding: 8bit\r\n";
    }
    body += "\r\n--" + boundary + "\r\nContent-Type: text/plain; charset=utf-8\r\n";
    body += std::string("Content-Transfer-Encoding: ") + (eightBit ? "8bit" : "7bit") + "\r\n\r\n";
    body += "A post to " + context_.settings.listName + " waits for moderation.\r\n\r\nFrom: " + entry.from +
            "\r\nSubject: " + entry.subject + "\r\nDate: " + entry.date +
            "\r\nSize: " + std::to_string(entry.size) + " bytes\r\n\r\n" + instructions;
    if (!instructions.empty() && instructions.back() != '\n') {
        body += "\r\n";
    }
    // The CR LF in front of a boundary belongs to the boundary and not to the part before it. That
    // is why the text, and below it the post, first get a line end of their own.
    body +=
        "\r\n--" + boundary + "\r\nContent-Type: message/rfc822\r\nContent-Disposition: attachment\r\n\r\n";
    body += post;
    // The size test guards the subtraction: with a post of one byte, size() - 2 would wrap round
    // and compare would throw.
    if (post.size() < 2 || post.compare(post.size() - 2, 2, "\r\n") != 0) {
        body += "\r\n";
    }
    body += "\r\n--" + boundary + "--\r\n";

    std::string file;
    int mailed = 0;
    for (const std::string& moderator : Moderators()) {
        if (!MayMail(moderator, "Moderation mail")) {
            continue;
        }
        // The body is stored at the first moderator who may be mailed and shared by the rest; if
        // there is none, no file is made. Three moderators with one refused give one file and two
        // queue items.
        if (file.empty()) {
            file = MailFile(body);
        }
        queue.push_back(
            OutgoingItem{kMimeReply, moderator, file, "MODERATE " + entry.token + " " + entry.subject});
        ++mailed;
    }
    // Stamped even when no moderator may be mailed: the mail is never tried again.
    entry.mailed = CurrentTime();
    // Counts posts and not recipients: a mail to five moderators uses up one of the cycle's limit.
    ++mailedThisCycle_;
    context_.Log("Moderation mail for " + Quoted(entry) + " queued to " + std::to_string(mailed) +
                 " moderator(s).");
}

bool CModeration::MayMail(const std::string& address, const char* what) {
    // A null reason means the address may be mailed; otherwise the reason goes to the log and the
    // caller skips this address.
    if (const char* reason = NoReplyReason(address, context_.settings)) {
        context_.Log(std::string(what) + " not sent to " + address + ": " + reason + ".");
        return false;
    }
    return true;
}

// Picks a name and keeps the contents in mailFiles_; nothing is written to disk here. The counter
// moves on at each try, so two bodies of one cycle cannot share a name although neither exists on
// disk yet. If number 1 is taken, this body gets 2 and the next starts at 3.
std::string CModeration::MailFile(std::string contents) {
    std::string name;
    do {
        name = std::string(kModerationMailPrefix) + std::to_string(nextMailFile_++) + ".txt";
    } while (FileExists(name));
    mailFiles_.emplace_back(name, std::move(contents));
    return name;
}

// To be called once the decision has been acted upon: it sets `used`, after which TakeReply
// refuses the token. The author hears of it just for a rejection that carries a note.
void CModeration::CarriedOut(CHeldEntry& entry, OutgoingQueue& queue) {
    entry.used = CurrentTime();
    context_.Log(std::string("Held post ") + Quoted(entry) + " " +
                 (entry.decision == HeldDecision::Approve ? "approved" : "rejected") + " by " +
                 entry.decidedBy + ".");
    if (entry.decision != HeldDecision::Reject || entry.note.empty()) {
        return;
    }
    const std::string author = CHeaderParser::ExtractAddress(entry.from);
    if (!MayMail(author, "Rejection note")) {
        return;
    }
    std::string body = "Your post \"" + entry.subject + "\" of " + entry.date +
                       " was not accepted. Note from the moderator:\r\n\r\n" + entry.note;
    queue.push_back(OutgoingItem{kReply, author, MailFile(body),
                                 "Your post to " + context_.settings.listName + " was not accepted"});
}

// Closes the entry in one step, as a rejection by "Hold Days". It does not check the age itself,
// so the caller has to ask Expired first. The notes to the moderators share one file and do not
// count towards the cycle's mail limit.
void CModeration::Expire(CHeldEntry& entry, OutgoingQueue& queue) {
    entry.decision = HeldDecision::Reject;
    entry.decided = CurrentTime();
    entry.decidedBy = "Hold Days";
    entry.used = entry.decided;
    const std::string days = std::to_string(context_.settings.holdDays);
    context_.Log("Held post " + Quoted(entry) + " rejected: undecided after " + days + " days.");
    std::string body = "The post " + Quoted(entry) + " (" + entry.date + ") waited " + days +
                       " days without a decision and was removed from the server.\r\n";
    std::string file;
    for (const std::string& moderator : Moderators()) {
        if (!MayMail(moderator, "Expiry note")) {
            continue;
        }
        if (file.empty()) {
            file = MailFile(body);
        }
        queue.push_back(OutgoingItem{kReply, moderator, file, "Held post removed: " + entry.subject});
    }
}

// `seen` must hold the keys of all posts still on the server, so this belongs after the whole
// listing has been gone through: an open entry missing from it is closed for good.
void CModeration::EndLoop(const std::set<std::string>& seen) {
    // A record that did not load says nothing about what is held, so it is left alone.
    if (!Active() || !usable_) {
        return;
    }
    for (CHeldEntry& entry : record.entries) {
        if (entry.used != 0 || seen.count(entry.key) != 0) {
            continue;
        }
        entry.used = CurrentTime();
        if (entry.decision != HeldDecision::None) {
            context_.Log(std::string("Decision ") + DecisionName(entry.decision) + " for " + Quoted(entry) +
                         " not carried out: the post is no longer on the server.");
        } else {
            context_.Log("Held post " + Quoted(entry) + " is no longer on the server; its token is void.");
        }
    }
}

// Leaves the decision field as it is and sets `used`, so a moderator's late reply is answered in
// the log as a used token. A key without an entry is ignored.
void CModeration::DecidedElsewhere(const std::string& key) {
    if (CHeldEntry* entry = record.FindKey(key)) {
        entry->used = CurrentTime();
        entry->decidedBy = "the operator";
    }
}

// Applies the same rules as TakeReply, but to a copy read fresh from disk, and reports through
// `message` instead of the log. As there, the decision is recorded and not carried out.
bool CModeration::Decide(const std::string& token, HeldDecision decision, const std::string& note,
                         const std::string& by, std::string& message) {
    CHeldRecord held;
    std::string error;
    int reason = 0;
    CHeldRecord::LoadResult result = CHeldRecord::Load(held, error, reason);
    if (result == CHeldRecord::LoadResult::Unreadable) {
        message = std::string("Unable to read ") + kHeldRecordFile + " (" + std::to_string(reason) + ")";
        return false;
    }
    if (result == CHeldRecord::LoadResult::Damaged) {
        message = std::string(kHeldRecordFile) + " is damaged (" + error + ")";
        return false;
    }
    // A token typed in lower case is accepted: "ab3f" is looked up as "AB3F". Only a to z are
    // changed, independent of the locale.
    std::string upper;
    for (char c : token) {
        upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    CHeldEntry* entry = held.FindToken(upper);
    if (entry == nullptr) {
        message = "No held post has the token " + token + ".";
        return false;
    }
    if (entry->used != 0) {
        message = "The token " + token + " was used already.";
        return false;
    }
    if (entry->decision != HeldDecision::None) {
        message = std::string("The post was decided already (") + DecisionName(entry->decision) + ").";
        return false;
    }
    entry->decision = decision;
    entry->decided = CurrentTime();
    entry->decidedBy = by;
    entry->note.clear();
    // Takes the note line by line, so LF and CR LF input end up alike: "a\nb\r\n" becomes
    // "a\r\nb\r\n". A last line without a line end gets one, and an empty note stays empty.
    for (size_t at = 0; at < note.size();) {
        size_t end = note.find('\n', at);
        std::string line = note.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        entry->note += line + "\r\n";  // mail lines end in CR LF, never a bare LF
        at = end == std::string::npos ? note.size() : end + 1;
    }
    // Success is reported after the save alone. If the save fails, the changed copy is dropped
    // with this call and the decision does not count.
    if (!CHeldRecord::Save(held, reason)) {
        message = std::string("Unable to write ") + kHeldRecordFile + " (" + std::to_string(reason) + ")";
        return false;
    }
    message = std::string(DecisionName(decision)) + " recorded for " + Quoted(*entry) +
              "; it is carried out at the next check.";
    return true;
}

}  // namespace lorrow
