// Reply judging - whether a server reply is a success, and what a refusal
// asks of the sender, by its codes only.
//
// POP3 (RFC 1939 section 3): a reply is positive when it begins with "+OK".
// SMTP (RFC 5321 section 4.2): a reply is one or more lines "ddd-text" ending
// with a line "ddd text" (or just "ddd"); its code is the first three
// characters of that last line. The codes Lorrow proceeds on are 220 (ready),
// 221 (closing), 250 and 251 (done) and 354 (send the data).
//
// A refusal is told by its reply code and its enhanced status code (RFC 3463,
// carried as RFC 2034 says: "ddd c.s.d text"), never by the words of its
// text: servers word the same refusal in many ways and in many languages.
#pragma once

#include <string_view>

namespace lorrow {

// The protocol a connection speaks, given when it connects.
enum class Protocol { Pop3, Smtp };

inline constexpr int kPop3Port = 110;
inline constexpr int kSmtpPort = 25;

// What the server's reply to MAIL FROM or to one RCPT TO means: the one
// answer to "what becomes of this recipient", from the reply to the list
// delivery.
enum class RecipientResult {
    Accepted,         // 250 or 251
    Refused,          // any other 5xx to RCPT TO: this recipient, for good
    Deferred,         // any other 4xx to RCPT TO: this recipient, for now
    TransactionFull,  // 452 with 4.5.3 (RFC 5321 section 4.5.3.1.10): this
                      // recipient and the rest go in the next transaction
    SenderLimited,    // 421 at any point, a 4xx or 5xx to MAIL FROM, or an
                      // enhanced status x.4.5: the sender is over the
                      // server's limit; nobody's fate is settled by it
    Failed,           // the conversation failed (reported, closed)
};

// IsReplyStart - a first byte a reply can begin with.
bool IsReplyStart(char c);
// IsSmtpContinuation - an SMTP line "ddd-..." that more lines follow.
bool IsSmtpContinuation(std::string_view line);
// IsAcceptedReply - judges a whole reply (with its line ends) of `protocol`.
bool IsAcceptedReply(Protocol protocol, std::string_view reply);
// IsSmtpNegative - an SMTP reply whose code is 4xx or 5xx.
bool IsSmtpNegative(std::string_view reply);
// IsClosingReply - 421: the server is closing the connection (RFC 5321
// section 3.8); nothing more can be sent on it.
bool IsClosingReply(std::string_view reply);

// EnhancedStatus - the enhanced status code of a reply's last line ("4.5.3"),
// or empty when it carries none: the code must follow the reply code and a
// blank or hyphen, read "class.subject.detail" with a class equal to the
// reply code's first digit, and end at a blank or the line end.
std::string_view EnhancedStatus(std::string_view reply);

// JudgeRecipientReply - what a negative or positive reply to RCPT TO means.
// Failed for a reply that is neither (not judged here: reported by the
// caller).
RecipientResult JudgeRecipientReply(std::string_view reply);
// JudgeSenderReply - the same for MAIL FROM: Accepted, SenderLimited for any
// 4xx or 5xx, Failed otherwise.
RecipientResult JudgeSenderReply(std::string_view reply);

}  // namespace lorrow
