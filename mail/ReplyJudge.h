// Reply judging - whether a server reply is a success, by its status.
//
// POP3 (RFC 1939 section 3): a reply is positive when it begins with "+OK".
// SMTP (RFC 5321 section 4.2): a reply is one or more lines "ddd-text" ending
// with a line "ddd text" (or just "ddd"); its code is the first three
// characters of that last line. The codes Lorrow proceeds on are 220 (ready),
// 221 (closing), 250 and 251 (done) and 354 (send the data).
#pragma once

#include <string_view>

namespace lorrow {

// The protocol a connection speaks, given when it connects.
enum class Protocol { Pop3, Smtp };

inline constexpr int kPop3Port = 110;
inline constexpr int kSmtpPort = 25;

// IsReplyStart - a first byte a reply can begin with.
bool IsReplyStart(char c);
// IsSmtpContinuation - an SMTP line "ddd-..." that more lines follow.
bool IsSmtpContinuation(std::string_view line);
// IsAcceptedReply - judges a whole reply (with its line ends) of `protocol`.
bool IsAcceptedReply(Protocol protocol, std::string_view reply);
// IsSmtpNegative - an SMTP reply whose code is 4xx or 5xx.
bool IsSmtpNegative(std::string_view reply);

}  // namespace lorrow
