// The member lines of the maintenance pages, in their sorted order.
#include <gtest/gtest.h>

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
