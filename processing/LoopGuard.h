// LoopReason - why a waiting message must be neither posted nor answered.
//
// RFC 3834 section 5: a message that an automatic responder or a list sent
// must not set off another automatic message. Such a message carries
// "Auto-Submitted:" with any value but "no", or the older
// "Precedence: bulk", "junk" or "list"; a post that this list itself sent
// and that came back into its mailbox carries the list's marker
// "X-Loop: <list address>". Only the message's header section is looked at
// (the status line and the body lines of the TOP text are not).
#pragma once

#include <string>
#include <string_view>

namespace lorrow {

// The marker field every mail the list sends carries (value: the list address).
inline constexpr std::string_view kLoopMarkerField = "X-Loop";

// LoopReason - the field that stops `topText` (a TOP or RETR reply), as
// "Name: value", or empty when it may be posted or answered.
std::string LoopReason(std::string_view topText, std::string_view listAddress);

}  // namespace lorrow
