// The pipelined side of CSmtpTransaction (RFC 2920): MAIL FROM, the RCPTs
// and DATA of one batch written as one group, and MAIL FROM that leaves the
// conversation open after a refusal.
#include <deque>

#include "mail/ReplyJudge.h"
#include "mail/SmtpTransaction.h"

namespace lorrow {

namespace {

bool HasCode(const std::string& reply, const char* code) {
    return reply.compare(0, 3, code) == 0;
}

}  // namespace

RecipientResult CSmtpTransaction::TryMailFrom() {
    connection_.Status("MAIL FROM:");
    connection_.Advance();
    std::string command = MailFromCommand();
    connection_.Status(command);
    if (!connection_.SendCommand(command, LogRule::SendingPrefix, DialogRule::Always)) {
        return RecipientResult::Failed;
    }
    return ReadJudgedReply(JudgeSenderReply);
}

bool CSmtpTransaction::SendPipelined(const std::vector<PipelinedRecipient>& recipients,
                                     PipelinedReplies& replies) {
    replies = PipelinedReplies{};
    // The group: MAIL FROM first, DATA last (RFC 2920 section 3.1).
    std::vector<std::string> commands;
    commands.reserve(recipients.size() + 2);
    commands.push_back(MailFromCommand());
    for (const PipelinedRecipient& recipient : recipients) {
        commands.push_back(RecipientCommand(recipient.address));
    }
    commands.push_back("DATA\r\n");

    // Shown and logged as the single commands are, in the order they go out.
    auto announce = [&](size_t i) {
        const std::string& command = commands[i];
        if (i == 0) {
            connection_.Status("MAIL FROM:");
            connection_.Advance();
            connection_.Status(command);
            context_.Log("Sending: " + command);
        } else if (i + 1 < commands.size()) {
            const PipelinedRecipient& recipient = recipients[i - 1];
            connection_.Status(recipient.progressPrefix + command);
            context_.Log(recipient.logPrefix + command);
        } else {
            connection_.Status("Preparing message..");
            connection_.Advance();
            context_.Log("Sending: " + command);
        }
    };
    // Replies are read as they come due, so that no more than the window is
    // ever written ahead of them.
    std::vector<std::string> answers;
    answers.reserve(commands.size());
    size_t unanswered = 0;  // bytes written whose reply has not been read
    std::deque<size_t> inFlight;
    auto readOne = [&]() {
        std::string reply;
        if (!connection_.ReadReplyText(reply)) {
            return false;
        }
        unanswered -= inFlight.front();
        inFlight.pop_front();
        if (IsClosingReply(reply)) {
            // The server is going away (RFC 5321 section 3.8): the replies
            // after this one never come.
            NoteClosing(reply);
            return false;
        }
        answers.push_back(std::move(reply));
        return true;
    };
    size_t next = 0;
    while (next < commands.size()) {
        std::string group;
        std::string firstLine = commands[next];
        while (next < commands.size()) {
            size_t size = commands[next].size();
            if (!group.empty() && unanswered + group.size() + size > kPipelineWindow) {
                break;
            }
            announce(next);
            group += commands[next];
            inFlight.push_back(size);
            ++next;
        }
        if (!connection_.SendCommandGroup(group, firstLine)) {
            return false;
        }
        unanswered += group.size();
        // Replies are awaited only for what was sent: a command longer than
        // the window goes out alone once everything before it is answered.
        while (!inFlight.empty() && next < commands.size() &&
               unanswered + commands[next].size() > kPipelineWindow) {
            if (!readOne()) {
                return false;
            }
        }
    }
    while (!inFlight.empty()) {
        if (!readOne()) {
            return false;
        }
    }

    // Matched by position: MAIL, each RCPT, DATA.
    replies.mailReply = answers.front();
    const std::string& dataReply = answers.back();
    replies.mail = JudgeSenderReply(replies.mailReply);
    if (replies.mail == RecipientResult::Failed) {
        context_.Log("Error on reply: " + CServerConnection::Printable(replies.mailReply));
        connection_.Refuse(replies.mailReply);
        return false;
    }
    bool mailAccepted = replies.mail == RecipientResult::Accepted;
    context_.Log((mailAccepted ? "Reply: " : "Error on reply: ") +
                 CServerConnection::Printable(replies.mailReply));
    if (!mailAccepted) {
        lastRefusal_ = replies.mailReply;
    }
    for (size_t i = 1; i + 1 < answers.size(); ++i) {
        const std::string& reply = answers[i];
        RecipientResult result = JudgeRecipientReply(reply);
        if (result == RecipientResult::Failed) {
            // A reply that answers no RCPT: the replies are out of step.
            connection_.Refuse(reply);
            return false;
        }
        if (!mailAccepted && result == RecipientResult::Accepted) {
            // No transaction is open, whatever the reply says.
            result = RecipientResult::Deferred;
        }
        bool accepted = result == RecipientResult::Accepted;
        context_.Log((accepted ? "Reply: " : "Error on reply: ") + CServerConnection::Printable(reply));
        replies.recipients.push_back(result);
        replies.recipientReplies.push_back(reply);
        replies.accepted += accepted ? 1 : 0;
    }
    replies.dataAccepted = HasCode(dataReply, "354");
    if (replies.dataAccepted) {
        context_.Log("Reply: " + CServerConnection::Printable(dataReply));
        return true;
    }
    if (!IsSmtpNegative(dataReply) || replies.accepted > 0) {
        connection_.Refuse(dataReply);
        return false;
    }
    // Nobody accepted, so DATA was refused as RFC 2920 expects.
    context_.Log("Error on reply: " + CServerConnection::Printable(dataReply));
    return true;
}

bool CSmtpTransaction::EndEmptyData() {
    if (!connection_.SendCommand(".\r\n", LogRule::FixedText, DialogRule::Always,
                                 "Sending: Message termination '.'")) {
        return false;
    }
    std::string reply;
    if (!connection_.ReadReplyText(reply)) {
        return false;
    }
    if (IsClosingReply(reply)) {
        NoteClosing(reply);
        return false;
    }
    context_.Log((IsAcceptedReply(Protocol::Smtp, reply) ? "Reply: " : "Error on reply: ") +
                 CServerConnection::Printable(reply));
    return true;
}

}  // namespace lorrow
