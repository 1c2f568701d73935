/*
 * Checks the header fields Compose gives outgoing mail and the mailbox text made by MailboxText.
 * The result depends on the kind of mail, the list settings in the shared context_ and the body
 * file, which is read for 8-bit text and for a post's own date. Tests therefore write the file and
 * change the settings before each call.
 */
#include "processing/OutgoingHeaders.h"

#include <gtest/gtest.h>

#include "processing/OutgoingQueue.h"
#include "processing/TemporaryFiles.h"
#include "tests/processing/ProcessingFixture.h"

namespace lorrow {
namespace {

using test::ProcessingTest;
using test::WriteFile;

TEST(OutgoingHeadersTest, ListNamesAreQuotedOrEncodedWhereRfc5322NeedsIt) {
    struct Case {
        const char* name;
        const char* address;
        const char* text;
    };
    // A comma forces quotes, and quotes inside the name get a backslash. Only the word with 8-bit
    // text is encoded: the five bytes of "Café" become Q2Fmw6k= while "Club" stays readable. With
    // no name the address stands alone in angle brackets, and with no address the name stands
    // alone.
    const Case cases[] = {
        {"Test List", "list@example.test", "Test List <list@example.test>"},
        {"Smith, Friends", "list@example.test", "\"Smith, Friends\" <list@example.test>"},
        {"The \"Best\" List", "l@x.test", "\"The \\\"Best\\\" List\" <l@x.test>"},
        {"Caf\xC3\xA9 Club", "l@x.test", "=?UTF-8?b?Q2Fmw6k=?= Club <l@x.test>"},
        {"", "l@x.test", "<l@x.test>"},
        {"Lorrow", "", "Lorrow"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(COutgoingHeaders::MailboxText(c.name, c.address), c.text) << c.name;
    }
}

class ComposeTest : public ProcessingTest {
protected:
    ComposeTest() {
        context_.settings.emailAddress = "list@example.test";
        context_.settings.listName = "Test List";
        WriteFile("Body.txt", "Hello.\r\n");
    }
    // Returns the extra fields behind the Message-ID, so index 0 in the tests is X-Loop. The at(0)
    // check throws on an empty list before begin() + 1 is formed.
    std::vector<std::string> Extra(int kind) {
        COutgoingMail mail;
        EXPECT_TRUE(
            COutgoingHeaders(context_).Compose(kind, "ann@example.test", "Body.txt", "s", "", "<f>", mail));
        EXPECT_EQ(mail.headers.extra.at(0).rfind("Message-ID: <lorrow.", 0), 0u);
        // The Message-ID is checked on received mail; the rest here.
        return std::vector<std::string>(mail.headers.extra.begin() + 1, mail.headers.extra.end());
    }
};

TEST_F(ComposeTest, ListHeadersAreAddedToPostsAndDigestsWhenAsked) {
    EXPECT_EQ(Extra(kListPost), std::vector<std::string>{"X-Loop: list@example.test"});
    context_.settings.listHeaders = 1;
    // The prefix must show up in the commands inside the mailto links, as in LIST-HELP. The
    // List-Id is the address with its @ turned into a dot.
    context_.settings.useCommandPrefix = 1;
    context_.settings.commandPrefix = "LIST-";
    EXPECT_EQ(Extra(kListPost), (std::vector<std::string>{
                                    "X-Loop: list@example.test", "List-Id: Test List <list.example.test>",
                                    "List-Post: <mailto:list@example.test>",
                                    "List-Help: <mailto:list@example.test?subject=LIST-HELP>",
                                    "List-Unsubscribe: <mailto:list@example.test?subject=LIST-UNSUBSCRIBE>",
                                    "Precedence: list"}));
    // Index 1 is List-Id and index 4 List-Unsubscribe, counted without the Message-ID. A digest
    // has its own name but shares the list's identifier, and its command needs DIGEST, with the
    // blank written as %20.
    EXPECT_EQ(Extra(kDigest)[1], "List-Id: QKDigest <list.example.test>");
    EXPECT_EQ(Extra(kDigest)[4],
              "List-Unsubscribe: <mailto:list@example.test?subject=LIST-UNSUBSCRIBE%20DIGEST>");
    // Replies are no list traffic; they say they are automatic.
    EXPECT_EQ(Extra(kReply),
              (std::vector<std::string>{"X-Loop: list@example.test", "Auto-Submitted: auto-replied"}));
    // An 8-bit reply text is declared UTF-8.
    WriteFile("Body.txt",
              "Gr\xC3\xBC\xC3\x9F"
              "e\r\n");
    // List headers are still switched on here, yet a reply gets none. The MIME fields come from
    // the body file alone, as the ASCII text before gave the same reply without them.
    EXPECT_EQ(Extra(kReply),
              (std::vector<std::string>{"X-Loop: list@example.test", "Auto-Submitted: auto-replied",
                                        "MIME-Version: 1.0", "Content-Type: text/plain; charset=utf-8",
                                        "Content-Transfer-Encoding: 8bit"}));
}

TEST_F(ComposeTest, APostKeepsItsAuthorsDateAndAPostWithoutOneIsDatedWhenSent) {
    // Set to a date that neither row expects, so a Compose that took the context's date instead of
    // the file's would fail both.
    context_.message.msgDate = " Fri, 3 Jan 1997 10:00:00 +0000";  // another message's
    struct Case {
        const char* name;
        const char* block;
        const char* date;
    };
    const Case cases[] = {
        {"the author's date", "Date:  Mon, 6 Jan 1997 08:00:00 +0100\r\nTo: x\r\n",
         " Mon, 6 Jan 1997 08:00:00 +0100"},
        {"no date of its own", "Date: \r\nTo: x\r\n", "Tue, 07 Jan 1997 09:05:03 +0000"},
    };
    for (const Case& c : cases) {
        // The date must be found behind the banner, in the block the post was filed with.
        WriteFile("LRWTemp1.txt", std::string(kTempPostBanner) + c.block + "\r\n\r\nHi\r\n");
        COutgoingMail mail;
        ASSERT_TRUE(COutgoingHeaders(context_).Compose(kListPost, "", "LRWTemp1.txt", "s", "", "<f>", mail));
        // An author's date keeps the second blank after the colon, while a date made at sending
        // has none. That made date is a constant, so the test relies on the fixture's fixed time.
        EXPECT_EQ(mail.headers.date, c.date) << c.name;
    }
}

}  // namespace
}  // namespace lorrow
