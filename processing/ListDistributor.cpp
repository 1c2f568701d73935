// The order of the writes of a list post's delivery, and what a kill or a
// power loss between any two of them leaves. Three files keep its state: the
// server's acceptance of each message (the members that have their copy),
// the deferred-recipients file "LRWTemp<n>.DF" (the members to try again)
// and the list-index file "LRWTemp<n>.LI" (the position of the first member
// not yet visited, and how many members the deferred-recipients file holds).
// The list-index record of a transaction is made after its deferrals are on
// stable storage, and is itself on stable storage before the next message's
// end line goes out (the end-of-data gate, see UseSyncBehind).
//
//   For the deferred members first, then for each transaction of the walk:
//   1. the message's end line, accepted by the server;
//   2. when the transaction deferred or settled a deferred member: the
//      deferred-recipients file, replaced whole and synced (removed when
//      nobody is left);
//   3. the list-index record: the position after the transaction and the
//      number of deferred members (staged now, renamed once synced).
//   At the end: 2 when it changed, then 3 with the walk's end and the
//   deferred count, or "Finished" when nobody waits; then the cycle removes
//   the post's files (body, list-index, deferred-recipients).
//
//   Killed before 1: the record holds the transaction's start; the
//   transaction goes out again at the next check and nobody had it.
//   Between 1 and 2: its members have their copy and the record still holds
//   its start: the transaction goes out again (the one transaction in
//   flight that reaches its members twice), and its deferrals are made
//   again.
//   Between 2 and 3: the file holds the new deferrals, the record the older
//   count and the transaction's start. The file is read only when the record
//   counts someone; what it holds beyond the count comes from that same
//   transaction, which goes out again (an address is deferred once, so
//   nobody is tried twice for it). A file with fewer members than counted
//   (some accepted or refused since) is read as it is.
//   After 3: as if the delivery had stopped there.
//   Between "Finished" and the removal: the next cycle sends nothing again
//   and removes the files.
// A deferred-recipients file that cannot be written ends the delivery
// before its record, so no record ever counts deferrals that are not on
// stable storage.
#include "processing/ListDistributor.h"

#include <algorithm>
#include <cstdio>

#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/SyncBehind.h"
#include "processing/DeferredRecipients.h"
#include "processing/OutgoingHeaders.h"
#include "processing/OutgoingQueue.h"
#include "processing/SendBudget.h"
#include "processing/TemporaryFiles.h"

namespace lorrow {

namespace {

// Gives the conversation the delivery's progress window for as long as it runs.
class CProgressLease {
public:
    CProgressLease(CSmtpTransaction& smtp, CProgressWindow& progress) : smtp_(smtp) {
        smtp_.SetProgressWindow(&progress);
    }
    ~CProgressLease() { smtp_.SetProgressWindow(nullptr); }
    CProgressLease(const CProgressLease&) = delete;
    CProgressLease& operator=(const CProgressLease&) = delete;

private:
    CSmtpTransaction& smtp_;
};

std::string Counted(const char* format, int position, int total) {
    char text[64];
    std::snprintf(text, sizeof text, format, position, total);
    return text;
}

// The first line of a reply, without its line end.
std::string FirstLine(const std::string& reply) {
    return reply.substr(0, reply.find_first_of("\r\n"));
}

bool Receives(const CMember& member) {
    return member.status == kStatusActive || member.status == kStatusReceiveOnly;
}

}  // namespace

std::string CListDistributor::ListIndexFile(const std::string& bodyFile) {
    return ListIndexName(FullPath(bodyFile));
}

int CListDistributor::ReadListIndex(const std::string& bodyFile) {
    return CPostFiles::Resolve(bodyFile).Record().position;
}

bool CListDistributor::WriteListIndex(const std::string& bodyFile, int position, int deferred) {
    return CPostFiles::Resolve(bodyFile).WriteRecord(CListIndexRecord{position, deferred, false});
}

bool CListDistributor::HasDeferred(const std::string& bodyFile) {
    return CPostFiles::Resolve(bodyFile).HasDeferred();
}

void CListDistributor::StoreRecord(CPostFiles& files, const CListIndexRecord& record) {
    // A lost position only costs duplicates after a later failure; the
    // delivery itself goes on.
    bool stored = behind_ != nullptr ? behind_->Replace(files.ListIndex(), true, record.Text(), record.Mode())
                                     : files.WriteRecord(record);
    if (!stored) {
        context_.Log("Unable to write list index file: " + files.ListIndex());
        return;
    }
    files.Recorded(record);
}

bool CListDistributor::StoreProgress(CPostFiles& files, int position, CDeferredRecipients& deferred) {
    if (deferred.Unsaved()) {
        // After the records before it, in the order they were made.
        SettleRecords();
        if (!deferred.Save()) {
            context_.LogAlways("Unable to write deferred recipients file: " + deferred.File() +
                               "; the delivery of " + files.Body() + " goes on at the next check");
            return false;
        }
    }
    StoreRecord(files, CListIndexRecord{position, deferred.Count(), false});
    return true;
}

void CListDistributor::UseSyncBehind(CSyncBehind* behind) {
    SettleRecords();
    behind_ = behind;
    if (behind_ != nullptr) {
        smtp_.SetEndOfDataGate([this] { SettleRecords(); });
    } else {
        smtp_.SetEndOfDataGate({});
    }
}

void CListDistributor::DropSyncBehind() {
    behind_ = nullptr;
    smtp_.SetEndOfDataGate({});
}

void CListDistributor::SettleRecords() {
    if (behind_ == nullptr) {
        return;
    }
    for (const std::string& file : behind_->Settle()) {
        context_.Log("Unable to write list index file: " + file);
    }
}

void CListDistributor::ReportStop(const std::string& text) {
    context_.LogAlways(text);
    progress_->SetStatusText(text);
}

void CListDistributor::ReportBudgetSpent(const CSendBudget& budget, const std::string& bodyFile) {
    ReportStop("Daily Limit of " + std::to_string(budget.Limit()) + " recipients reached; the delivery of " +
               bodyFile + " goes on after " + budget.RenewalText());
    context_.ui.DailyLimitReached(budget.Limit(), budget.RenewalText());
}

int CListDistributor::BatchSize() const {
    return std::clamp(context_.settings.batchSize, 1, 1000);
}

void CListDistributor::ReportLimitReply(const CBatchResult& result, const std::string& bodyFile) {
    std::string reply = FirstLine(result.limitReply);
    if (result.deferredInARow) {
        ReportStop("The server refused " + std::to_string(CBatchSender::kDeferredInARow) +
                   " recipients in a row for now (" + reply + "); the delivery of " + bodyFile +
                   " goes on at the next check");
        return;
    }
    ReportStop("The server limits sending (" + reply + "); the delivery of " + bodyFile +
               " goes on at the next check");
}

bool CListDistributor::SendMsg(int kind, const std::string& recipient, const std::string& bodyFile,
                               const std::string& subject, const std::string& preamble) {
    CPostFiles files = CPostFiles::Resolve(bodyFile);
    return SendMsg(kind, recipient, files, subject, preamble);
}

bool CListDistributor::SendMsg(int kind, const std::string& recipient, CPostFiles& files,
                               const std::string& subject, const std::string& preamble) {
    const std::string& bodyFile = files.Body();
    context_.Log("\r\n");
    context_.Log("--------------------------------\r\n");
    context_.Log("Begin SendMsg");
    const CSettings& settings = context_.settings;
    bool listKind = kind == kListPost || kind == kDigest;
    CSendBudget budget(settings.dailyLimit, CurrentTime());
    if (listKind && budget.Remaining() == 0) {
        // Spent before the delivery began: nothing is sent today.
        context_.LogAlways("Daily Limit of " + std::to_string(budget.Limit()) + " recipients reached; " +
                           bodyFile + " goes out after " + budget.RenewalText());
        context_.ui.DailyLimitReached(budget.Limit(), budget.RenewalText());
        return false;
    }
    // What goes out is known before the server is greeted: a body with
    // 8-bit bytes needs EHLO to learn whether the server takes 8BITMIME, and
    // so does pipelining.
    COutgoingMail mail;
    COutgoingHeaders(context_).Compose(kind, recipient, files.BodyPath(), subject, preamble,
                                       smtp_.SenderAddress(), mail);
    smtp_.SetEightBitBody(mail.eightBit);
    // Made before the connection's own window, so that the main window's
    // input is taken and given back once per delivery, not twice.
    CProgressWindow progress(context_.ui);
    progress.Create();
    bool extended = mail.eightBit || settings.pipelining != 0;
    if (!smtp_.Open(extended ? Greeting::Ehlo : Greeting::Helo)) {
        if (smtp_.ServerClosed()) {
            CBatchResult closing;
            closing.limitReply = smtp_.LastRefusal();
            progress_ = &progress;
            ReportLimitReply(closing, bodyFile);
            progress_ = nullptr;
        }
        return false;
    }
    pipelined_ = settings.pipelining != 0 && smtp_.Capabilities().pipelining;
    CProgressLease lease(smtp_, progress);
    // The operator may stop a long delivery; it goes on where it stopped.
    progress.OfferCancel([this] { smtp_.CancelByOperator(); });
    // A body file that cannot be read is reported when its DATA is sent.
    headers_ = std::move(mail.headers);
    progress_ = &progress;

    int refused = 0;
    deferredLeft_ = 0;
    deferredInARow_ = 0;
    Outcome outcome = Outcome::Failed;
    if (listKind) {
        CMembers& members = kind == kListPost ? static_cast<CMembers&>(lists_.list) : lists_.digest;
        outcome = SendToList(members, kind == kListPost, files, preamble, budget, refused);
    } else {
        outcome = SendToOne(recipient, files, preamble, budget, refused);
    }
    progress_ = nullptr;
    if (outcome == Outcome::Failed) {
        if (smtp_.CancelledByOperator()) {
            context_.LogAlways("The delivery of " + bodyFile +
                               " was cancelled; it goes on at the next check");
        }
        if (smtp_.IsOpen()) {
            smtp_.Quit();
        }
        return false;
    }
    if (outcome == Outcome::Done && kind == kListPost) {
        // Recorded as finished before the cycle removes the post, so a kill
        // in between sends nothing again; while members are deferred the
        // list-index says so instead and the post stays.
        if (deferredLeft_ == 0) {
            StoreRecord(files, CListIndexRecord::Finished());
        }
    } else if (outcome == Outcome::Done) {
        StoreRecord(files, CListIndexRecord{});
    }
    if (smtp_.IsOpen()) {
        smtp_.Quit();
    }
    progress.Destroy();
    if (refused > 0) {
        context_.ShowMessage("The server refused " + std::to_string(refused) + " recipient(s) of " +
                             bodyFile +
                             ".\nThey were skipped; the activity log names them (when Logging is on).");
    }
    return outcome == Outcome::Done;
}

CBatchResult CListDistributor::SendBatch(const std::vector<PipelinedRecipient>& recipients,
                                         const CPostFiles& files, const std::string& preamble) {
    CBatchSender sender(smtp_, deferredInARow_);
    return sender.Send(recipients, headers_, preamble, files.BodyPath(), pipelined_);
}

CListDistributor::Outcome CListDistributor::SendToOne(const std::string& recipient, const CPostFiles& files,
                                                      const std::string& preamble, CSendBudget& budget,
                                                      int& refused) {
    CBatchResult result = SendBatch({PipelinedRecipient{recipient, "", "Sending: "}}, files, preamble);
    if (result.end == CBatchResult::End::Failed) {
        return Outcome::Failed;
    }
    if (result.end == CBatchResult::End::Stopped) {
        ReportLimitReply(result, files.Body());
        return Outcome::Stopped;
    }
    // A reply has no list to resume: a refusal of any kind is counted.
    refused += result.accepted == 0 ? 1 : 0;
    budget.Spend(result.accepted);
    return Outcome::Done;
}

CListDistributor::Outcome CListDistributor::SendToList(CMembers& members, bool deferMembers,
                                                       CPostFiles& files, const std::string& preamble,
                                                       CSendBudget& budget, int& refused) {
    const std::string& bodyFile = files.Body();
    std::vector<CMember>& records = members.members;
    if (records.empty()) {
        // Callers first check for a receiving member; end the conversation all
        // the same rather than leave it half open.
        smtp_.Quit();
        return Outcome::Failed;
    }
    const int total = static_cast<int>(records.size());
    const int batchSize = BatchSize();
    int position = files.Record().position;
    CDeferredRecipients deferred(deferMembers ? files.DeferredFile() : std::string());
    if (deferMembers && files.Record().deferred > 0) {
        deferred.Load();
    }
    if (!deferred.Empty()) {
        Outcome retried = RetryDeferred(deferred, files, preamble, budget, refused);
        if (deferred.Unsaved() && !StoreProgress(files, std::max(0, position), deferred)) {
            return Outcome::Failed;
        }
        if (retried != Outcome::Done) {
            return retried;
        }
    }
    if (position > total) {
        // Members were removed since the delivery was interrupted: everyone
        // still on the list has been visited, so the delivery is complete.
        context_.ShowMessage("Fatal error, list index count from file was larger than list", "Fatal Error");
        position = total;
    }
    // A position at the end (or a negative one from a damaged file) needs no
    // transaction, or starts at the top.
    if (position < 0) {
        position = 0;
    }
    const std::time_t now = CurrentTime();
    while (position < total) {
        if (budget.Remaining() == 0) {
            if (!StoreProgress(files, position, deferred)) {
                return Outcome::Failed;
            }
            ReportBudgetSpent(budget, bodyFile);
            return Outcome::Stopped;
        }
        progress_->SetStatusText("RCPT TO:");
        progress_->StepIt();
        // The batch: up to batchSize members visited, of whom the receiving
        // ones are sent to, within what is left of the day's budget.
        std::vector<PipelinedRecipient> recipients;
        std::vector<int> positions;
        const int allowed = budget.Remaining();
        int end = position;
        for (int visited = 0; visited < batchSize && end < total; ++visited, ++end) {
            CMember& member = records[end];
            if (!Receives(member)) {
                continue;
            }
            if (static_cast<int>(recipients.size()) == allowed) {
                break;
            }
            size_t start = member.address.find_first_not_of(" \t");
            member.address.erase(0, start == std::string::npos ? member.address.size() : start);
            recipients.push_back(PipelinedRecipient{member.address, Counted("(%d of %d) ", end + 1, total),
                                                    Counted("Sending: (%d of %d)", end + 1, total)});
            positions.push_back(end);
        }
        CBatchResult result = SendBatch(recipients, files, preamble);
        if (result.end == CBatchResult::End::Failed) {
            // The batch that failed is sent again from its start; the
            // deferrals of the batches before it are on stable storage.
            return Outcome::Failed;
        }
        for (size_t i = 0; i < result.fates.size(); ++i) {
            if (result.fates[i] == RecipientResult::Refused) {
                ++refused;
                if (onMemberRefused) {
                    onMemberRefused(recipients[i].address);
                }
            } else if (result.fates[i] == RecipientResult::Deferred) {
                if (deferMembers) {
                    deferred.Add(recipients[i].address, now);
                } else {
                    ++refused;
                }
            }
        }
        budget.Spend(result.accepted);
        const size_t settled = result.fates.size();
        position = settled < positions.size() ? positions[settled] : end;
        if (result.end == CBatchResult::End::Stopped) {
            if (!StoreProgress(files, position, deferred)) {
                return Outcome::Failed;
            }
            ReportLimitReply(result, bodyFile);
            return Outcome::Stopped;
        }
        if (position < total && !StoreProgress(files, position, deferred)) {
            return Outcome::Failed;
        }
    }
    if (!deferred.Empty() || deferred.Unsaved()) {
        // The walk is over; the deferred members wait for the next cycles.
        if (!StoreProgress(files, deferred.Empty() ? 0 : total, deferred)) {
            return Outcome::Failed;
        }
    }
    deferredLeft_ = deferred.Count();
    return Outcome::Done;
}

CListDistributor::Outcome CListDistributor::RetryDeferred(CDeferredRecipients& deferred,
                                                          const CPostFiles& files,
                                                          const std::string& preamble, CSendBudget& budget,
                                                          int& refused) {
    const std::string& bodyFile = files.Body();
    const std::time_t now = CurrentTime();
    std::vector<std::string> due;
    for (const CDeferredRecipients::Entry& entry :
         std::vector<CDeferredRecipients::Entry>(deferred.Entries())) {
        if (deferred.Expired(entry, now)) {
            context_.LogAlways("Deferred recipient " + entry.address + " of " + bodyFile +
                               " dropped: still refused after 3 days");
            deferred.Remove(entry.address);
        } else {
            due.push_back(entry.address);
        }
    }
    const int batchSize = BatchSize();
    const int count = static_cast<int>(due.size());
    size_t next = 0;
    while (next < due.size()) {
        if (budget.Remaining() == 0) {
            ReportBudgetSpent(budget, bodyFile);
            return Outcome::Stopped;
        }
        progress_->SetStatusText("RCPT TO:");
        progress_->StepIt();
        std::vector<PipelinedRecipient> recipients;
        size_t take = std::min(
            {due.size() - next, static_cast<size_t>(batchSize), static_cast<size_t>(budget.Remaining())});
        for (size_t i = next; i < next + take; ++i) {
            int shown = static_cast<int>(i) + 1;
            recipients.push_back(PipelinedRecipient{due[i], Counted("(deferred %d of %d) ", shown, count),
                                                    Counted("Sending: (deferred %d of %d)", shown, count)});
        }
        CBatchResult result = SendBatch(recipients, files, preamble);
        if (result.end == CBatchResult::End::Failed) {
            return Outcome::Failed;
        }
        for (size_t i = 0; i < result.fates.size(); ++i) {
            if (result.fates[i] == RecipientResult::Accepted) {
                deferred.Remove(recipients[i].address);
            } else if (result.fates[i] == RecipientResult::Refused) {
                ++refused;
                if (onMemberRefused) {
                    onMemberRefused(recipients[i].address);
                }
                context_.LogAlways("Deferred recipient " + recipients[i].address + " of " + bodyFile +
                                   " dropped: refused");
                deferred.Remove(recipients[i].address);
            }
        }
        budget.Spend(result.accepted);
        next += result.fates.size();
        if (result.end == CBatchResult::End::Stopped) {
            ReportLimitReply(result, bodyFile);
            return Outcome::Stopped;
        }
    }
    return Outcome::Done;
}

}  // namespace lorrow
