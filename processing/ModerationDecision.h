// ModerationDecision - what a moderator's reply to a MODERATE mail says.
//
// The subject names the post by its token (any "Re:" or other prefixes
// before "MODERATE" are allowed); the decision is the word APPROVE or
// REJECT, in any letter case, either in the subject (before "MODERATE", or
// as the first word after the token: the rest is the post's own subject,
// which may hold either word by chance) or as the first word of the first
// non-blank line of the body that is not quoted. The word in the body
// counts over the one in the subject.
//
// The note for the author is the text after the word: the rest of its line
// and the lines below it, with quoted text (lines starting with ">", and
// the "... wrote:" line that introduces them) and a signature (from a
// "-- " line on) left out, and blank lines at either end dropped.
#pragma once

#include <string>
#include <string_view>

#include "processing/HeldRecord.h"

namespace lorrow {

struct CModerationReply {
    std::string token;  // the first token candidate after "MODERATE", or empty
    HeldDecision decision = HeldDecision::None;
    std::string note;  // CR LF lines
};

// ModerationToken - the token of a subject of the form "... MODERATE
// <token> ...", upper-cased, or empty.
std::string ModerationToken(std::string_view subject);

// ReadModerationReply - `subject` as the header gave it, `body` the reply's
// decoded text (CR LF or LF lines).
CModerationReply ReadModerationReply(std::string_view subject, std::string_view body);

}  // namespace lorrow
