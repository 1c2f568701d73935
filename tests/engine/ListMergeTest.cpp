// The three-way merge of a member list that another program saved while this
// one held changes of its own: each side's change survives, and a member both
// touched differently is a conflict, never a silent loss.
#include <gtest/gtest.h>

#include "engine/ListMerge.h"

namespace lorrow {
namespace {

// "address" or "address=status"; the status is "Active" when none is given.
std::vector<CMember> Members(const std::vector<std::string>& entries) {
    std::vector<CMember> members;
    for (const std::string& entry : entries) {
        size_t equals = entry.find('=');
        members.push_back({entry.substr(0, equals), "",
                           equals == std::string::npos ? "Active" : entry.substr(equals + 1),
                           "Wed, Mar 05, 1997 14:03"});
    }
    return members;
}

TEST(ListMergeTest, EachSidesChangeSurvivesUnlessBothTouchedOneMember) {
    struct Case {
        const char* name;
        std::vector<std::string> base, ours, theirs;
        std::vector<std::string> merged;  // empty with a conflict
        const char* conflict;
    } const cases[] = {
        {"only theirs changed", {"a", "b"}, {"a", "b"}, {"a", "c"}, {"a", "c"}, ""},
        {"only ours changed", {"a", "b"}, {"a", "b", "c"}, {"a", "b"}, {"a", "b", "c"}, ""},
        {"both added", {"a"}, {"a", "b"}, {"a", "c"}, {"a", "c", "b"}, ""},
        {"a status changed in its place",
         {"a", "b", "c"},
         {"a", "b=InActive", "c"},
         {"x", "a", "b", "c"},
         {"x", "a", "b=InActive", "c"},
         ""},
        {"we removed, they added", {"a", "b"}, {"a"}, {"a", "b", "c"}, {"a", "c"}, ""},
        {"both removed the same", {"a", "b"}, {"a"}, {"a"}, {"a"}, ""},
        {"both made the same change", {"a"}, {"a=Banned"}, {"a=Banned", "d"}, {"a=Banned", "d"}, ""},
        {"the same address added differently", {"a"}, {"a", "b"}, {"a", "B=Banned"}, {}, "b"},
        {"changed here, removed there", {"a", "b"}, {"a", "b=InActive"}, {"a"}, {}, "b"},
        {"removed here, changed there", {"a", "b"}, {"a"}, {"a", "b=Banned"}, {}, "b"},
        {"changed differently on both", {"a"}, {"a=InActive"}, {"a=Banned"}, {}, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CMember> theirs = Members(c.theirs);
        std::string conflict;
        bool clean = MergeMembers(Members(c.base), Members(c.ours), theirs, conflict);
        EXPECT_EQ(clean, c.merged.size() != 0);
        EXPECT_EQ(conflict, c.conflict);
        EXPECT_EQ(theirs, clean ? Members(c.merged) : Members(c.theirs));
    }
}

}  // namespace
}  // namespace lorrow
