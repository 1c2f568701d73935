// CHeaderParser - the four fields of a waiting message, from its TOP text.
//
// Each header name is found as the first occurrence anywhere in an upper-case
// copy of the text (not only at a line start, so "TO:" also matches inside
// "Reply-To:"), and its value is the rest of that line in the original letter
// case, the blank after the colon included. A missing header gives its
// default ("Unknown", "Subject Unknown", empty date), one log line when
// logging is on and one timed notice; parsing itself never fails.
#pragma once

#include <string>
#include <string_view>

#include "core/EngineContext.h"

namespace lorrow {

class CHeaderParser {
public:
    explicit CHeaderParser(CEngineContext& context) : context_(context) {}

    // ParseHeaders - parses `text` (a message's TOP text) into msgDate,
    // msgTo, msgFrom and msgSubject. Always true.
    bool ParseHeaders(std::string_view text) { return ParseText(context_, text); }
    static bool ParseText(CEngineContext& context, std::string_view text);

    // ExtractAddress - the bare address in a sender line ("Name <a@b>",
    // "a@b (Name)", "<a@b>", "a@b"); empty when the line has no "@" or a
    // bracket on one side only.
    static std::string ExtractAddress(std::string_view line);

    // FindHeaderValue - the value after `upperName` (an upper-case name with
    // its colon) in `text`: up to the next CR LF, empty when none follows.
    // `*found` tells whether the name occurs; `*end` is the index just past
    // the name.
    static std::string FindHeaderValue(std::string_view text, std::string_view upperName, bool* found,
                                       size_t* end = nullptr);

private:
    CEngineContext& context_;
};

}  // namespace lorrow
