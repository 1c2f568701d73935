// The indexed lookup must answer exactly as the member lists' own lookup.
#include <gtest/gtest.h>

#include <random>

#include "store/MemberFinder.h"
#include "store/MemberList.h"
#include "ui/settings/MemberLinesModel.h"

namespace lorrow::test {
namespace {

CMemberList ListOf(std::initializer_list<const char*> addresses) {
    CMemberList list;
    for (const char* address : addresses) {
        list.members.push_back(CMember{address, "", kStatusActive, ""});
    }
    return list;
}

TEST(MemberFinderTest, AgreesWithFindMemberOnSubstringsAndDuplicates) {
    CMemberList list = ListOf({"bob@x.org", "ob@x.org", "b@x", "bob@x.org", "al@y"});
    CMemberFinder finder(list);
    for (const char* text :
         {"bob@x.org", "ob@x.org", "xbob@x.org.uk", "b@x", "Bob@x.org", "nobody", "al@y"}) {
        CMember* expected = FindMember(list, text);
        int found = finder.Find(text);
        EXPECT_EQ(found, expected == nullptr ? -1 : static_cast<int>(expected - list.members.data())) << text;
    }
    // An empty address is found within any text.
    list.members.push_back(CMember{"", "", kStatusActive, ""});
    finder.Add();
    EXPECT_EQ(finder.Find("nobody"), 5);
}

TEST(MemberFinderTest, RandomListsWithRemovalsAndAppendsAgreeWithTheListAfterErasing) {
    std::mt19937 random(7);
    auto word = [&] {
        std::string text;
        int length = static_cast<int>(random() % 5);
        for (int i = 0; i < length; ++i) {
            text += "ab@"[random() % 3];
        }
        return text;
    };
    for (int round = 0; round < 50; ++round) {
        CMemberList list;
        for (int i = 0; i < 30; ++i) {
            list.members.push_back(CMember{word(), "", kStatusActive, ""});
        }
        CMemberList erased = list;
        CMemberFinder finder(list);
        for (int step = 0; step < 40; ++step) {
            std::string text = word() + word();
            CMember* expected = FindMember(erased, text);
            int found = finder.Find(text);
            ASSERT_EQ(found == -1, expected == nullptr) << text;
            if (found == -1) {
                continue;
            }
            ASSERT_EQ(list.members[static_cast<size_t>(found)], *expected) << text;
            if (step % 3 == 0) {
                // Remove it from both; the finder's list keeps the record
                // until EraseRemoved.
                finder.MarkRemoved(found);
                RemoveMember(erased, text);
            } else if (step % 3 == 1) {
                list.members.push_back(CMember{text, "", kStatusActive, ""});
                finder.Add();
                erased.members.push_back(list.members.back());
            }
        }
        finder.EraseRemoved();
        ASSERT_EQ(list.members, erased.members);
    }
}

// The member lines sort on a packed prefix first; lines that agree in it
// (long shared prefixes, letter case, equal lines) must still come out in
// LineLess order, with equal lines in list order.
TEST(MemberLinesModelTest, OrdersLinesAsLineLessWhateverTheirPrefixes) {
    CMemberList list =
        ListOf({"member-with-a-long-prefix-b@x.org", "MEMBER-with-a-long-prefix-a@x.org",
                "member-with-a-long-prefix-a@x.org", "m", "M", "member-with-a-long-prefix-a@x.org"});
    list.members[5].joined = "first of the equal lines";
    list.members[2].joined = "first of the equal lines";
    ui::CMemberLinesModel model;
    model.Fill(list);
    std::vector<std::string> lines;
    for (int row = 0; row < model.rowCount(); ++row) {
        lines.emplace_back(model.Line(row));
        if (row > 0) {
            EXPECT_FALSE(ui::LineLess(lines[static_cast<size_t>(row)], lines[static_cast<size_t>(row) - 1]))
                << row;
        }
    }
    EXPECT_EQ(model.Order(), (std::vector<int>{4, 3, 1, 2, 5, 0}));
    EXPECT_EQ(model.Address(2), "MEMBER-with-a-long-prefix-a@x.org");

    // A previous order that no longer sorts the lines is not trusted.
    list.members[0].address = "a";
    model.Fill(list, model.Order());
    EXPECT_EQ(model.Address(0), "a");
}

}  // namespace
}  // namespace lorrow::test
