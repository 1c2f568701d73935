// Which texts are one member address, and which records a lookup finds.
#include "store/MemberAddress.h"

#include <gtest/gtest.h>

#include "store/MemberList.h"

namespace lorrow::test {
namespace {

// The whole text has to be the address: blanks, tabs, line ends, brackets and comments are
// refused, not trimmed away. Capitals are accepted as they stand. The part before the at sign may
// have 64 characters but not 65.
TEST(MemberAddressTest, OnlyOneWellFormedAddressIsAMemberAddress) {
    struct Case {
        const char* name;
        std::string text;
        bool wellFormed;
    };
    const Case cases[] = {
        {"plain", "al@example.test", true},
        {"sub-domain and plus", "al.b+list@mail.example.test", true},
        {"capitals", "Al@Example.TEST", true},
        {"empty", "", false},
        {"domain only", "@example.test", false},
        {"no at", "al.example.test", false},
        {"two ats", "al@b@example.test", false},
        {"no dot in domain", "al@localhost", false},
        {"empty domain label", "al@example..test", false},
        {"domain ends in a dot", "al@example.test.", false},
        {"two addresses", "two1@example.test,two2@example.test", false},
        {"blank inside", "al @example.test", false},
        {"display name", "Al <al@example.test>", false},
        {"angle brackets", "<al@example.test>", false},
        {"comment", "al@example.test (Al)", false},
        {"tab", "al@example.test\t", false},
        {"line end", "al@example.test\r\n", false},
        {"local part of 64", std::string(64, 'a') + "@example.test", true},
        {"local part of 65", std::string(65, 'a') + "@example.test", false},
        {"address of 255", "a@" + std::string(249, 'b') + ".test", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsMemberAddress(c.text), c.wellFormed) << c.name;
    }
}

// ParseMailbox takes forms that IsMemberAddress refuses. Outer blanks and tabs are dropped, and a
// name may stand before an address in angle brackets or after it in round or square ones. A quoted
// name loses its quotes and backslashes, while an unquoted one may hold a comma. Two addresses, an
// unclosed bracket, a tab within the name or loose text after the address make it fail.
TEST(MemberAddressTest, AMailboxIsOneAddressAloneOrWithANameInTheFormsPeopleWrite) {
    struct Case {
        const char* text;
        const char* address;  // nullptr: refused
        const char* name;
    };
    const Case cases[] = {
        {"grace@example.test", "grace@example.test", ""},
        {"  grace@example.test\t", "grace@example.test", ""},
        {"<grace@example.test>", "grace@example.test", ""},
        {"Grace Hopper <grace@example.test>", "grace@example.test", "Grace Hopper"},
        {"Grace Hopper<grace@example.test>", "grace@example.test", "Grace Hopper"},
        {"\"Hopper, Grace\" <grace@example.test>", "grace@example.test", "Hopper, Grace"},
        {"\"Grace \\\"Amazing\\\" Hopper\" <grace@example.test>", "grace@example.test",
         "Grace \"Amazing\" Hopper"},
        {"Hopper, Grace <grace@example.test>", "grace@example.test", "Hopper, Grace"},
        {"grace@example.test (Grace Hopper)", "grace@example.test", "Grace Hopper"},
        {"grace@example.test [Grace Hopper]", "grace@example.test", "Grace Hopper"},
        {"Grace Hopper", nullptr, ""},
        {"Grace <grace@example>", nullptr, ""},
        {"Grace <grace@example.test", nullptr, ""},
        {"a@example.test, b@example.test", nullptr, ""},
        {"<a@example.test> <b@example.test>", nullptr, ""},
        {"Grace\tHopper <grace@example.test>", nullptr, ""},
        {"\"Grace\" \"Hopper\" <grace@example.test>", nullptr, ""},
        {"grace@example.test trailing", nullptr, ""},
        {"", nullptr, ""},
    };
    for (const Case& c : cases) {
        // The old contents serve two checks: a refused text must leave the address as it was, and
        // an address without a name must overwrite the old name with an empty one.
        CMailbox mailbox{"kept", "kept"};
        bool parsed = ParseMailbox(c.text, mailbox);
        EXPECT_EQ(parsed, c.address != nullptr) << c.text;
        // The expectation above does not stop the test, so the second condition keeps a null
        // address from being compared with a string when a text is parsed against expectation.
        if (parsed && c.address != nullptr) {
            EXPECT_EQ(mailbox.address, c.address) << c.text;
            EXPECT_EQ(mailbox.name, c.name) << c.text;
        } else {
            EXPECT_EQ(mailbox.address, "kept") << c.text;
        }
    }
}

TEST(MemberAddressTest, LookupsMatchWholeAddressesInAnyCaseAndNeverAnEmptyOne) {
    CMemberList list;
    // Positions matter below: 0 is the empty address, 1 is al, and 2 and 3 are the same address in
    // different letters.
    for (const char* address : {"", "al@example.test", "Bo@Example.test", "bo@example.test"}) {
        list.members.push_back(CMember{address, "", kStatusActive, ""});
    }
    list.members[2].status = kStatusReceiveOnly;
    // Comparing pointers shows which record was found, not just that an equal one was. Such a
    // pointer refers into the vector and may no longer hold once a member is added.
    EXPECT_EQ(FindMember(list, "AL@example.TEST"), &list.members[1]);
    // These would match by a looser comparison: two contain or continue the stored address, one is
    // merely its tail, and the empty text equals the record at position 0.
    for (const char* other : {"val@example.test", "al@example.test.evil", "", "l@example.test"}) {
        EXPECT_EQ(FindMember(list, other), nullptr) << other;
        EXPECT_FALSE(HasRight(list, other, Right::Any)) << other;
    }
    // The first record of that address cannot post; a later one of the same
    // address in other letters can.
    EXPECT_EQ(FindMember(list, "bo@example.test"), &list.members[2]);
    // HasRight passes over the receive-only record at 2 and finds the right in the one at 3,
    // whereas FindMember stops at the first.
    EXPECT_TRUE(HasRight(list, "BO@example.test", Right::Post));

    // Unlike AddMember, AddNewMember looks for the address in any case first and checks its form.
    // Both refusals leave the list at four records, so the one accepted address makes five.
    EXPECT_EQ(AddNewMember(list, "BO@EXAMPLE.TEST", kStatusActive), AddResult::AlreadyMember);
    EXPECT_EQ(AddNewMember(list, "@example.test", kStatusActive), AddResult::NotAnAddress);
    EXPECT_EQ(AddNewMember(list, "cy@example.test", kStatusActive), AddResult::Added);
    EXPECT_EQ(list.members.size(), 5u);
    EXPECT_EQ(list.members.back().address, "cy@example.test");
}

}  // namespace
}  // namespace lorrow::test
