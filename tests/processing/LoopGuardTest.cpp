/*
 * Checks how LoopReason tells automatic mail and the list's own returning posts from a person's
 * mail. A match gives back the field as a reason, with its letter case kept and folds or runs of
 * blanks reduced to one blank; ordinary mail gives an empty string.
 */
#include "processing/LoopGuard.h"

#include <gtest/gtest.h>

namespace lorrow {
namespace {

TEST(LoopGuardTest, AutomaticAndOwnMailIsRecognisedInTheHeaderOnly) {
    struct Case {
        const char* name;
        const char* header;  // between the status line and the empty line
        const char* reason;
    };
    const Case cases[] = {
        {"a vacation reply", "From: a@b\r\nAuto-Submitted: auto-replied (vacation)\r\n",
         "Auto-Submitted: auto-replied (vacation)"},
        {"auto-generated, any letter case", "auto-submitted:   Auto-Generated\r\n",
         "auto-submitted: Auto-Generated"},
        {"Auto-Submitted: no is a person's mail", "Auto-Submitted: no\r\n", ""},
        {"bulk", "Precedence: bulk\r\n", "Precedence: bulk"},
        {"junk", "Precedence: JUNK\r\n", "Precedence: JUNK"},
        {"another list", "Precedence:\r\n list\r\n", "Precedence: list"},
        {"first class is a person's mail", "Precedence: first-class\r\n", ""},
        {"our own post come back", "X-Loop: List@Lorrow.test\r\n", "X-Loop: List@Lorrow.test"},
        {"another list's marker", "X-Loop: other@lorrow.test\r\n", ""},
        {"a plain post", "From: a@b\r\nSubject: Precedence: bulk\r\n", ""},
    };
    for (const Case& c : cases) {
        // The closing part puts an empty line behind each case's header and then two body lines
        // that would match as fields. Rows expecting an empty reason fail if the search runs past
        // the header.
        std::string top = std::string("+OK\r\n") + c.header +
                          "\r\nAuto-Submitted: auto-replied\r\nX-Loop: " + "list@lorrow.test\r\n.\r\n";
        EXPECT_EQ(LoopReason(top, "list@lorrow.test"), c.reason) << c.name;
    }
}

}  // namespace
}  // namespace lorrow
