/*
 * Checks how the text of a fetched message is turned into the date, recipient, sender and subject
 * fields of the context, and what is logged or shown when a header is absent. One table test feeds
 * sender lines straight to ExtractAddress; the fixture tests pass whole server replies to
 * ParseText and read the result from context_.message. Header names are looked for by plain text
 * search, so the order of the lines and even the body influence the outcome, and several tests
 * hold on to exactly that.
 */
#include "processing/HeaderParser.h"

#include <gtest/gtest.h>

#include "tests/processing/ProcessingFixture.h"

namespace lorrow {
namespace {

using test::ProcessingTest;

TEST(ExtractAddressTest, SenderLineForms) {
    struct Case {
        const char* name;
        const char* line;
        const char* address;
    };
    const Case cases[] = {
        {"display name then angle brackets", " Ann Smith <ann@example.org>", "ann@example.org"},
        {"quoted display name", " \"Smith, Ann\" <ann@example.org>", "ann@example.org"},
        {"address then comment", " ann@example.org (Ann Smith)", "ann@example.org"},
        {"angle brackets alone", "<ann@example.org>", "ann@example.org"},
        {"bare address", " ann@example.org ", "ann@example.org"},
        {"quoted bare address", "'ann@example.org'", "ann@example.org"},
        {"brackets of the wrong side are kept", "[ann@example.org]", "[ann@example.org]"},
        {"no closing bracket keeps the opening one", " Ann <ann@example.org", "<ann@example.org"},
        {"no opening bracket", "ann@example.org>", ""},
        {"brackets split by a blank", "<ann b@example.org>", ""},
        {"no at sign", " Ann Smith", ""},
        {"empty", "", ""},
        {"white space only", " \t ", ""},
        {"only the first at sign counts", "a@b@c", "a@b@c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CHeaderParser::ExtractAddress(c.line), c.address) << c.name;
    }
}

class HeaderParserTest : public ProcessingTest {
protected:
    std::string Parse(std::string text) {
        CHeaderParser::ParseText(context_, text);
        return text;
    }
    // Refers to the live context, so after a second Parse it shows the values of that second text.
    const CMessageFields& fields() const { return context_.message; }
};

TEST_F(HeaderParserTest, ReadsTheFourFieldsKeepingTheirLeadingBlank) {
    Parse(
        "+OK 120 octets\r\nReturn-Path: <x@y>\r\nDate: Tue, 7 Jan 1997 09:00:00 +0000\r\n"
        "From: Ann <ann@example.org>\r\nTo: list@example.org\r\nSubject: Hello\r\n\r\nbody\r\n.\r\n");
    EXPECT_EQ(fields().msgDate, " Tue, 7 Jan 1997 09:00:00 +0000");
    EXPECT_EQ(fields().msgTo, " list@example.org");
    // The sender passes through ExtractAddress and so loses its blank and display name, unlike the
    // other three fields, which are kept as they stand behind the colon.
    EXPECT_EQ(fields().msgFrom, "ann@example.org");
    EXPECT_EQ(fields().msgSubject, " Hello");
    EXPECT_TRUE(ui_.events.empty());
    // One of the two blanks belongs to the log text, the other to the value.
    EXPECT_NE(Log().find("From about to be parsed:  Ann <ann@example.org>"), std::string::npos);
    EXPECT_NE(Log().find("From after being parsed: ann@example.org"), std::string::npos);
}

TEST_F(HeaderParserTest, NamesAreFoundAnywhereInAnyCase) {
    // "TO:" inside Reply-To: and "DATE:" inside Delivery-Date: come first.
    Parse(
        "+OK\r\ndelivery-date: early\r\nreply-to: <reply@example.org>\r\nfrom: ann@example.org\r\n"
        "Date: late\r\nTo: list@example.org\r\nsUbJeCt: folded\r\n second line\r\n\r\n.\r\n");
    EXPECT_EQ(fields().msgDate, " early");
    EXPECT_EQ(fields().msgTo, " <reply@example.org>");
    // The value ends at the first line end; the continuation line is not joined to it.
    EXPECT_EQ(fields().msgSubject, " folded");
}

TEST_F(HeaderParserTest, SubjectIsSoughtOnlyAfterTheSender) {
    Parse("+OK\r\nSubject: missed\r\nFrom: ann@example.org\r\nTo: l@x\r\nDate: d\r\n\r\nbody\r\n.\r\n");
    EXPECT_EQ(fields().msgSubject, "Subject Unknown");
    EXPECT_EQ(ui_.TimedTexts(), std::vector<std::string>{"Error finding Subject:"});
    // The log names the text searched, which starts behind "From:".
    EXPECT_NE(Log().find("Error finding Subject:  ann@example.org"), std::string::npos);

    // The search for the subject starts behind "From:" and does not stop at the empty line that
    // ends the header, so a Subject: in the body is taken.
    Parse("+OK\r\nSubject: missed\r\nFrom: ann@example.org\r\n\r\nSubject: from the body\r\n.\r\n");
    EXPECT_EQ(fields().msgSubject, " from the body");
}

TEST_F(HeaderParserTest, MissingHeadersTakeTheirDefaultsWithANotice) {
    // A value left from an earlier message must not survive when the new one has no Date:.
    context_.message.msgDate = "stale";
    Parse("+OK\r\nSubject: only\r\n\r\n.\r\n");
    EXPECT_EQ(fields().msgDate, "");
    EXPECT_EQ(fields().msgTo, "Unknown");
    EXPECT_EQ(fields().msgFrom, "Unknown");
    // Without a From: line there is no point to start behind, and a subject is found from the
    // beginning of the text.
    EXPECT_EQ(fields().msgSubject, " only");
    EXPECT_EQ(ui_.TimedTexts(),
              (std::vector<std::string>{"Error finding Date:", "Error finding To:", "Error finding From:"}));
    EXPECT_NE(Log().find("Error finding Date: +OK"), std::string::npos);
    EXPECT_NE(Log().find("Error finding From: +OK"), std::string::npos);
}

// The From: header is present but holds no at sign. The default is used as for a missing header,
// yet the notice is kept for headers that were not found.
TEST_F(HeaderParserTest, SenderWithoutAddressIsUnknownWithoutNotice) {
    Parse("+OK\r\nDate: d\r\nTo: t\r\nFrom: Ann Smith\r\nSubject: s\r\n\r\n.\r\n");
    EXPECT_EQ(fields().msgFrom, "Unknown");
    EXPECT_TRUE(ui_.TimedTexts().empty());
}

// A value reaches up to its line end. With none after the subject the field becomes empty, not
// "Subject Unknown", because the header itself was found.
TEST_F(HeaderParserTest, ValueWithoutLineEndIsEmptyAndNothingIsLoggedWhenLoggingIsOff) {
    context_.settings.logging = 0;
    Parse("+OK\r\nFrom: a@b\r\nTo: t\r\nDate: d\r\nSubject: no line end");
    EXPECT_EQ(fields().msgSubject, "");
    // With nothing logged, Log() still gives a line break here, so a comparison with an empty
    // string would fail.
    EXPECT_EQ(Log(), "\r\n");
}

}  // namespace
}  // namespace lorrow
