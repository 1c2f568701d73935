// The list-file bytes: layout, round trip and malformed input.
#include "store/ListFile.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TempFolder.h"

namespace lorrow {
namespace {

using namespace std::string_literals;

// The low byte comes first. The braces build the string from two chars, so a zero byte is kept: 2
// gives 02 00. Bits above the lowest sixteen are dropped, which is why Le32 splits its value
// before calling this.
std::string Le16(unsigned v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)};
}
// The low half is written before the high one: 70000 is 0x00011170 and becomes 70 11 01 00.
std::string Le32(unsigned v) {
    return Le16(v & 0xFFFF) + Le16(v >> 16);
}
// Layout: the marker FF FF, a two-byte schema of 0, the name length in two bytes, then the name
// without a terminator. The s suffix keeps the zero bytes, which a plain literal would end at. An
// eleven-letter name such as CMemberList takes 2 + 2 + 2 + 11 = 17 bytes.
std::string ClassRecord(const std::string& name) {
    return "\xFF\xFF\0\0"s + Le16(name.size()) + name;
}
// This is the one-byte length form alone, so the text must be shorter than 255 bytes; from 255 on,
// the prefix takes the longer forms listed in TextLengthForms.
std::string Text(const std::string& t) {
    return static_cast<char>(t.size()) + t;
}
// The four texts follow one another in this fixed order with no separator, and an empty one still
// takes its zero length byte.
std::string Texts(const CMember& m) {
    return Text(m.address) + Text(m.name) + Text(m.status) + Text(m.joined);
}

// The empty name makes sure that a zero length in the middle of an entry is covered wherever this
// record is used.
const CMember kAnn{"ann@example.org", "", "Active", "Wed, Mar 05, 1997 14:03"};
const CMember kBob{"bob@example.org", "Bob", "Active RO", "Thu, Mar 06, 1997 09:10 CET"};

TEST(ListFileTest, EmptyListIsNineteenBytes) {
    CMemberList list;
    // The 19 bytes are the 17 of the class record plus a two-byte count of 0. An empty list has no
    // entry, so no member class is named.
    EXPECT_EQ(EncodeListFile(list), "\xFF\xFF\0\0\x0B\0CMemberList\0\0"s);
    CDigestList digest;
    EXPECT_EQ(EncodeListFile(digest), "\xFF\xFF\0\0\x0B\0CDigestList\0\0"s);
}

TEST(ListFileTest, FirstEntryCarriesTheClassRecordLaterOnesTheTag) {
    CDigestList digest;
    digest.members = {kAnn, kBob};
    // Classes and objects share one numbering from 1: the list class is 1, the list 2, the member
    // class 3 and the first entry 4. The second entry therefore names its class by the tag 0x8000
    // + 3, stored as 03 80.
    std::string expected = ClassRecord("CDigestList") + Le16(2) + ClassRecord("CDigestMember") + Texts(kAnn) +
                           "\x03\x80"s + Texts(kBob);
    EXPECT_EQ(EncodeListFile(digest), expected);
}

// A length below 255 is one byte. From 255 it is FF and two bytes, and after FF FF FF it is four
// bytes. 65534 already needs the last form, because as FF FE FF it would read as the marker for
// wide-character text.
TEST(ListFileTest, TextLengthForms) {
    struct Case {
        size_t length;
        std::string prefix;
    } cases[] = {
        {254, "\xFE"s},
        {255, "\xFF\xFF\x00"s},
        {65533, "\xFF\xFD\xFF"s},
        {65534, "\xFF\xFF\xFF"s + Le32(65534)},
        {70000, "\xFF\xFF\xFF"s + Le32(70000)},
    };
    for (const Case& c : cases) {
        CMemberList list;
        list.members = {CMember{std::string(c.length, 'a'), "", "Active", "j"}};
        std::string bytes = EncodeListFile(list);
        // The list's class record and count take 19 bytes and the member's class record 17, so the
        // first address begins with its length prefix at offset 36.
        size_t at = 19 + ClassRecord("CListMember").size();
        EXPECT_EQ(bytes.substr(at, c.prefix.size()), c.prefix) << "length " << c.length;
        EXPECT_EQ(bytes.substr(at + c.prefix.size(), c.length), std::string(c.length, 'a')) << c.length;

        CMemberList back;
        std::string error;
        ASSERT_TRUE(DecodeListFile(bytes, back, error)) << c.length << ": " << error;
        EXPECT_EQ(back.members, list.members) << c.length;
    }
}

TEST(ListFileTest, MemberCountForms) {
    // 0xFFFE is the largest count that fits in two bytes. 0xFFFF is itself the sign that a
    // four-byte count follows, so a list of exactly that many entries needs the long form too.
    for (size_t count : {size_t{0xFFFE}, size_t{0xFFFF}, size_t{0x10000}}) {
        CMemberList list;
        list.members.assign(count, CMember{"a", "", "Active", ""});
        std::string bytes = EncodeListFile(list);
        std::string expected = count < 0xFFFF ? Le16(count) : Le16(0xFFFF) + Le32(count);
        // The count comes right after the 17 bytes of the list's class record.
        EXPECT_EQ(bytes.substr(17, expected.size()), expected) << count;

        CMemberList back;
        std::string error;
        ASSERT_TRUE(DecodeListFile(bytes, back, error)) << count << ": " << error;
        EXPECT_EQ(back.members.size(), count);
    }
}

TEST(ListFileTest, RoundTripKeepsOrderAndEveryText) {
    CMemberList list;
    // The last address holds a line end, the byte FF and a zero byte. Only the length prefix marks
    // where a text ends, so these must come back unchanged.
    list.members = {kAnn, kBob, CMember{"", "", "", ""}, CMember{"c\r\n\xFF\0x"s, "n", "Banned", "j"}};
    CMemberList back;
    // Starting with a record in the list shows that decoding replaces the contents; appending
    // would leave five entries instead of four.
    back.members = {kBob};
    std::string error;
    ASSERT_TRUE(DecodeListFile(EncodeListFile(list), back, error)) << error;
    EXPECT_EQ(back.members, list.members);
}

// The address "a" has the two-byte length form and the name "n" the four-byte one. The literal is
// split before the a because that letter is a hex digit and would otherwise be read as part of the
// \x00 escape.
TEST(ListFileTest, AcceptsEveryLengthFormAndANewClassRecordPerEntry) {
    // Not what we write, but what the format allows: a long form for a short
    // text, and the second entry naming the other member class afresh (number
    // 5), which a third entry then refers to as 0x8005.
    std::string bytes = ClassRecord("CMemberList") + Le16(0xFFFF) + Le32(3) + ClassRecord("CListMember") +
                        "\xFF\x01\x00"
                        "a\xFF\xFF\xFF"s +
                        Le32(1) + "n" + Text("Active") + Text("j") + ClassRecord("CDigestMember") +
                        Texts(kAnn) + "\x05\x80"s + Texts(kBob);
    CMemberList list;
    std::string error;
    ASSERT_TRUE(DecodeListFile(bytes, list, error)) << error;
    ASSERT_EQ(list.members.size(), 3u);
    EXPECT_EQ(list.members[0], (CMember{"a", "n", "Active", "j"}));
    // The tag 0x8005 must lead to the class named by the second entry, not to the one numbered 3.
    EXPECT_EQ(list.members[2], kBob);
}

TEST(ListFileTest, MalformedFilesAreRefusedAndLeaveTheListAlone) {
    CMemberList two;
    two.members = {kAnn, kBob};
    // Cases are cut from these valid bytes: substr(2) drops the class marker, substr(4) the schema
    // as well, and substr(19) leaves just the two entries, so that a different beginning can be
    // put in front.
    std::string good = EncodeListFile(two);
    std::string header = ClassRecord("CMemberList");
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;  // a part of the error text
    } cases[] = {
        {"empty", "", "ends early"},
        {"one byte", "\xFF", "ends early"},
        {"no class record", "\x01\x80"s + good.substr(2), "does not begin with a class record"},
        {"schema 1", "\xFF\xFF\x01\x00"s + good.substr(4), "schema 1"},
        {"name of 64", "\xFF\xFF\0\0\x40\0"s + std::string(64, 'C') + Le16(0), "64 characters"},
        {"unknown class", ClassRecord("CMemberLisX") + Le16(0), "unknown class \"CMemberLisX\""},
        {"other list class", ClassRecord("CDigestList") + Le16(0), "CDigestList, not a CMemberList"},
        {"member class as list", ClassRecord("CListMember") + Le16(0), "not a CMemberList"},
        {"name past the end", "\xFF\xFF\0\0\x0B\0CMember"s, "ends early"},
        {"no count", header, "ends early"},
        {"big count cut", header + "\xFF\xFF\x01"s, "ends early"},
        {"fewer entries than counted", header + Le16(3) + good.substr(19), "ends early"},
        {"huge count", header + Le16(0xFFFF) + Le32(0xFFFFFFFF) + good.substr(19), "ends early"},
        {"truncated text", good.substr(0, good.size() - 3), "ends early"},
        {"text length past the end",
         header + Le16(1) + ClassRecord("CListMember") + "\xFF\xFF\xFF"s + Le32(0xFFFFFFF0) + "abc",
         "ends early"},
        {"wide text marker", header + Le16(1) + ClassRecord("CListMember") + "\xFF\xFE\xFF"s + "abc",
         "wide-character"},
        {"null tag", header + Le16(1) + "\x00\x00"s + Texts(kAnn), "entry 1: the tag 0x0000"},
        {"first entry by reference", header + Le16(1) + "\x03\x80"s + Texts(kAnn), "0x8003 names no member"},
        {"reference to the list class",
         header + Le16(2) + ClassRecord("CListMember") + Texts(kAnn) + "\x01\x80"s + Texts(kBob),
         "entry 2: the tag 0x8001"},
        {"object reference", header + Le16(2) + ClassRecord("CListMember") + Texts(kAnn) + "\x04\x00"s,
         "entry 2: the tag 0x0004"},
        {"list class as member", header + Le16(1) + ClassRecord("CDigestList") + Texts(kAnn),
         "entry 1: CDigestList is not a member class"},
        {"member schema 2", header + Le16(1) + "\xFF\xFF\x02\x00"s + Le16(11) + "CListMember" + Texts(kAnn),
         "entry 1: class schema 2"},
    };
    for (const Case& c : cases) {
        CMemberList list;
        // The record put in beforehand must survive the refusal, even where the fault lies after a
        // complete entry, as with a bad tag in entry 2.
        list.members = {kBob};
        std::string error;
        EXPECT_FALSE(DecodeListFile(c.bytes, list, error)) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(list.members, std::vector<CMember>{kBob}) << c.name;
    }
}

TEST(ListFileTest, ReadingFromTheFileMatchesDecodingInMemory) {
    // Larger than one read of the file reader, with texts of every size up
    // to one longer than a read, so that entries, lengths and texts fall
    // across read boundaries.
    test::CTempWorkingFolder folder;
    CMemberList list;
    // The address lengths run from 0 to 299 and so cross from the one-byte to the three-byte
    // prefix at 255. The running number as join text tells the entries apart.
    for (int i = 0; i < 30000; ++i) {
        list.members.push_back(CMember{std::string(i % 300, 'a' + i % 26), "", "Active", std::to_string(i)});
    }
    list.members[7000].name = std::string(700000, 'n');
    std::string bytes = EncodeListFile(list);
    test::WriteFile("QKMList.dat", bytes);

    CMemberList fromFile;
    std::string error;
    // Starting at -1 shows that a successful read sets the reason to 0 itself.
    int reason = -1;
    // The name is given in other letters than the file was written with, and the read must still
    // find it.
    ASSERT_TRUE(ReadListFile("qkmlist.dat", fromFile, error, &reason)) << error;
    EXPECT_EQ(reason, 0);
    EXPECT_EQ(fromFile.members, list.members);

    // The cuts lose the last byte, half the file, or all but the first 300000 or 20 bytes. At 20,
    // the header of 19 bytes is whole and the first entry has a single byte.
    for (size_t cut : {bytes.size() - 1, bytes.size() / 2, size_t{300000}, size_t{20}}) {
        test::WriteFile("QKMList.dat", bytes.substr(0, cut));
        CMemberList partial;
        partial.members = {kAnn};
        EXPECT_FALSE(ReadListFile("QKMList.dat", partial, error, &reason)) << cut;
        std::string inMemory;
        EXPECT_FALSE(DecodeListFile(bytes.substr(0, cut), partial, inMemory));
        // Both ways of reading must give the same error text, including the number of bytes at
        // which the data ended.
        EXPECT_EQ(error, inMemory) << cut;
        EXPECT_NE(error.find("ends early, after " + std::to_string(cut) + " bytes"), std::string::npos)
            << error;
        // The reason stays 0 when the file could be read but its contents are malformed; the
        // missing file below gives a nonzero one. A caller can tell the two failures apart by it.
        EXPECT_EQ(reason, 0) << cut;
        EXPECT_EQ(partial.members, std::vector<CMember>{kAnn}) << cut;
    }

    EXPECT_FALSE(ReadListFile("missing.dat", fromFile, error, &reason));
    EXPECT_EQ(reason, 2);
}

}  // namespace
}  // namespace lorrow
