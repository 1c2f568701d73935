// Who the list never answers: nobody (an empty or unknown sender), a text
// that is not one valid address (no server would take it), the list's own
// address (it would answer itself), and the mail system's own
// mailboxes "MAILER-DAEMON@..." and "postmaster@..." (RFC 3834 3.2 asks
// automatic replies to leave them alone: answering them feeds bounce loops).
#pragma once

#include <string_view>

#include "core/Settings.h"

namespace lorrow {

// NoReplyReason - why no reply may go to `address`, or nullptr when one may.
const char* NoReplyReason(std::string_view address, const CSettings& settings);

}  // namespace lorrow
