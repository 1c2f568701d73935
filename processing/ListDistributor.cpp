#include "processing/ListDistributor.h"

#include <algorithm>
#include <cstdio>

#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Profile.h"
#include "platform/SyncBehind.h"
#include "processing/DeferredRecipients.h"
#include "processing/OutgoingHeaders.h"
#include "processing/OutgoingQueue.h"
#include "processing/SendBudget.h"
#include "processing/TemporaryFiles.h"

namespace lorrow {

namespace {

constexpr const char* kIndexSection = "List Index";
constexpr const char* kIndexKey = "Count";
constexpr const char* kDeferredKey = "Deferred";
constexpr const char* kFinishedKey = "Finished";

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

// ExactIndexName - the list-index file of `bodyFile` can only be under its
// exact name: `bodyFile` is a temporary post whose number had no list-index
// file in any letter case at the folder scan, and list-index files are only
// made under their exact names since.
bool ExactIndexName(const std::string& bodyFile, const CTempPostNumbers* scan) {
    if (scan == nullptr) {
        return false;
    }
    int number = TempPostNumberOf(bodyFile);
    return number > 0 && bodyFile == TempPostFileName(number) && !scan->HadListIndex(number);
}

// IndexExists - without the folder search for another spelling when none
// can exist.
bool IndexExists(const std::string& indexFile, bool exact) {
    return exact ? ExactFileExists(indexFile) : FileExists(indexFile);
}

// The list-index file holds nothing else, so it is written whole: one
// replace, no read of the old text first.
constexpr mode_t kPositionMode = 0600;
constexpr mode_t kFinishedMode = 0644;

std::string PositionText(int position, int deferred) {
    std::string text =
        std::string("[") + kIndexSection + "]\r\n" + kIndexKey + "=" + std::to_string(position) + "\r\n";
    if (deferred > 0) {
        text += std::string(kDeferredKey) + "=" + std::to_string(deferred) + "\r\n";
    }
    return text;
}

// Both keys: 0, and that 0 means "done".
std::string FinishedText() {
    return "[" + std::string(kIndexSection) + "]\r\n" + kIndexKey + "=0\r\n" + kFinishedKey + "=1\r\n";
}

bool ReplaceIndex(const std::string& indexFile, std::string_view text, bool exact, mode_t mode) {
    return exact ? ReplaceExactFileAtomically(indexFile, text, nullptr, mode)
                 : ReplaceFileAtomically(indexFile, text, nullptr, mode);
}

}  // namespace

std::string CListDistributor::ListIndexFile(const std::string& bodyFile) {
    return ListIndexName(FullPath(bodyFile));
}

int CListDistributor::ReadListIndex(const std::string& bodyFile, const CTempPostNumbers* scan) {
    std::string indexFile = ListIndexFile(bodyFile);
    if (!IndexExists(indexFile, ExactIndexName(bodyFile, scan))) {
        return 0;
    }
    return ProfileReadInt(indexFile, kIndexSection, kIndexKey, 0);
}

bool CListDistributor::WriteListIndex(const std::string& bodyFile, int position, int deferred,
                                      const CTempPostNumbers* scan) {
    return ReplaceIndex(ListIndexFile(bodyFile), PositionText(position, deferred), ExactIndexName(bodyFile, scan),
                        kPositionMode);
}

int CListDistributor::ReadIndex(const std::string& bodyFile, int& deferred, const CTempPostNumbers* scan) {
    // One look for the file: a name that does not exist costs a search of
    // the folder for another spelling of it, unless the scan rules one out.
    deferred = 0;
    std::string indexFile = ListIndexFile(bodyFile);
    if (!IndexExists(indexFile, ExactIndexName(bodyFile, scan))) {
        return 0;
    }
    deferred = ProfileReadInt(indexFile, kIndexSection, kDeferredKey, 0);
    return ProfileReadInt(indexFile, kIndexSection, kIndexKey, 0);
}

bool CListDistributor::HasDeferred(const std::string& bodyFile, const CTempPostNumbers* scan) {
    std::string indexFile = ListIndexFile(bodyFile);
    return IndexExists(indexFile, ExactIndexName(bodyFile, scan)) &&
           ProfileReadInt(indexFile, kIndexSection, kDeferredKey, 0) > 0;
}

bool CListDistributor::MarkDeliveryFinished(const std::string& bodyFile, const CTempPostNumbers* scan) {
    return ReplaceIndex(ListIndexFile(bodyFile), FinishedText(), ExactIndexName(bodyFile, scan), kFinishedMode);
}

bool CListDistributor::DeliveryFinished(const std::string& bodyFile, const CTempPostNumbers* scan) {
    std::string indexFile = ListIndexFile(bodyFile);
    return IndexExists(indexFile, ExactIndexName(bodyFile, scan)) &&
           ProfileReadInt(indexFile, kIndexSection, kFinishedKey, 0) == 1;
}

void CListDistributor::StoreListIndex(const std::string& bodyFile, int position, int deferred) {
    // A lost position only costs duplicates after a later failure; the
    // delivery itself goes on.
    bool stored = behind_ != nullptr ? behind_->Replace(ListIndexFile(bodyFile), ExactIndexName(bodyFile, scan_),
                                                        PositionText(position, deferred), kPositionMode)
                                     : WriteListIndex(bodyFile, position, deferred, scan_);
    if (!stored) {
        context_.Log("Unable to write list index file: " + ListIndexFile(bodyFile));
    }
}

void CListDistributor::StoreFinished(const std::string& bodyFile) {
    bool stored = behind_ != nullptr ? behind_->Replace(ListIndexFile(bodyFile), ExactIndexName(bodyFile, scan_),
                                                        FinishedText(), kFinishedMode)
                                     : MarkDeliveryFinished(bodyFile, scan_);
    if (!stored) {
        context_.Log("Unable to write list index file: " + ListIndexFile(bodyFile));
    }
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

void CListDistributor::SaveDeferred(CDeferredRecipients& deferred) {
    // After the list-index records before it, in the order they were made.
    SettleRecords();
    if (!deferred.Save()) {
        context_.Log("Unable to write deferred recipients file: " + deferred.File());
    }
}

void CListDistributor::ReportStop(const std::string& text) {
    context_.LogAlways(text);
    progress_->SetStatusText(text);
}

void CListDistributor::ReportBudgetSpent(const CSendBudget& budget, const std::string& bodyFile) {
    ReportStop("Daily Limit of " + std::to_string(budget.Limit()) + " recipients reached; the delivery of " +
               bodyFile + " goes on after " + budget.RenewalText());
}

int CListDistributor::BatchSize() const {
    return std::clamp(context_.settings.batchSize, 1, 1000);
}

void CListDistributor::ReportLimitReply(const std::string& reply, const std::string& bodyFile) {
    ReportStop("The server limits sending (" + FirstLine(reply) + "); the delivery of " + bodyFile +
               " goes on at the next check");
}

bool CListDistributor::SendMsg(int kind, const std::string& recipient, const std::string& bodyFile,
                               const std::string& subject, const std::string& preamble) {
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
        return false;
    }
    // What goes out is known before the server is greeted: a body with
    // 8-bit bytes needs EHLO to learn whether the server takes 8BITMIME, and
    // so does pipelining.
    COutgoingMail mail;
    COutgoingHeaders(context_).Compose(kind, recipient, bodyFile, subject, preamble, smtp_.SenderAddress(),
                                       mail);
    smtp_.SetEightBitBody(mail.eightBit);
    // Made before the connection's own window, so that the main window's
    // input is taken and given back once per delivery, not twice.
    CProgressWindow progress(context_.ui);
    progress.Create();
    bool extended = mail.eightBit || settings.pipelining != 0;
    if (!smtp_.Open(extended ? Greeting::Ehlo : Greeting::Helo)) {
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
    Outcome outcome = Outcome::Failed;
    if (listKind) {
        CMembers& members = kind == kListPost ? static_cast<CMembers&>(lists_.list) : lists_.digest;
        outcome = SendToList(members, kind == kListPost, bodyFile, preamble, budget, refused);
    } else {
        outcome = SendToOne(recipient, bodyFile, preamble, budget, refused);
    }
    progress_ = nullptr;
    if (outcome == Outcome::Failed) {
        if (smtp_.CancelledByOperator()) {
            context_.LogAlways("The delivery of " + bodyFile + " was cancelled; it goes on at the next check");
        }
        return false;
    }
    if (outcome == Outcome::Done && kind == kListPost) {
        // Recorded as finished before the cycle removes the post, so a kill
        // in between sends nothing again; while members are deferred the
        // list-index says so instead and the post stays.
        if (deferredLeft_ == 0) {
            StoreFinished(bodyFile);
        }
    } else if (outcome == Outcome::Done) {
        StoreListIndex(bodyFile, 0);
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
                                         const std::string& bodyFile, const std::string& preamble) {
    CBatchSender sender(smtp_);
    return sender.Send(recipients, headers_, preamble, bodyFile, pipelined_);
}

CListDistributor::Outcome CListDistributor::SendToOne(const std::string& recipient,
                                                      const std::string& bodyFile,
                                                      const std::string& preamble, CSendBudget& budget,
                                                      int& refused) {
    CBatchResult result = SendBatch({PipelinedRecipient{recipient, "", "Sending: "}}, bodyFile, preamble);
    if (result.end == CBatchResult::End::Failed) {
        return Outcome::Failed;
    }
    if (result.end == CBatchResult::End::Stopped) {
        ReportLimitReply(result.limitReply, bodyFile);
        return Outcome::Stopped;
    }
    // A reply has no list to resume: a refusal of any kind is counted.
    refused += result.accepted == 0 ? 1 : 0;
    budget.Spend(result.accepted);
    return Outcome::Done;
}

CListDistributor::Outcome CListDistributor::SendToList(CMembers& members, bool deferMembers,
                                                       const std::string& bodyFile,
                                                       const std::string& preamble, CSendBudget& budget,
                                                       int& refused) {
    std::vector<CMember>& records = members.members;
    if (records.empty()) {
        // Callers first check for a receiving member; end the conversation all
        // the same rather than leave it half open.
        smtp_.Quit();
        return Outcome::Failed;
    }
    const int total = static_cast<int>(records.size());
    const int batchSize = BatchSize();
    int deferredCount = 0;
    int position = ReadIndex(bodyFile, deferredCount, scan_);
    CDeferredRecipients deferred(bodyFile);
    if (deferMembers && deferredCount > 0) {
        deferred.Load();
    }
    const int deferredAtStart = deferred.Count();
    if (!deferred.Empty()) {
        Outcome retried = RetryDeferred(deferred, bodyFile, preamble, budget, refused);
        if (deferred.Count() != deferredAtStart || retried != Outcome::Done) {
            SaveDeferred(deferred);
            StoreListIndex(bodyFile, std::max(0, position), deferred.Count());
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
            StoreListIndex(bodyFile, position, deferred.Count());
            SaveDeferred(deferred);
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
        CBatchResult result = SendBatch(recipients, bodyFile, preamble);
        if (result.end == CBatchResult::End::Failed) {
            if (deferred.Count() != deferredAtStart) {
                // The batch that failed is sent again from its start; the
                // deferrals of the batches before it are kept.
                SaveDeferred(deferred);
                StoreListIndex(bodyFile, position, deferred.Count());
            }
            return Outcome::Failed;
        }
        for (size_t i = 0; i < result.settled; ++i) {
            if (result.fates[i] == RecipientFate::Refused) {
                ++refused;
                if (onMemberRefused) {
                    onMemberRefused(recipients[i].address);
                }
            } else if (result.fates[i] == RecipientFate::Deferred) {
                if (deferMembers) {
                    deferred.Add(recipients[i].address, now);
                } else {
                    ++refused;
                }
            }
        }
        budget.Spend(result.accepted);
        position = result.settled < positions.size() ? positions[result.settled] : end;
        if (result.end == CBatchResult::End::Stopped) {
            StoreListIndex(bodyFile, position, deferred.Count());
            SaveDeferred(deferred);
            ReportLimitReply(result.limitReply, bodyFile);
            return Outcome::Stopped;
        }
        if (position < total) {
            StoreListIndex(bodyFile, position, deferred.Count());
        }
    }
    if (!deferred.Empty() || deferred.Count() != deferredAtStart) {
        // The walk is over; the deferred members wait for the next cycles.
        SaveDeferred(deferred);
        StoreListIndex(bodyFile, deferred.Empty() ? 0 : total, deferred.Count());
    }
    deferredLeft_ = deferred.Count();
    return Outcome::Done;
}

CListDistributor::Outcome CListDistributor::RetryDeferred(CDeferredRecipients& deferred,
                                                          const std::string& bodyFile,
                                                          const std::string& preamble, CSendBudget& budget,
                                                          int& refused) {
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
        CBatchResult result = SendBatch(recipients, bodyFile, preamble);
        if (result.end == CBatchResult::End::Failed) {
            return Outcome::Failed;
        }
        for (size_t i = 0; i < result.settled; ++i) {
            if (result.fates[i] == RecipientFate::Accepted) {
                deferred.Remove(recipients[i].address);
            } else if (result.fates[i] == RecipientFate::Refused) {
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
        next += result.settled;
        if (result.end == CBatchResult::End::Stopped) {
            ReportLimitReply(result.limitReply, bodyFile);
            return Outcome::Stopped;
        }
    }
    return Outcome::Done;
}

}  // namespace lorrow
