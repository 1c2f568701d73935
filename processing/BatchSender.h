// CBatchSender - one SMTP transaction of a delivery: MAIL FROM, a RCPT TO for
// each recipient, and the message (or RSET when nobody was accepted), one
// command at a time or, where the server offers it, pipelined (RFC 2920).
//
// Each reply is judged by its codes (JudgeRecipientReply): a 5xx refuses
// that recipient, another 4xx defers it, a 452 with 4.5.3 ends the
// transaction there (the rest go in the next one), and the sender's limit
// (421, any refusal of MAIL FROM, an x.4.5 status) stops the delivery where
// it is: the recipients from there on are not settled. After a 421 the
// server is closing the connection, so nothing of the transaction is
// settled and nothing more is sent. So as not to hammer a server that
// refuses everyone for now, kDeferredInARow deferrals in a row (counted
// across the transactions of one delivery) stop the delivery after the last
// of them.
//
// Pipelined, every reply of the group is in before anything is decided. A
// stop part-way leaves the recipients after it unsettled only when none of
// them was accepted; otherwise: a run of deferrals that an acceptance ends
// is no server refusing everyone, and a 452 4.5.3 before an acceptance
// defers its recipient like any 4xx (a server that says the transaction is
// full and then takes more). The sender's limit before an acceptance cannot
// be honoured by sending the message, which would skip the limited members:
// the transaction is abandoned (the connection closed before the end of
// the data, so the server drops it) and nothing of it is settled.
#pragma once

#include <string>
#include <vector>

#include "mail/SmtpTransaction.h"

namespace lorrow {

struct CBatchResult {
    enum class End {
        Sent,     // the transaction is over; go on
        Stopped,  // the server's limit: send nothing more in this delivery
        Failed,   // reported; the connection is closed
    };
    End end = End::Failed;
    // What became of the recipients the transaction settled: the first
    // fates.size() recipients, each Accepted, Refused or Deferred. The rest
    // are not settled and go in a later transaction.
    std::vector<RecipientResult> fates;
    int accepted = 0;
    std::string limitReply;       // the reply that stopped the delivery
    bool deferredInARow = false;  // stopped by kDeferredInARow deferrals
};

class CBatchSender {
public:
    static constexpr int kDeferredInARow = 10;

    // `deferredInARow` counts the deferrals in a row of the delivery so
    // far; each transaction goes on counting.
    CBatchSender(CSmtpTransaction& smtp, int& deferredInARow)
        : smtp_(smtp), deferredInARow_(deferredInARow) {}

    // Send - one transaction to `recipients` with the message of `headers`,
    // `preamble` and `bodyFile`; pipelined when `pipelined`.
    CBatchResult Send(const std::vector<PipelinedRecipient>& recipients, const SmtpHeaders& headers,
                      const std::string& preamble, const std::string& bodyFile, bool pipelined);

private:
    CBatchResult SendOneByOne(const std::vector<PipelinedRecipient>& recipients);
    CBatchResult SendPipelined(const std::vector<PipelinedRecipient>& recipients, bool& dataOpen);
    // Deferred - counts one more deferral; true when that makes the row
    // long enough to stop.
    bool Deferred();
    // Finish - the message for the accepted recipients, or RSET.
    void Finish(CBatchResult& result, bool dataOpen, const SmtpHeaders& headers, const std::string& preamble,
                const std::string& bodyFile);

    CSmtpTransaction& smtp_;
    int& deferredInARow_;
};

}  // namespace lorrow
