#include "processing/BatchSender.h"

#include "processing/RefusalKind.h"

namespace lorrow {

namespace {

bool Closing(const std::string& reply) {
    return reply.compare(0, 3, "421") == 0;
}

// Stop - the delivery waits for the server's limit; nothing of this
// transaction reaches anyone.
void NothingSettled(CBatchResult& result, const std::string& reply) {
    result.end = CBatchResult::End::Stopped;
    result.limitReply = reply;
    result.settled = 0;
    result.accepted = 0;
    for (RecipientFate& fate : result.fates) {
        fate = RecipientFate::NotSettled;
    }
}

}  // namespace

CBatchResult CBatchSender::Send(const std::vector<PipelinedRecipient>& recipients, const SmtpHeaders& headers,
                                const std::string& preamble, const std::string& bodyFile, bool pipelined) {
    bool dataOpen = false;
    CBatchResult result = pipelined ? SendPipelined(recipients, dataOpen) : SendOneByOne(recipients);
    if (result.end == CBatchResult::End::Failed) {
        return result;
    }
    if (result.end == CBatchResult::End::Stopped && Closing(result.limitReply)) {
        // The server is going away: no RSET, no QUIT, no message.
        NothingSettled(result, result.limitReply);
        smtp_.Close();
        return result;
    }
    Finish(result, dataOpen, headers, preamble, bodyFile);
    return result;
}

CBatchResult CBatchSender::SendOneByOne(const std::vector<PipelinedRecipient>& recipients) {
    CBatchResult result;
    result.fates.assign(recipients.size(), RecipientFate::NotSettled);
    RecipientResult mail = smtp_.TryMailFrom();
    if (mail == RecipientResult::Failed) {
        return result;
    }
    if (mail == RecipientResult::Refused) {
        NothingSettled(result, smtp_.LastRefusal());
        return result;
    }
    result.end = CBatchResult::End::Sent;
    for (size_t i = 0; i < recipients.size(); ++i) {
        const PipelinedRecipient& recipient = recipients[i];
        RecipientResult answer =
            smtp_.RcptTo(recipient.address, recipient.progressPrefix, recipient.logPrefix);
        if (answer == RecipientResult::Failed) {
            result.end = CBatchResult::End::Failed;
            return result;
        }
        if (answer == RecipientResult::Accepted) {
            result.fates[i] = RecipientFate::Accepted;
            ++result.accepted;
        } else {
            RefusalKind kind = ClassifyRefusal(smtp_.LastRefusal());
            if (kind == RefusalKind::OverLimit ||
                (kind == RefusalKind::TooManyRecipients && result.accepted == 0)) {
                result.end = CBatchResult::End::Stopped;
                result.limitReply = smtp_.LastRefusal();
                result.settled = i;
                return result;
            }
            if (kind == RefusalKind::TooManyRecipients) {
                // The transaction is full (RFC 5321 section 4.5.3.1.10): the
                // rest go in the next one.
                result.settled = i;
                return result;
            }
            result.fates[i] =
                kind == RefusalKind::Permanent ? RecipientFate::Refused : RecipientFate::Deferred;
        }
    }
    result.settled = recipients.size();
    return result;
}

CBatchResult CBatchSender::SendPipelined(const std::vector<PipelinedRecipient>& recipients, bool& dataOpen) {
    CBatchResult result;
    result.fates.assign(recipients.size(), RecipientFate::NotSettled);
    PipelinedReplies replies;
    if (!smtp_.SendPipelined(recipients, replies)) {
        return result;
    }
    dataOpen = replies.dataAccepted;
    result.end = CBatchResult::End::Sent;
    if (replies.mail == RecipientResult::Refused) {
        NothingSettled(result, replies.mailReply);
        return result;
    }
    // Every reply is in: a limit part-way ends the transaction at its first
    // recipient, unless the server still accepted someone after it, in which
    // case the limited ones are tried again later like any deferral.
    size_t firstLimited = recipients.size();
    size_t lastAccepted = 0;
    bool anyAccepted = false;
    bool overLimit = false;
    std::string limitReply;
    for (size_t i = 0; i < recipients.size(); ++i) {
        if (replies.recipients[i] == RecipientResult::Accepted) {
            result.fates[i] = RecipientFate::Accepted;
            ++result.accepted;
            lastAccepted = i;
            anyAccepted = true;
            continue;
        }
        const std::string& reply = replies.recipientReplies[i];
        RefusalKind kind = ClassifyRefusal(reply);
        if (Closing(reply)) {
            NothingSettled(result, reply);
            return result;
        }
        if (kind == RefusalKind::OverLimit || kind == RefusalKind::TooManyRecipients) {
            if (firstLimited == recipients.size()) {
                firstLimited = i;
                limitReply = reply;
            }
            overLimit = overLimit || kind == RefusalKind::OverLimit;
            result.fates[i] = RecipientFate::Deferred;
            continue;
        }
        result.fates[i] = kind == RefusalKind::Permanent ? RecipientFate::Refused : RecipientFate::Deferred;
    }
    result.settled = recipients.size();
    if (firstLimited < recipients.size() && (!anyAccepted || lastAccepted < firstLimited)) {
        for (size_t i = firstLimited; i < recipients.size(); ++i) {
            result.fates[i] = RecipientFate::NotSettled;
        }
        result.settled = firstLimited;
        if (overLimit || result.accepted == 0) {
            result.end = CBatchResult::End::Stopped;
            result.limitReply = limitReply;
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
        sent = (!dataOpen || smtp_.EndEmptyData()) && smtp_.Reset();
    }
    if (!sent) {
        result.end = CBatchResult::End::Failed;
    }
}

}  // namespace lorrow
