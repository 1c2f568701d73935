// Conversations with real servers: Dovecot's POP3 and Postfix's SMTP.
#include <gtest/gtest.h>

#include "tests/support/MailStack.h"

namespace lorrow::test {
namespace {

TEST(MailStack, StartsAndDelivers) {
    CMailStack stack;
    std::string why = stack.Start();
    if (!why.empty()) {
        GTEST_SKIP() << why;
    }
    std::string box = CMailStack::Address("list");
    ASSERT_TRUE(stack.CreateMailbox(box));
    ASSERT_EQ(stack.Deliver("a@x.test", {box}, "Subject: hi\r\n\r\nbody\r\n"), "") << stack.Logs();
    auto got = stack.WaitForMessages(box, 1);
    ASSERT_EQ(got.size(), 1u) << stack.Logs();
    EXPECT_EQ(CMailStack::WithoutTraceLines(got[0]), "Subject: hi\n\nbody\n");
}

}  // namespace
}  // namespace lorrow::test
