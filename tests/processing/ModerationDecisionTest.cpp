// A moderator's reply read for its token, decision and note, in the forms
// mail programs give it; and the held-post record written and read back.
#include <gtest/gtest.h>

#include "processing/HeldRecord.h"
#include "processing/ModerationDecision.h"

namespace lorrow::test {
namespace {

// A token is 32 hexadecimal digits; the row that appends one more digit makes 33 and must yield no
// token.
constexpr const char* kToken = "0123456789ABCDEF0123456789ABCDEF";

// The first body line that is neither blank nor quoted is looked at first. If it holds no decision
// word, the subject counts, but only with the word before MODERATE or right behind the token, so a
// post's own subject cannot decide. A token typed in lower case comes back in upper case.
TEST(ModerationDecisionTest, SubjectAndBodyForms) {
    const std::string token = kToken;
    const std::string lower = "0123456789abcdef0123456789abcdef";
    // Token and decision are read separately: the last two rows give Approve with an empty token,
    // so a caller must check both. Only rejections carry a note here; "Thanks" beside an approval
    // leaves it empty.
    struct Case {
        const char* name;
        std::string subject;
        std::string body;
        std::string token;
        HeldDecision decision;
        std::string note;
    } cases[] = {
        {"approve on the first line", "Re: MODERATE " + token + " Hello", "APPROVE\r\n", token,
         HeldDecision::Approve, ""},
        {"any Re: prefixes and case", "RE: Re: Aw: moderate " + lower + " Hello", "approve.\r\n", token,
         HeldDecision::Approve, ""},
        {"blank and quoted lines first", "Re: MODERATE " + token + " Hello",
         "\r\n  \r\n> earlier text\r\nApprove\r\n", token, HeldDecision::Approve, ""},
        {"word before MODERATE in the subject", "APPROVE Re: MODERATE " + token + " Hello", "Thanks\r\n",
         token, HeldDecision::Approve, ""},
        {"word right after the token", "Re: MODERATE " + token + " reject Hello", "", token,
         HeldDecision::Reject, ""},
        {"the post's own subject says approve: no decision", "Re: MODERATE " + token + " Hello, approve me",
         "What is this?\r\n", token, HeldDecision::None, ""},
        {"bare reply", "Re: MODERATE " + token + " Hello", "\r\n> quoted only\r\n", token, HeldDecision::None,
         ""},
        {"the body counts over the subject", "APPROVE Re: MODERATE " + token + " Hello", "REJECT\r\n", token,
         HeldDecision::Reject, ""},
        {"reject with a note on its line", "Re: MODERATE " + token + " Hello", "REJECT Off topic.\r\n", token,
         HeldDecision::Reject, "Off topic.\r\n"},
        {"reject with a note below, quote and signature left out", "Re: MODERATE " + token + " Hello",
         "Reject:\r\n\r\nNot for this list.\r\nTry the other one.\r\n\r\nOn Thu, Ann wrote:\r\n> Hello "
         "all\r\n> more\r\n-- \r\nModerator\r\n",
         token, HeldDecision::Reject, "Not for this list.\r\nTry the other one.\r\n"},
        {"LF lines from a decoded part", "Re: MODERATE " + token + " Hello", "reject\nspam\n", token,
         HeldDecision::Reject, "spam\r\n"},
        {"reject in the subject, note in the body", "REJECT Re: MODERATE " + token + " Hello",
         "Please shorten it.\r\n> Hello\r\n", token, HeldDecision::Reject, "Please shorten it.\r\n"},
        {"a word that only starts like one", "Re: MODERATE " + token + " Hello", "APPROVED?\r\n", token,
         HeldDecision::None, ""},
        {"no MODERATE before the token", "Re: CONFIRM " + token, "APPROVE\r\n", "", HeldDecision::Approve,
         ""},
        {"a token of the wrong length", "Re: MODERATE " + token + "0 Hello", "APPROVE\r\n", "",
         HeldDecision::Approve, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For "REJECT Off topic." the rest of the line is the note. When the subject decides, the
        // note starts with the first body line instead. Quoted lines, the "On Thu, Ann wrote:"
        // line above them and the signature are dropped, and each note line ends in CRLF even when
        // the body used LF.
        CModerationReply reply = ReadModerationReply(c.subject, c.body);
        EXPECT_EQ(reply.token, c.token);
        EXPECT_EQ(reply.decision, c.decision);
        EXPECT_EQ(reply.note, c.note);
    }
}

// Encodes two entries, reads them back and then feeds in damaged text. The first entry fills the
// decision fields, the second differs in its key and is marked used.
TEST(ModerationDecisionTest, HeldRecordReadsBackAndRefusesDamage) {
    CHeldRecord record;
    CHeldEntry entry;
    entry.token = kToken;
    // Without an identifier the key is built from the other values; the second entry has one, and
    // its key becomes "U:id-7".
    entry.key = PostKey("", "<a@b>", 1234, "From: x\r\nSubject: y");
    entry.held = 1000;
    entry.mailed = 1001;
    entry.decision = HeldDecision::Reject;
    entry.decided = 1002;
    entry.instructed = true;
    entry.from = "Ann <ann@example.org>";
    // The tab and percent sign, like the line ends in the note, could be mistaken for the record's
    // own marks and must come back unchanged.
    entry.subject = "Tabs\tand 100% odd";
    entry.date = "Thu, 31 Dec 2026 09:00:00 +0000";
    entry.size = 1234;
    entry.decidedBy = "mod@example.org";
    entry.note = "Line one.\r\nLine two.\r\n";
    record.entries.push_back(entry);
    // Makes a second, different token that still has 32 hexadecimal digits, so both entries are
    // valid.
    entry.token[0] = 'F';
    entry.key = PostKey("id-7", "", -1, "");
    entry.used = 2000;
    record.entries.push_back(entry);

    CHeldRecord read;
    std::string error;
    ASSERT_TRUE(CHeldRecord::Decode(CHeldRecord::Encode(record), read, error)) << error;
    EXPECT_EQ(read, record);
    EXPECT_EQ(read.entries[1].key, "U:id-7");
    EXPECT_EQ(read.FindKey("U:id-7"), nullptr) << "a used entry is not open";

    const std::string text = CHeldRecord::Encode(record);
    // A different first line, a text short of its last two characters, and a bad entry behind good
    // ones. The last shows that one bad line refuses the whole record, not just itself.
    for (const std::string& damaged :
         {std::string("LRWHeld 2\r\n"), text.substr(0, text.size() - 2), text + "H\tnot a token\r\n"}) {
        // Starts out filled, so a Decode that cleared or partly overwrote its target before
        // failing would be noticed.
        CHeldRecord kept = record;
        EXPECT_FALSE(CHeldRecord::Decode(damaged, kept, error)) << damaged;
        EXPECT_EQ(kept, record) << "left as it was";
    }
}

}  // namespace
}  // namespace lorrow::test
