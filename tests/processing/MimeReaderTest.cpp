/*
 * Checks the reading side of MIME: which posts can do without MIME, what text and attachments
 * ReadText takes from an entity, and whether a wrapped temporary post can be read again. The last
 * test joins the parts: a filed post is split into author block and entity, written as a multipart
 * file, and passed back through ReadText. Decoded text is expected in UTF-8 whatever the source
 * charset.
 */
#include "processing/MimeReader.h"

#include <gtest/gtest.h>

#include "processing/PostEntity.h"

namespace lorrow {
namespace {

TEST(MimeReaderTest, OnlyPlainUsAsciiTextNeedsNoMime) {
    struct Case {
        const char* type;
        const char* encoding;
        bool plain;
        bool bodyIsAscii = false;
    };
    // Both the type and the transfer encoding must allow plain filing. A UTF-8 label passes when
    // the body is known to be ASCII, but quoted-printable fails even then, because its text would
    // still need decoding. Empty fields count as plain text, and bodyIsAscii stays false where a
    // row leaves it out.
    const Case cases[] = {
        {"", "", true},
        {"text/plain; charset=UTF-8; format=flowed", "7bit", true, true},
        {"text/plain; charset=utf-8", "quoted-printable", false, true},
        {"text/plain", "", true},
        {"Text/Plain; charset=\"US-ASCII\"; format=flowed", "7bit", true},
        {"text/plain; charset=us-ascii", "8bit", true},
        {"text/plain; charset=utf-8", "8bit", false},
        {"text/plain; charset=us-ascii", "quoted-printable", false},
        {"", "base64", false},
        {"text/html", "", false},
        {"multipart/alternative; boundary=x", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CMimeReader::IsPlainAsciiText(c.type, c.encoding, c.bodyIsAscii), c.plain)
            << c.type << " / " << c.encoding;
    }
}

TEST(MimeReaderTest, TextIsDecodedAndAttachmentsListed) {
    struct Case {
        const char* name;
        const char* entity;
        const char* text;
        bool fromHtml;
        // The size is that of the decoded content: twelve base64 characters without padding give 9
        // bytes for plan.pdf, and "=00=01=02" gives 3.
        std::vector<std::string> attachments;  // "name|type|size"
    };
    // Of two alternatives the plain one is read and the HTML one is not listed. Several text parts
    // are joined with a line end, inline parts with a file name among them, while a text part
    // marked as attachment is only listed. The enclosed message counts 39 bytes: 11 for From, 16
    // for Subject, 2 for the empty line and 10 for the body, as the line end before a boundary
    // belongs to the boundary.
    const Case cases[] = {
        {"alternative and an attachment",
         "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n--m\r\n"
         "Content-Type: multipart/alternative; boundary=\"a\"\r\n\r\n--a\r\n"
         "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
         "Caf=C3=A9 at nine.\r\n--a\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>Caf&eacute;</p>\r\n"
         "--a--\r\n--m\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; "
         "filename=\"plan.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n--m--\r\n",
         "Caf\xC3\xA9 at nine.",
         false,
         {"plan.pdf|application/pdf|9"}},
        {"latin-1 text becomes UTF-8",
         "Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: "
         "base64\r\n\r\nQ2Fm6Q==\r\n",
         "Caf\xC3\xA9",
         false,
         {}},
        {"text marked inline with a file name, text without a subtype, an enclosed message",
         "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n--m\r\n"
         "Content-Type: text/plain; name=msg.txt\r\nContent-Disposition: inline; filename=msg.txt\r\n\r\n"
         "Named.\r\n--m\r\nContent-Type: text\r\n\r\nUntyped caf\xE9.\r\n--m\r\n"
         "Content-Type: TEXT ; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
         "Caf=C3=A9.\r\n--m\r\nContent-Type: message/rfc822\r\n\r\nFrom: a@b\r\nSubject: inner\r\n\r\n"
         "Inner body\r\n--m\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; "
         "filename=log.txt\r\nContent-Transfer-Encoding: base64\r\n\r\naGVsbG8K\r\n--m\r\n"
         "Content-Type: application/octet-stream; name=a.bin\r\nContent-Transfer-Encoding: "
         "quoted-printable\r\n"
         "\r\n=00=01=02\r\n--m--\r\n",
         "Named.\r\nUntyped caf\xC3\xA9.\r\nCaf\xC3\xA9.",
         false,
         {"|message/rfc822|39", "log.txt|text/plain|6", "a.bin|application/octet-stream|3"}},
        {"HTML only",
         "Content-Type: text/html; charset=us-ascii\r\n\r\n<html><head><style>p{}</style></head><body>"
         "<p>Fish &amp; chips</p><p>at   <b>six</b></p></body></html>\r\n",
         "Fish & chips\r\nat six\r\n",
         true,
         {}},
    };
    for (const Case& c : cases) {
        CMimeText read;
        ASSERT_TRUE(CMimeReader::ReadText(c.entity, read)) << c.name;
        EXPECT_EQ(read.text, c.text) << c.name;
        EXPECT_EQ(read.fromHtml, c.fromHtml) << c.name;
        std::vector<std::string> attachments;
        for (const CMimeAttachment& a : read.attachments) {
            // Joined into one string so that a mismatch prints name, type and size together; a
            // part without a name starts with the bar.
            attachments.push_back(a.name + "|" + a.type + "|" + std::to_string(a.size));
        }
        EXPECT_EQ(attachments, c.attachments) << c.name;
    }
}

TEST(MimeReaderTest, TheTemporaryPostWrapsTheEntityBehindTheAuthorBlock) {
    const std::string filed =
        "Date:  d\r\nTo:  t\r\nFrom: ann@example.org\r\nSubject:  Hello\r\n"
        "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n\r\ncaf=C3=A9\r\n";
    CFiledMimePost parts;
    ASSERT_TRUE(SplitFiledMimePost(filed, parts));
    EXPECT_FALSE(SplitFiledMimePost("Date:  d\r\nTo:  t\r\nFrom: a\r\nSubject:  x\r\n\r\n\r\nHi\r\n", parts));
    // Split again because the refused call above was given the same parts, and what follows must
    // work on the MIME post.
    ASSERT_TRUE(SplitFiledMimePost(filed, parts));
    std::string file = MimeTempPostFile(parts);
    // A length above zero marks a file with the multipart wrapping; the plain banner file at the
    // end of this test gives 0.
    size_t headerLength = TempPostHeaderLength(file);
    ASSERT_GT(headerLength, 0u);
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(file.rfind("MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=", 0), 0u);
    // Read back as one entity: the author block first, then the post's text
    // with its own last line end.
    CMimeText read;
    ASSERT_TRUE(CMimeReader::ReadText(file, read));
    // The banner and author block come back as the first text part. The post keeps its closing
    // line end here because the wrapper adds another one before the boundary.
    EXPECT_EQ(read.text,
              "*************************************************\nDate:  d\r\nTo:  t\r\n"
              "From: ann@example.org\r\nSubject:  Hello\r\n\r\ncaf\xC3\xA9\r\n");
    EXPECT_EQ(TempPostHeaderLength("*****\nDate: x\r\n\r\n"), 0u);
}

}  // namespace
}  // namespace lorrow
