/*
 * Returns the first reason that forbids a reply, or null when none applies, so callers test the
 * pointer before using it as text.
 */
#include "processing/ReplyPolicy.h"

#include "processing/UpperCopy.h"
#include "store/MemberAddress.h"

namespace lorrow {

namespace {

bool StartsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

}  // namespace

const char* NoReplyReason(std::string_view address, const CSettings& settings) {
    if (address.empty() || address == "Unknown") {
        return "the sender is unknown";
    }
    if (SameAddress(address, settings.emailAddress) || SameAddress(address, settings.userId)) {
        return "it is the list's own address";
    }
    if (!IsMemberAddress(address)) {
        return "it is not one valid email address";
    }
    // Upper case makes the match ignore letter case, and the "@" keeps longer mailbox names such
    // as "postmaster2" answerable.
    std::string upper = UpperCopy(address);
    if (StartsWith(upper, "MAILER-DAEMON@") || StartsWith(upper, "POSTMASTER@")) {
        return "it is a mail system's address";
    }
    return nullptr;
}

}  // namespace lorrow
