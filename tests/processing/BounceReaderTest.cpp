// Returned mail: recognition and reading, over a table of our own sample
// notices (each form the reader supports, and the ones it must not count).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "processing/BounceReader.h"

namespace lorrow {
namespace {

// A delivery-status report from the mail system of example.net, with one
// per-recipient block per entry of `blocks`.
std::string Report(const std::vector<std::string>& blocks,
                   const std::string& returned = "text/rfc822-headers") {
    // The header carries the same Auto-Submitted line as the vacation reply in the table below,
    // yet each report is expected to be returned mail. These cases therefore also check that the
    // line alone does not turn a report into an auto-reply.
    std::string text =
        "Return-Path: <>\r\nFrom: MAILER-DAEMON@mx.example.net\r\nTo: list@example.org\r\n"
        "Subject: Undelivered Mail Returned to Sender\r\nAuto-Submitted: auto-replied\r\nMIME-Version: "
        "1.0\r\n"
        "Content-Type: multipart/report; report-type=delivery-status;\r\n\tboundary=\"BB\"\r\n\r\n"
        "--BB\r\nContent-Type: text/plain\r\n\r\nThis is the mail system at mx.example.net.\r\n\r\n"
        "--BB\r\nContent-Type: message/delivery-status\r\n\r\nReporting-MTA: dns; mx.example.net\r\n"
        "Arrival-Date: Tue, 1 Dec 2026 10:00:00 +0000\r\n";
    // The text so far ends with a line break, so the one put before each block makes an empty
    // line. That empty line separates the fields about the whole message from the first recipient,
    // and each recipient from the next; without it the fields of two recipients would run
    // together.
    for (const std::string& block : blocks) {
        text += "\r\n" + block;
    }
    text += "\r\n--BB\r\nContent-Type: " + returned + "\r\n\r\n";
    // A message/rfc822 part holds a whole message, so it needs the empty line and a body, while
    // text/rfc822-headers stops after the header lines. Both quote the same Message-ID, so the
    // expected id does not depend on the form returned.
    if (returned == "message/rfc822") {
        text +=
            "From: list@example.org\r\nMessage-ID: <post-7@example.org>\r\nSubject: Hello\r\n\r\nBody\r\n";
    } else {
        text += "From: list@example.org\r\nMessage-ID: <post-7@example.org>\r\nSubject: Hello\r\n";
    }
    text += "\r\n--BB--\r\n";
    return text;
}

// The address appears in both recipient fields, with and without a space after the semicolon, and
// must still be listed once. The diagnostic text says 550 whatever the status: a block with
// "failed" and 4.2.2 is expected to list nobody, so a reader that went by the 550 would fail that
// case.
std::string Block(const std::string& address, const std::string& action, const std::string& status) {
    return "Final-Recipient: rfc822; " + address + "\r\nOriginal-Recipient: rfc822;" + address +
           "\r\nAction: " + action + "\r\nStatus: " + status + "\r\nDiagnostic-Code: smtp; 550 no\r\n";
}

// There is no report type here, so recognition has to come from the other header lines. An empty
// return path is not enough: the last case of the table has one too, but with a person's address
// in From, and is expected not to be returned mail. Lines in `extra` must bring their own line
// breaks, since the empty line that ends the header follows directly.
std::string Plain(const std::string& from, const std::string& body, const std::string& extra = "") {
    return "Return-Path: <>\r\nFrom: " + from + "\r\nTo: list@example.org\r\nSubject: failure notice\r\n" +
           extra + "\r\n" + body;
}

// `returned` and `failed` are independent: a delay notice is returned mail that names no failed
// recipient, so it has true beside an empty list.
struct Case {
    const char* name;
    std::string message;
    bool returned;  // recognised by its header
    // Names the structure or wording that was matched. A report without a recipient block gives
    // "malformed", and mail that fits nothing gives "unknown".
    std::string form;
    std::vector<std::string> failed;  // "address status" each
    // The id of the post that came back, empty when the notice quotes none.
    std::string messageId;
};

TEST(BounceReaderTest, SampleNotices) {
    // In a report, an address is listed only when its action is "failed" and its status starts
    // with 5: of the four blocks in the second case, a and b are listed, while c (delayed, 4.4.1)
    // and d (delivered, 2.0.0) are not. In plain notices the status comes from the text about the
    // address, so "550 5.2.1 account disabled" gives 5.2.1. Where the text has no such code the
    // status is 5.0.0, and a temporary one such as 451 4.3.0 lists nobody.
    const Case cases[] = {
        {"report, one recipient",
         Report({Block("gone@example.net", "failed", "5.1.1")}),
         true,
         "delivery-status",
         {"gone@example.net 5.1.1"},
         "<post-7@example.org>"},
        {"report, several, each by its own status",
         Report({Block("a@example.net", "failed", "5.1.1"), Block("b@example.net", "failed", "5.7.1"),
                 Block("c@example.net", "delayed", "4.4.1"), Block("d@example.net", "delivered", "2.0.0")},
                "message/rfc822"),
         true,
         "delivery-status",
         {"a@example.net 5.1.1", "b@example.net 5.7.1"},
         "<post-7@example.org>"},
        {"report, delayed",
         Report({Block("slow@example.net", "delayed", "4.4.7")}),
         true,
         "delivery-status",
         {},
         "<post-7@example.org>"},
        {"report, relayed",
         Report({Block("on@example.net", "relayed", "2.0.0")}),
         true,
         "delivery-status",
         {},
         "<post-7@example.org>"},
        {"report, failed with a 4.x.x status",
         Report({Block("full@example.net", "failed", "4.2.2")}),
         true,
         "delivery-status",
         {},
         "<post-7@example.org>"},
        {"report, quota of the sender",
         Report({Block("q@example.net", "failed", "5.4.5")}),
         true,
         "delivery-status",
         {"q@example.net 5.4.5"},
         "<post-7@example.org>"},
        {"report without recipient blocks",
         Report({"Garbage-Here\r\n"}),
         true,
         "malformed",
         {},
         "<post-7@example.org>"},
        {"vacation reply",
         "From: member@example.net\r\nTo: list@example.org\r\nSubject: Out of office\r\n"
         "Auto-Submitted: auto-replied\r\n\r\nI am away until Monday; the following address(es) failed\r\n"
         "boss@example.net\r\n",
         false,
         "auto-reply",
         {},
         ""},
        {"plain: permanent fatal errors",
         Plain(
             "MAILER-DAEMON@relay.example.net",
             "The original message was received at Tue, 1 Dec 2026.\r\n\r\n"
             "   ----- The following addresses had permanent fatal errors -----\r\n<lost@example.net>\r\n"
             "    (reason: 550 5.1.1 User unknown)\r\n\r\n   ----- Transcript of session follows -----\r\n"),
         true,
         "permanent-errors",
         {"lost@example.net 5.1.1"},
         ""},
        {"plain: address(es) failed, with the returned header",
         Plain(
             "Mail Delivery System <Mailer-Daemon@gw.example.net>",
             "This message was created automatically.\r\nA message that you sent could not be delivered.\r\n"
             "The following address(es) failed:\r\n\r\n  old.name@example.net\r\n    mailbox is "
             "unknown\r\n\r\n"
             "------ This is a copy of the message's headers. ------\r\n\r\nMessage-ID: "
             "<p-9@example.org>\r\n"),
         true,
         "failed-addresses",
         {"old.name@example.net 5.0.0"},
         "<p-9@example.org>"},
        {"plain: could not be delivered to the following",
         Plain("postmaster@example.net",
               "Your message could not be delivered to the following recipients:\r\n"
               "\"Ann\" <ann@example.net>: 550 5.2.1 account disabled\r\n"),
         true,
         "not-delivered",
         {"ann@example.net 5.2.1"},
         ""},
        {"plain: not able to deliver, two addresses",
         Plain("MAILER-DAEMON@mail.example.net",
               "I'm sorry, I was not able to deliver your message to the following addresses.\r\n\r\n"
               "<x1@example.net>:\r\nNo such user.\r\n\r\n<x2@example.net>:\r\nNo such user.\r\n"),
         true,
         "unable-to-deliver",
         {"x1@example.net 5.0.0", "x2@example.net 5.0.0"},
         ""},
        {"plain: cannot be reached",
         Plain(
             "postmaster@office.example.net",
             "Your message did not reach some or all of its recipients.\r\n"
             "The following recipient(s) cannot be reached:\r\n\r\n      'team@example.net' on 01/12/2026\r\n"
             "            550 5.1.10 recipient not found\r\n"),
         true,
         "cannot-be-reached",
         {"team@example.net 5.1.10"},
         ""},
        {"plain: a delay warning",
         Plain("MAILER-DAEMON@relay.example.net",
               "Your message has not yet been delivered to slow@example.net.\r\nThe system will continue to "
               "try.\r\n"),
         true,
         "delayed",
         {},
         ""},
        {"plain: a temporary code",
         Plain("MAILER-DAEMON@relay.example.net",
               "The following address(es) failed:\r\n  tmp@example.net\r\n    451 4.3.0 try later\r\n"),
         true,
         "failed-addresses",
         {},
         ""},
        {"a post with an empty return path from a person",
         Plain("someone@example.net", "Hello\r\n"),
         false,
         "unknown",
         {},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole message is passed, body included. The vacation reply has "the following
        // address(es) failed" in its body and must still give false, so wording below the header
        // must not decide.
        EXPECT_EQ(IsReturnedMailHeader(c.message), c.returned);
        CBounceNotice notice = ReadBounceNotice(c.message, c.message);
        EXPECT_EQ(notice.form, c.form);
        // Joined as "address status" so that one comparison checks the addresses, their statuses,
        // their order and their number.
        std::vector<std::string> failed;
        for (const CBounceRecipient& r : notice.failed) {
            failed.push_back(r.address + " " + r.status);
        }
        EXPECT_EQ(failed, c.failed);
        // The id has to be found below the notice's own header, which has no Message-ID: in the
        // returned part of a report, or in the copied headers at the end of a plain notice.
        EXPECT_EQ(notice.postMessageId, c.messageId);
    }
}

// The cause decides whether a failure may count against a member; in the scorer tests a 5.7.1 or
// 5.4.5 leaves the score at 0.
TEST(BounceReaderTest, CauseOfStatus) {
    EXPECT_EQ(CauseOfStatus("5.1.1"), BounceCause::Member);
    EXPECT_EQ(CauseOfStatus("5.7.1"), BounceCause::ListProblem);
    EXPECT_EQ(CauseOfStatus("5.7.26"), BounceCause::ListProblem);
    EXPECT_EQ(CauseOfStatus("5.4.5"), BounceCause::ListProblem);
    // "5.4.50" begins with the text "5.4.5" but has another cause, so the last number must be
    // compared whole and not as a prefix.
    EXPECT_EQ(CauseOfStatus("5.4.50"), BounceCause::Member);
}

}  // namespace
}  // namespace lorrow
