// Returned mail from a real mail server: Postfix takes a post for a member at
// a domain it refuses to deliver to (its transport map says "error:5.1.1"),
// mails a delivery status notification back to the list's address, and the
// next check reads it. Over six days on the engine's clock the member stops
// receiving at the threshold; the other members are untouched.
#include <gtest/gtest.h>

#include <memory>

#include "platform/Clock.h"
#include "store/BounceRecord.h"
#include "store/MemberLists.h"
#include "tests/engine/StackCycleFixture.h"
#include "tests/support/MailStack.h"

namespace lorrow::test {
namespace {

class BounceScenarioTest : public StackCycleTest {
protected:
    void SetUp() override {
        if (!skipReason_.empty()) {
            GTEST_SKIP() << skipReason_;
        }
        UseStack(kList);
        InstallClock(&clock_);
    }
    void TearDown() override { InstallClock(nullptr); }

    static inline const std::string kList = CMailStack::Address("list");
    // Tue, 01 Dec 2026 09:00:00 UTC
    CFixedClock clock_{1796115600};
};

TEST_F(BounceScenarioTest, AMemberWhoseMailKeepsBouncingStopsReceivingAtTheThreshold) {
    const std::string dead = "gone@dead.example";
    std::vector<std::string> alive;
    ASSERT_TRUE(stack_->CreateMailbox(kList));
    stack_->EmptyMailbox(kList);
    for (const char* local : {"ann", "bob", "cy", "dee"}) {
        alive.push_back(CMailStack::Address(local));
        ASSERT_TRUE(stack_->CreateMailbox(alive.back()));
        stack_->EmptyMailbox(alive.back());
    }
    Start();
    AddListMembers(alive);
    AddListMembers({dead});
    ASSERT_TRUE(dlg_->Lists().SaveLists());

    for (int day = 0; day < 6; ++day) {
        SCOPED_TRACE("day " + std::to_string(day));
        clock_.Set(1796115600 + day * 86400);
        // The notice about yesterday's post waits beside today's post.
        size_t waiting = day == 0 ? 1 : 2;
        ASSERT_EQ(stack_->Deliver(alive[0], {kList}, MakeMessage(alive[0], "Day " + std::to_string(day))),
                  "");
        ASSERT_EQ(stack_->WaitForMessages(kList, waiting).size(), waiting) << stack_->Logs();
        dlg_->CheckMail();
        ASSERT_EQ(stack_->WaitForMessages(alive[1], static_cast<size_t>(day) + 1).size(),
                  static_cast<size_t>(day) + 1);
        if (day < 5) {
            // Postfix took the post for the dead member, and sends its notice.
            ASSERT_EQ(stack_->WaitForMessages(kList, 1, 20000).size(), 1u) << stack_->Logs();
        }
    }
    CMemberLists saved(ui_);
    saved.OpenLists();
    ASSERT_EQ(saved.list.members.size(), 5u);
    for (const CMember& member : saved.list.members) {
        EXPECT_EQ(member.status, member.address == dead ? kStatusPostOnly : kStatusActive) << member.address;
    }
    std::string record = ReadFile(kBounceFileName);
    EXPECT_NE(record.find("M\tlist\t" + dead + "\t5\t"), std::string::npos) << record;
    EXPECT_EQ(record.find(alive[0]), std::string::npos);
    // Disabled by the sixth day's reading, so that day's post never went to
    // it: what comes back now is the notice it was mailed, not the post.
    std::vector<std::string> back = stack_->WaitForMessages(kList, 1, 20000);
    ASSERT_EQ(back.size(), 1u) << stack_->Logs();
    EXPECT_NE(back[0].find("Subject: Your list mail bounces"), std::string::npos) << back[0];
    EXPECT_EQ(back[0].find("Day 5"), std::string::npos) << back[0];
    EXPECT_EQ(Occurrences(Log(), "Bounce scored for " + dead), 5);
    EXPECT_EQ(Occurrences(Log(), "Bounce: " + dead + " (list) stops receiving"), 1);
}

}  // namespace
}  // namespace lorrow::test
