/*
 * Checks how filed records are turned into the text that digest readers see. Plain records pass
 * through unchanged, while MIME records lose their MIME headers, show their decoded text parts and
 * name other parts in a line with type and size. The expected results are compared byte for byte,
 * so blank lines count.
 */
#include "digest/DigestText.h"

#include <gtest/gtest.h>

namespace lorrow {
namespace {

TEST(DigestTextTest, MimePostsShowTheirTextAndPlainPostsStayAsTheyAre) {
    const std::string plain =
        "\r\n<LRW>\r\nDate:  d\r\nTo:  t\r\nFrom: a@b\r\nSubject:  Plain\r\n\r\n\r\n..dot\r\n";
    const std::string mime =
        "\r\n<LRW>\r\nDate:  d\r\nTo:  t\r\nFrom: c@d\r\nSubject:  =?utf-8?q?Caf=C3=A9?=\r\n"
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"m\"\r\n\r\n--m\r\n"
        "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
        "Caf=C3=A9\r\n..and a dot line\r\n--m\r\nContent-Type: image/png; name=\"dot.png\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\niVBORw0KGgo=\r\n--m--\r\n";
    // The encoded subject stays as filed, and only the body is decoded. Twelve base64 characters
    // with one pad give 12 / 4 * 3 - 1 = 8 bytes.
    const std::string shown =
        "\r\n<LRW>\r\nDate:  d\r\nTo:  t\r\nFrom: c@d\r\nSubject:  =?utf-8?q?Caf=C3=A9?=\r\n\r\n\r\n"
        "Caf\xC3\xA9\r\n..and a dot line\r\n[Attachment: dot.png, image/png, 8 bytes]\r\n";
    // With the MIME record between two plain ones, a conversion that ran past its own record would
    // damage a neighbour.
    EXPECT_EQ(DigestText(plain + mime + plain), plain + shown + plain);
    EXPECT_EQ(DigestText(""), "");
    EXPECT_TRUE(HasEightBitBytes(shown));
    EXPECT_FALSE(HasEightBitBytes(plain));
}

TEST(DigestTextTest, NamedTextUntypedTextAndEnclosedMessagesAreShownAsReadersSeeThem) {
    const std::string block = "\r\n<LRW>\r\nDate:  d\r\nTo:  t\r\nFrom: c@d\r\nSubject:  Parts\r\n";
    const std::string record =
        block +
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"m\"\r\n\r\n--m\r\n"
        "Content-Type: text/plain; name=msg.txt\r\nContent-Disposition: inline; filename=msg.txt\r\n\r\n"
        "Named text.\r\n--m\r\nContent-Type: text\r\n\r\nUntyped text.\r\n--m\r\n"
        "Content-Type: message/rfc822\r\n\r\nFrom: a@b\r\nSubject: inner\r\n\r\nInner body\r\n--m\r\n"
        "Content-Type: image/png\r\nContent-Disposition: attachment; filename=dot.png\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\niVBORw0KGgo=\r\n--m--\r\n";
    // The enclosed message counts 11 + 16 + 2 bytes of headers and blank line plus 10 of body,
    // which makes 39; the line break before the boundary belongs to the boundary.
    EXPECT_EQ(DigestText(record), block +
                                      "\r\n\r\nNamed text.\r\nUntyped text.\r\n"
                                      "[Attachment: (no name), message/rfc822, 39 bytes]\r\n"
                                      "[Attachment: dot.png, image/png, 8 bytes]\r\n");
}

}  // namespace
}  // namespace lorrow
