// CListDistributor - sends one mail: a reply to one address, or a list post
// or digest to the receiving members ("Active", "Active RO") of the mailing
// list or the digest list.
//
// A list delivery runs on one SMTP conversation in transactions that each
// visit at most "Batch Size" members in list order (pipelined where the
// server offers it and "Pipelining" is on). After every transaction the
// position of the first member not yet visited is stored in the body file's
// list-index file, so a delivery that fails resumes there and nobody gets a
// second copy; a complete delivery leaves 0. A recipient that the server
// refuses (5xx) is skipped (the conversation has logged it) and the rest go
// on; a transaction without an accepted recipient is reset instead of
// sending its DATA, and counts as delivered. At the end one timed notice
// tells how many recipients were refused. A finished list post's list-index
// file says so ("Finished"), for the time until the post's files are
// removed.
//
// Provider limits: when the "Daily Limit" is spent, when the server says
// the sender is over its limit (421 at any point, a refusal of MAIL FROM,
// an enhanced status x.4.5; see CBatchSender), or after 10 deferrals in a
// row, the delivery stops where it is (the list-index keeps the position,
// one log line and the progress text say when it goes on) and SendMsg
// returns false, so the post waits for a later cycle; no member is dropped
// or deferred for the sender's limit. A list post member whose RCPT gets
// another 4xx is deferred (see CDeferredRecipients): the next deliveries of
// the post send to the deferred members alone until they are accepted,
// refused with 5xx, or 3 days old. While members are deferred the
// list-index holds the walk's end and their number ("Deferred"), and
// CPostFiles::HasDeferred tells the cycle to keep the post.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/EngineContext.h"
#include "mail/SmtpTransaction.h"
#include "processing/BatchSender.h"
#include "processing/PostFiles.h"
#include "store/MemberLists.h"

namespace lorrow {

class CDeferredRecipients;
class CSendBudget;
class CSyncBehind;

class CListDistributor {
public:
    CListDistributor(CEngineContext& context, CMemberLists& lists, CSmtpTransaction& smtp)
        : context_(context), lists_(lists), smtp_(smtp) {}

    // SendMsg - delivers the body file of `files` under `subject` (sent as
    // given), with `preamble` (the digest's contents) before the body. Kind
    // 1: to the mailing list, kind 3: to the digest list, any other kind: to
    // `recipient`. True when every recipient was tried and the conversation
    // ended with QUIT; false after the failure or the stop has been reported.
    // The list-index record of `files` follows what was written.
    bool SendMsg(int kind, const std::string& recipient, CPostFiles& files, const std::string& subject,
                 const std::string& preamble);
    // SendMsg - the same for `bodyFile`, its files resolved first.
    bool SendMsg(int kind, const std::string& recipient, const std::string& bodyFile,
                 const std::string& subject, const std::string& preamble);

    // onMemberRefused - called with each member address a list post or
    // digest delivery had refused with 5xx at RCPT TO (the bounce scoring
    // takes it in); unset, nothing is called.
    std::function<void(const std::string& address)> onMemberRefused;

    // UseSyncBehind - list-index records go through `behind` (or, with
    // nullptr, are synced in place as before; the records pending are
    // settled first). Each record is on stable storage before the end line
    // of the next message goes out, so after a kill or a power loss at most
    // the one transaction in flight reaches its members again.
    void UseSyncBehind(CSyncBehind* behind);
    // RecordFinished - the finished record of a post delivered without a
    // message (no member receives it), through the records behind if used.
    void RecordFinished(CPostFiles& files) { StoreRecord(files, CListIndexRecord::Finished()); }
    // DropSyncBehind - forgets `behind` without settling it (its scope is
    // left by an exception: what it holds is abandoned, as after a kill).
    void DropSyncBehind();
    // SettleRecords - waits until the records are on stable storage; those
    // that failed are logged.
    void SettleRecords();

    // ListIndexFile - the full path of `bodyFile` with its last three
    // characters replaced by "LI" (not resolved).
    static std::string ListIndexFile(const std::string& bodyFile);
    // By the body file's name, for tools and tests: the stored position (0
    // without a list-index file), a synced write of a position record, and
    // whether members wait to be tried again.
    static int ReadListIndex(const std::string& bodyFile);
    static bool WriteListIndex(const std::string& bodyFile, int position, int deferred = 0);
    static bool HasDeferred(const std::string& bodyFile);

private:
    enum class Outcome { Done, Stopped, Failed };

    Outcome SendToList(CMembers& members, bool deferMembers, CPostFiles& files, const std::string& preamble,
                       CSendBudget& budget, int& refused);
    Outcome SendToOne(const std::string& recipient, const CPostFiles& files, const std::string& preamble,
                      CSendBudget& budget, int& refused);
    // RetryDeferred - sends to the deferred members alone, in batches.
    Outcome RetryDeferred(CDeferredRecipients& deferred, const CPostFiles& files, const std::string& preamble,
                          CSendBudget& budget, int& refused);
    CBatchResult SendBatch(const std::vector<PipelinedRecipient>& recipients, const CPostFiles& files,
                           const std::string& preamble);
    // Stops the delivery for a limit: one log line, the progress text.
    void ReportStop(const std::string& text);
    void ReportLimitReply(const CBatchResult& result, const std::string& bodyFile);
    void ReportBudgetSpent(const CSendBudget& budget, const std::string& bodyFile);
    // The members one transaction visits ("Batch Size", kept within 1-1000).
    int BatchSize() const;
    // StoreProgress - the deferred-recipients file when it changed (synced),
    // then the list-index record of `position` that counts its entries.
    // False, with the record not written, when the file could not be saved.
    bool StoreProgress(CPostFiles& files, int position, CDeferredRecipients& deferred);
    void StoreRecord(CPostFiles& files, const CListIndexRecord& record);

    CEngineContext& context_;
    CMemberLists& lists_;
    CSmtpTransaction& smtp_;
    CProgressWindow* progress_ = nullptr;
    CSyncBehind* behind_ = nullptr;
    bool pipelined_ = false;
    // Members of the current delivery still deferred after it.
    int deferredLeft_ = 0;
    // Deferrals in a row in the current delivery (see CBatchSender).
    int deferredInARow_ = 0;
    // The header lines of the mail being delivered.
    SmtpHeaders headers_;
};

}  // namespace lorrow
