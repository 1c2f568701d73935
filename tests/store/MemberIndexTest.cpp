// The indexed lookup must answer exactly as the member lists' own lookup.
#include "store/MemberIndex.h"

#include <gtest/gtest.h>

#include <random>

namespace lorrow::test {
namespace {

// Records differ in their address alone, and a record's place in the arguments is its position in
// the list.
CMemberList ListOf(std::initializer_list<const char*> addresses) {
    CMemberList list;
    for (const char* address : addresses) {
        list.members.push_back(CMember{address, "", kStatusActive, ""});
    }
    return list;
}

TEST(MemberIndexTest, AgreesWithFindMemberOnCaseDuplicatesAndEmptyAddresses) {
    CMemberList list = ListOf({"bob@x.org", "ob@x.org", "", "BOB@x.org", "al@y.org"});
    CMemberIndex index(list);
    for (const char* text :
         {"bob@x.org", "Bob@X.org", "ob@x.org", "xbob@x.org", "bob@x.org.uk", "", "al@y.org"}) {
        // FindMember gives a pointer and the index a position, so the pointer is turned into its
        // distance from the first record, with -1 standing for null.
        CMember* expected = FindMember(list, text);
        EXPECT_EQ(index.Find(text),
                  expected == nullptr ? -1 : static_cast<int>(expected - list.members.data()))
            << text;
    }
    EXPECT_EQ(index.Find("BOB@X.ORG"), 0);
    // Marking does not move records: the second bob is still reported at position 3, not 2. The
    // position belongs to the unshortened list until EraseRemoved is called.
    index.MarkRemoved(0);
    EXPECT_EQ(index.Find("bob@x.org"), 3);
    EXPECT_EQ(index.Find(""), -1);
}

TEST(MemberIndexTest, RandomListsWithRemovalsAndAppendsAgreeWithTheListAfterErasing) {
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 random(7);
    // Words of 0 to 4 letters from so small an alphabet often collide, differ only in case or are
    // empty, which are the cases a lookup can get wrong.
    auto word = [&] {
        std::string text;
        int length = static_cast<int>(random() % 5);
        for (int i = 0; i < length; ++i) {
            text += "aAb@"[random() % 4];
        }
        return text;
    };
    for (int round = 0; round < 50; ++round) {
        CMemberList list;
        for (int i = 0; i < 30; ++i) {
            list.members.push_back(CMember{word(), "", kStatusActive, ""});
        }
        // This copy is the reference: removals take effect in it at once, while the finder's list
        // only has them marked.
        CMemberList erased = list;
        CMemberIndex finder(list);
        for (int step = 0; step < 40; ++step) {
            std::string text = word() + word();
            CMember* expected = FindMember(erased, text);
            int found = finder.Find(text);
            ASSERT_EQ(found == -1, expected == nullptr) << text;
            if (found == -1) {
                continue;
            }
            // Positions in the two lists drift apart after the first removal, so the records are
            // compared by content. This has to come before RemoveMember, which changes the vector
            // that expected points into.
            ASSERT_EQ(list.members[static_cast<size_t>(found)], *expected) << text;
            if (step % 3 == 0) {
                // Remove it from both; the finder's list keeps the record
                // until EraseRemoved.
                finder.MarkRemoved(found);
                RemoveMember(erased, text);
            } else if (step % 3 == 1) {
                // The record goes into the list before Add, which takes no argument and so has to
                // find it there. As the text was just found, this makes a later duplicate that
                // must stay behind the earlier match.
                list.members.push_back(CMember{text, "", kStatusActive, ""});
                finder.Add();
                erased.members.push_back(list.members.back());
            }
        }
        finder.EraseRemoved();
        ASSERT_EQ(list.members, erased.members);
    }
}

}  // namespace
}  // namespace lorrow::test
