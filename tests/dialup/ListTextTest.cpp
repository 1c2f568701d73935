// The list texts of GetDialupList and GetConnectionList, with their fixed
// answers, the buffer sizes and the enumeration failures.
#include <gtest/gtest.h>

#include <cstring>

#include "QKDial.h"
#include "ScriptFixture.h"

namespace {

enum class EList { Entries, Connections };

// A null text stands for a result that fills the buffer exactly; the test then checks its length
// and its start instead of the whole string.
struct CListCase {
    const char* name;
    EList list;
    std::string script;
    int size;
    const char* text;
    const char* box;  // null: no box
};

// Each name repeats one letter, starting at 'a', so the names differ and a length is easy to work
// out: 3 names of 100 bytes with 2 commas make 302 bytes, too many for 255.
std::string Names(const char* directive, int count, std::size_t length) {
    std::string script;
    for (int i = 0; i < count; ++i) {
        script += std::string(directive) + " " + std::string(length, char('a' + i)) + "\n";
    }
    return script;
}

// "No Dailup Setups Found" has 22 characters, so with its terminator it fits 23 bytes and gives
// "-1" at 22. An empty connection list also needs room: 21 bytes pass, 20 give "-1". Failed entry
// lists leave an empty text, while failed connection lists say "Errors encountered", except where
// the first array cannot be had.
const CListCase kCases[] = {
    {"OneEntryHasNoSeparator", EList::Entries, "entry Office\n", 255, "Office", nullptr},
    {"ThreeEntriesTwoSeparators", EList::Entries, "entry A\nentry B b\nentry C\n", 255, "A,B b,C", nullptr},
    // 10 names of 24 bytes and 9 commas: 249 bytes and the terminator fit 250.
    {"TextThatJustFits", EList::Entries, Names("entry", 10, 24), 250, nullptr, nullptr},
    {"TextOneByteTooLong", EList::Entries, Names("entry", 10, 24), 249, "-1", nullptr},
    {"EntriesThatDoNotFit255", EList::Entries, Names("entry", 3, 100), 255, "-1", nullptr},
    {"NoEntries255", EList::Entries, "", 255, "No Dailup Setups Found", nullptr},
    {"NoEntries23", EList::Entries, "", 23, "No Dailup Setups Found", nullptr},
    {"NoEntries22", EList::Entries, "", 22, "-1", nullptr},
    {"EntriesFailWithText", EList::Entries, "entry A\nenum-entries 621\nerror-text 621 Phone book gone", 255,
     "", "Phone book gone"},
    {"EntriesFailWithoutText", EList::Entries, "entry A\nenum-entries 621\n", 255, "",
     "Undefined RasEnumEntries Error."},
    {"EntriesSecondCallFailsQuietly", EList::Entries, "entry A\nentry B\nenum-entries - 5\n", 255, "",
     nullptr},
    {"EntriesCannotGrow", EList::Entries, "entry A\nentry B\nmax-alloc 300\n", 255, "", nullptr},
    {"EntriesNoFirstArray", EList::Entries, "entry A\nmax-alloc 100\n", 255, "", nullptr},

    {"NoConnection255", EList::Connections, "", 255, "", nullptr},
    {"NoConnection21", EList::Connections, "", 21, "", nullptr},
    {"NoConnection20", EList::Connections, "", 20, "-1", nullptr},
    {"TwoConnections", EList::Connections, "connection Office\nconnection Home\n", 255, "Office,Home",
     nullptr},
    {"ConnectionsThatDoNotFit", EList::Connections, Names("connection", 3, 100), 255, "-1", nullptr},
    {"ConnectionsFailWithText", EList::Connections, "enum-connections 600\nerror-text 600 Busy", 255,
     "Errors encountered", "Busy"},
    {"ConnectionsFailWithoutText", EList::Connections, "enum-connections 600\n", 255, "Errors encountered",
     "Undefined RAS Dial Error."},
    {"ConnectionsSecondCallFails", EList::Connections, "connection A\nconnection B\nenum-connections - 5\n",
     255, "Errors encountered", nullptr},
    {"ConnectionsCannotGrow", EList::Connections, "connection A\nconnection B\nmax-alloc 500\n", 255,
     "Errors encountered", nullptr},
    {"ConnectionsNoFirstArray", EList::Connections, "connection A\nmax-alloc 100\n", 255, "", nullptr},
};

// CScriptFixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ListTextTest : public CScriptFixture, public ::testing::WithParamInterface<CListCase> {};

TEST_P(ListTextTest, WritesTheListText) {
    const CListCase& c = GetParam();
    UseScript(c.script);
    // The buffer is longer than the largest size in the table, 255, so the filler behind that size
    // shows any write beyond it.
    std::string buffer(300, 'x');
    if (c.list == EList::Entries) {
        GetDialupList(buffer.data(), c.size);
    } else {
        GetConnectionList(buffer.data(), c.size);
    }
    const std::string text(buffer.c_str());
    if (c.text != nullptr) {
        EXPECT_EQ(text, c.text);
    } else {
        // 10 names of 24 bytes and 9 commas are 249 bytes, which is the size of 250 less the
        // terminator.
        EXPECT_EQ(text.size(), static_cast<std::size_t>(c.size - 1));
        EXPECT_EQ(text.substr(0, 25), std::string(24, 'a') + ",");
    }
    // Nothing is written past the caller's size.
    EXPECT_EQ(buffer.find_first_not_of('x', c.size), std::string::npos);
    if (c.box == nullptr) {
        EXPECT_TRUE(boxes.empty());
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "QKDial");
        EXPECT_EQ(boxes[0].text, c.box);
        // The list functions take no window, so their boxes have no owner.
        EXPECT_EQ(boxes[0].owner, nullptr);
        EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    }
}

// The case names become part of the test names, so they have to be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, ListTextTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CListCase>& info) { return info.param.name; });

}  // namespace
