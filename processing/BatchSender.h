// CBatchSender - one SMTP transaction of a delivery: MAIL FROM, a RCPT TO for
// each recipient, and the message (or RSET when nobody was accepted), one
// command at a time or, where the server offers it, pipelined (RFC 2920).
//
// Each negative reply to a recipient is sorted by ClassifyRefusal: a 5xx
// refuses it, another 4xx defers it, and a reply that says the sender is
// over a limit ends the transaction there: the recipients from there on are
// not settled and go in a later transaction. After a 421 the server is
// closing the connection, so nothing of the transaction is sent.
#pragma once

#include <string>
#include <vector>

#include "mail/SmtpTransaction.h"

namespace lorrow {

// What became of one recipient of the transaction.
enum class RecipientFate { Accepted, Refused, Deferred, NotSettled };

struct CBatchResult {
    enum class End {
        Sent,     // the transaction is over; go on
        Stopped,  // the server's limit: send nothing more in this conversation
        Failed,   // reported; the connection is closed
    };
    End end = End::Failed;
    std::vector<RecipientFate> fates;  // one per recipient, in order
    // The recipients before this index are settled; the rest are not.
    size_t settled = 0;
    int accepted = 0;
    std::string limitReply;  // the reply that stopped the delivery
};

class CBatchSender {
public:
    explicit CBatchSender(CSmtpTransaction& smtp) : smtp_(smtp) {}

    // Send - one transaction to `recipients` with the message of `headers`,
    // `preamble` and `bodyFile`; pipelined when `pipelined`.
    CBatchResult Send(const std::vector<PipelinedRecipient>& recipients, const SmtpHeaders& headers,
                      const std::string& preamble, const std::string& bodyFile, bool pipelined);

private:
    CBatchResult SendOneByOne(const std::vector<PipelinedRecipient>& recipients);
    CBatchResult SendPipelined(const std::vector<PipelinedRecipient>& recipients, bool& dataOpen);
    // Finish - the message for the accepted recipients, or RSET.
    void Finish(CBatchResult& result, bool dataOpen, const SmtpHeaders& headers, const std::string& preamble,
                const std::string& bodyFile);

    CSmtpTransaction& smtp_;
};

}  // namespace lorrow
