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
};

}  // namespace lorrow
