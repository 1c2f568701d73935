/*
 * Runs one mail transaction to its end and tells the caller which recipients are settled. Send
 * gathers the replies through SendOneByOne or SendPipelined, then lets Finish send the message or
 * reset the session, unless the connection is closed or the transaction failed. Fates are appended
 * in recipient order, so their count is also the index where the next transaction begins. The row
 * of deferrals lives in the caller's int and so outlasts one transaction.
 */
#include "processing/BatchSender.h"

namespace lorrow {

namespace {

// NothingSettled - the delivery waits for the server's limit; nothing of
// this transaction reaches anyone.
void NothingSettled(CBatchResult& result, const std::string& reply) {
    result.end = CBatchResult::End::Stopped;
    result.limitReply = reply;
    result.fates.clear();
    result.accepted = 0;
    result.deferredInARow = false;
}

// Unlike NothingSettled, this keeps the fates and the accepted count gathered so far, so Finish
// still sends the message to those already accepted.
void StopFor(CBatchResult& result, const std::string& reply) {
    result.end = CBatchResult::End::Stopped;
    result.limitReply = reply;
}

}  // namespace

// Counts before it compares: with 7 deferrals left over from the previous transaction, the third
// one here makes 10 and returns true.
bool CBatchSender::Deferred() {
    return ++deferredInARow_ >= kDeferredInARow;
}

CBatchResult CBatchSender::Send(const std::vector<PipelinedRecipient>& recipients, const SmtpHeaders& headers,
                                const std::string& preamble, const std::string& bodyFile, bool pipelined) {
    bool dataOpen = false;
    CBatchResult result = pipelined ? SendPipelined(recipients, dataOpen) : SendOneByOne(recipients);
    // Tested before the result's end, so a 421 comes out as Stopped with its reply even where the
    // step itself reported Failed.
    if (smtp_.ServerClosed()) {
        // 421: the server is going away; no RSET, no QUIT, no message.
        NothingSettled(result, smtp_.LastRefusal());
        smtp_.Close();
        return result;
    }
    // A closed connection can also come with Stopped: SendPipelined closes it to abandon a
    // transaction, and Finish must not run then.
    if (result.end == CBatchResult::End::Failed || !smtp_.IsOpen()) {
        return result;
    }
    Finish(result, dataOpen, headers, preamble, bodyFile);
    if (smtp_.ServerClosed()) {
        NothingSettled(result, smtp_.LastRefusal());
    }
    return result;
}

CBatchResult CBatchSender::SendOneByOne(const std::vector<PipelinedRecipient>& recipients) {
    CBatchResult result;
    RecipientResult mail = smtp_.TryMailFrom();
    if (mail == RecipientResult::Failed) {
        return result;
    }
    if (mail != RecipientResult::Accepted) {
        NothingSettled(result, smtp_.LastRefusal());
        return result;
    }
    result.end = CBatchResult::End::Sent;
    for (size_t i = 0; i < recipients.size(); ++i) {
        const PipelinedRecipient& recipient = recipients[i];
        RecipientResult answer =
            smtp_.RcptTo(recipient.address, recipient.progressPrefix, recipient.logPrefix);
        switch (answer) {
            case RecipientResult::Failed:
                result.end = CBatchResult::End::Failed;
                return result;
            case RecipientResult::SenderLimited:
                StopFor(result, smtp_.LastRefusal());
                return result;
            case RecipientResult::TransactionFull:
                // RFC 5321 section 4.5.3.1.10: the rest go in the next
                // transaction; a transaction that takes nobody is the
                // sender's limit, or the next one would start here again.
                if (i == 0) {
                    StopFor(result, smtp_.LastRefusal());
                }
                // The end stays Sent and no fate is added: a 452 at index 100 leaves 100 fates,
                // and the next transaction starts with recipient 100.
                return result;
            case RecipientResult::Accepted:
                ++result.accepted;
                deferredInARow_ = 0;
                break;
            case RecipientResult::Refused:
                deferredInARow_ = 0;
                break;
            case RecipientResult::Deferred:
                if (Deferred()) {
                    // This return skips the push_back below the switch, so the last deferral is
                    // recorded here.
                    result.fates.push_back(answer);
                    StopFor(result, smtp_.LastRefusal());
                    result.deferredInARow = true;
                    return result;
                }
                break;
        }
        result.fates.push_back(answer);
    }
    return result;
}

CBatchResult CBatchSender::SendPipelined(const std::vector<PipelinedRecipient>& recipients, bool& dataOpen) {
    CBatchResult result;
    PipelinedReplies replies;
    if (!smtp_.SendPipelined(recipients, replies)) {
        return result;
    }
    // Passed on even when MAIL FROM was refused, because Finish must then end the open data before
    // RSET.
    dataOpen = replies.dataAccepted;
    result.end = CBatchResult::End::Sent;
    if (replies.mail != RecipientResult::Accepted) {
        NothingSettled(result, replies.mailReply);
        return result;
    }
    // acceptedAfter[i]: a recipient from i on was accepted.
    std::vector<bool> acceptedAfter(recipients.size() + 1, false);
    // Filled from the back, with one extra false entry so that i + 1 is valid for the last
    // recipient. Accepted, Deferred, Accepted gives true, true, true, false.
    for (size_t i = recipients.size(); i-- > 0;) {
        acceptedAfter[i] = acceptedAfter[i + 1] || replies.recipients[i] == RecipientResult::Accepted;
    }
    for (size_t i = 0; i < recipients.size(); ++i) {
        RecipientResult answer = replies.recipients[i];
        const std::string& reply = replies.recipientReplies[i];
        if (answer == RecipientResult::SenderLimited) {
            if (acceptedAfter[i + 1]) {
                // Accepted members after the limited one: the transaction
                // is given up before the end of its data.
                NothingSettled(result, reply);
                smtp_.Close();
                return result;
            }
            StopFor(result, reply);
            return result;
        }
        if (answer == RecipientResult::TransactionFull) {
            if (!acceptedAfter[i + 1]) {
                if (i == 0) {
                    StopFor(result, reply);
                }
                return result;
            }
            answer = RecipientResult::Deferred;
        }
        result.fates.push_back(answer);
        if (answer == RecipientResult::Accepted) {
            ++result.accepted;
            deferredInARow_ = 0;
        } else if (answer == RecipientResult::Refused) {
            deferredInARow_ = 0;
        } else if (Deferred() && !acceptedAfter[i + 1]) {
            // Deferred() stands first in the condition so that a deferral is counted even when a
            // later acceptance keeps the transaction going.
            StopFor(result, reply);
            result.deferredInARow = true;
            return result;
        }
    }
    return result;
}

void CBatchSender::Finish(CBatchResult& result, bool dataOpen, const SmtpHeaders& headers,
                          const std::string& preamble, const std::string& bodyFile) {
    bool sent = true;
    if (result.accepted > 0) {
        sent = dataOpen ? smtp_.SendMessageText(headers, preamble, bodyFile)
                        : smtp_.SendData(headers, preamble, bodyFile);
    } else {
        // After an accepted DATA the server takes what follows as message text, so the data has to
        // be ended before RSET can count as a command.
        sent = (!dataOpen || smtp_.EndEmptyData()) && smtp_.Reset();
    }
    if (!sent) {
        // Replaces Stopped as well as Sent. The fates and the accepted count keep their values, so
        // the end has to be read first.
        result.end = CBatchResult::End::Failed;
    }
}

}  // namespace lorrow
