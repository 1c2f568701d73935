// CMessageFields - the four fields of the message being examined.
//
// Header parsing fills them for each message; command processing, filing and
// delivery read them, and a delivery overwrites From, To and Subject (and
// fills an empty Date) for the mail it sends.
#pragma once

#include <string>

namespace lorrow {

struct CMessageFields {
    std::string msgDate;
    std::string msgTo;
    std::string msgFrom;
    std::string msgSubject;
    // Why the message must be neither posted nor answered (an automatic
    // reply, bulk mail, or one of the list's own posts come back), as the
    // header field that says so; empty for any other message.
    std::string msgLoopReason{};
};

}  // namespace lorrow
