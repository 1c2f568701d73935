// Lookups, rights and changes on a member list.
#include "store/MemberList.h"

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "store/MemberMaintenance.h"

namespace lorrow {
namespace {

// The pairs are address and status; the name stays empty and the join time is the same for all.
CMemberList ListOf(std::initializer_list<std::pair<const char*, const char*>> records) {
    CMemberList list;
    for (const auto& [address, status] : records) {
        list.members.push_back(CMember{address, "", status, "Wed, Mar 05, 1997 14:03"});
    }
    return list;
}

// The status is compared exactly, so other letters or a trailing blank grant nothing. Right::Any
// means receiving or posting, not merely being listed: an InActive or Banned record does not have
// it.
TEST(MemberListTest, StatusRights) {
    struct Case {
        const char* status;
        bool receive, post, any;
    } cases[] = {
        {"Active", true, true, true},       {"Active RO", true, false, true},
        {"Active PO", false, true, true},   {"InActive", false, false, false},
        {"Banned", false, false, false},    {"active", false, false, false},
        {"Active ro", false, false, false}, {"Active ", false, false, false},
        {"", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StatusGrants(c.status, Right::Receive), c.receive) << c.status;
        EXPECT_EQ(StatusGrants(c.status, Right::Post), c.post) << c.status;
        EXPECT_EQ(StatusGrants(c.status, Right::Any), c.any) << c.status;
    }
}

TEST(MemberListTest, HasRightPassesOverMatchesWithoutTheRight) {
    CMemberList list = ListOf({{"ann@example.org", "Active RO"}});
    EXPECT_FALSE(HasRight(list, "ann@example.org", Right::Post));
    EXPECT_TRUE(HasRight(list, "ann@example.org", Right::Receive));
    // A second record of the same address brings the right that the first lacks, so the search
    // must go on after a match that cannot post.
    list.members.push_back(CMember{"ann@example.org", "", "Active", ""});
    EXPECT_TRUE(HasRight(list, "ann@example.org", Right::Post));
    EXPECT_FALSE(HasRight(list, "bob@example.org", Right::Any));

    CMemberList lower = ListOf({{"ann@example.org", "active"}});
    EXPECT_FALSE(HasRight(lower, "ann@example.org", Right::Any));
}

TEST(MemberListTest, CountWithRight) {
    CMemberList list = ListOf({{"a", "Active"},
                               {"b", "Active RO"},
                               {"c", "Active PO"},
                               {"d", "InActive"},
                               {"e", "Banned"},
                               {"f", "active"}});
    EXPECT_EQ(CountWithRight(list, Right::Receive), 2);
    EXPECT_EQ(CountWithRight(list, Right::Post), 2);
    // Records a, b and c count here. The sum of the two counts above would be 4, but a, which has
    // both rights, counts once.
    EXPECT_EQ(CountWithRight(list, Right::Any), 3);
    EXPECT_EQ(CountWithRight(CMemberList(), Right::Any), 0);
}

TEST(MemberListTest, AddMemberAppendsWithEmptyNameAndTheJoinTime) {
    std::tm when{};
    // tm counts years from 1900 and months from 0, so 97 and 2 mean March 1997. With tm_isdst at
    // -1, mktime works out daylight saving itself. It takes the fields as local time, so the
    // expected 14:03 relies on the join time being written in local time too.
    when.tm_year = 97;
    when.tm_mon = 2;
    when.tm_mday = 5;
    when.tm_hour = 14;
    when.tm_min = 3;
    when.tm_isdst = -1;
    CFixedClock clock(std::mktime(&when));
    InstallClock(&clock);
    CDigestList list = {};
    AddMember(list, "ann@example.org", "Active");
    AddMember(list, "ann@example.org", "Active RO");
    // The installed clock is a local object, so it is taken out before the ASSERT below, which
    // leaves the test when it fails and would otherwise leave a pointer to a destroyed clock.
    InstallClock(nullptr);
    ASSERT_EQ(list.members.size(), 2u);  // no duplicate check
    EXPECT_EQ(list.members[0], (CMember{"ann@example.org", "", "Active", "Wed, Mar 05, 1997 14:03"}));
    EXPECT_EQ(list.members[1].status, "Active RO");
}

TEST(MemberListTest, DuplicatesSetStatusAndRemoveActOnTheFirst) {
    CMemberList list = ListOf(
        {{"x@example.org", "Active"}, {"ann@example.org", "Active"}, {"ann@example.org", "Active PO"}});
    // Only the first ann, at position 1, is banned. The removal below then takes that same record,
    // and the receive-nothing duplicate with "Active PO" moves up from 2 to 1.
    SetStatus(list, "ann@example.org", "Banned");
    EXPECT_EQ(list.members[1].status, "Banned");
    EXPECT_EQ(list.members[2].status, "Active PO");

    RemoveMember(list, "ann@example.org");
    ASSERT_EQ(list.members.size(), 2u);
    EXPECT_EQ(list.members[0].address, "x@example.org");
    EXPECT_EQ(list.members[1].status, "Active PO");

    // An address that is not in the list makes both calls do nothing.
    SetStatus(list, "nobody@example.org", "Banned");
    RemoveMember(list, "nobody@example.org");
    EXPECT_EQ(list.members.size(), 2u);
}

// A page's changes made again on a list that a mail check changed after the
// page copied it: by address, so the check's own changes stay.
TEST(MemberListTest, EditsActByAddressOnTheListAsItIsWhenApplied) {
    // The edits are recorded without a list; they meet one only in ApplyTo, so they can hold
    // addresses and not positions.
    CMemberEdits edits;
    edits.GiveStatus({"bo@x.org", "gone@x.org"}, kStatusBanned);
    edits.Remove({"CY@x.org", "cy@x.org"});  // two lines of one address
    edits.Add(CMember{"grace@x.org", "Grace Hopper", kStatusActive, "joined"});
    edits.Add(CMember{"dee@x.org", "", kStatusActive, "joined"});

    CMemberList list = ListOf({{"al@x.org", kStatusActive},
                               {"cy@x.org", kStatusActive},
                               {"Bo@x.org", kStatusInactive},
                               {"cy@x.org", kStatusReceiveOnly}});
    // Meanwhile: a subscription appended dee, an unsubscription changed al.
    list.members.push_back(CMember{"DEE@x.org", "", kStatusActive, "check"});
    list.members[0].status = kStatusInactive;
    // Of the five records, both cy ones go and Bo becomes Banned. The changed al and the appended
    // DEE stay as they are, and grace is added at the end, which leaves four.
    edits.ApplyTo(list);

    // Address, status and any name are put into one text per record, so a single comparison covers
    // the order as well.
    std::vector<std::string> shown;
    for (const CMember& member : list.members) {
        shown.push_back(member.address + "=" + member.status +
                        (member.name.empty() ? "" : "/" + member.name));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"al@x.org=InActive", "Bo@x.org=Banned", "DEE@x.org=Active",
                                               "grace@x.org=Active/Grace Hopper"}));
    // Applying does not use the edits up; they stay recorded until Clear.
    EXPECT_FALSE(edits.Empty());
    edits.Clear();
    EXPECT_TRUE(edits.Empty());
}

}  // namespace
}  // namespace lorrow
