// RefusalKind - what a negative SMTP reply to MAIL FROM or RCPT TO asks of
// the sender (RFC 5321 sections 4.2.1 and 4.5.3.1.10, RFC 3463).
//
//  * Permanent: a 5xx reply; the recipient is refused for good.
//  * OverLimit: the server says the sender is over a limit of its own (421,
//    or 450 / 451 / 452 with an enhanced code 4.7.x or words such as "rate",
//    "limit", "quota", "too many" that do not speak of recipients); the
//    delivery waits for the next cycle.
//  * TooManyRecipients: 452 "too many recipients" (4.5.3): the transaction
//    is full; the rest go in the next transaction.
//  * Temporary: any other 4xx reply; this one recipient is tried again later.
#pragma once

#include <string>

namespace lorrow {

enum class RefusalKind { Permanent, OverLimit, TooManyRecipients, Temporary };

// ClassifyRefusal - the kind of a negative reply (its first line decides).
RefusalKind ClassifyRefusal(const std::string& reply);

}  // namespace lorrow
