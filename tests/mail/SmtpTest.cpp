// One SMTP transaction: envelope, header block, body, end; the Date line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "platform/Clock.h"
#include "tests/mail/MailFixture.h"

namespace lorrow::test {
namespace {

// Tests queue the peer's script first and then call Go(), which starts the peer and connects.
// After that they call the steps of the transaction one by one.
class Smtp : public CMailFixture {
protected:
    void Go() {
        peer.Start();
        ASSERT_TRUE(Connect(kSmtpPort));
        // Texts shown while connecting are dropped, so TimedTexts() holds only what the steps
        // under test caused.
        ui.events.clear();
    }
    // The scripted server up to the HELO reply.
    CScriptedPeer& Greet() {
        return peer.Send("220 sink\r\n").Expect("HELO 127.0.0.1\r\n").Send("250 sink\r\n");
    }
    // The script runs in the order it is queued, so this belongs after the MAIL and RCPT steps.
    // ReadUntil takes in headers and body without comparing them; tests check those bytes through
    // Received().
    CScriptedPeer& Data() {
        return peer.Expect("DATA\r\n").Send("354 go\r\n").ReadUntil("\r\n.\r\n").Send("250 queued\r\n");
    }
};

TEST_F(Smtp, TransactionBytesAndLogLines) {
    WriteFile("post.txt", "Hello\r\n..stored dot line\r\n");
    context.settings.insertBlankLine = 1;
    context.message.msgDate = " Sat, 4 Jan 1997 23:14:00 -0700";
    context.message.msgTo = "members@lorrow.test";
    context.message.msgSubject = "[list] hi";
    Greet().Expect("MAIL FROM: <list@lorrow.test>\r\n").Send("250 ok\r\n");
    peer.Expect("RCPT TO:<a@x.test>\r\n").Send("250 ok\r\n");
    Data();
    Go();
    ASSERT_TRUE(smtp.MailFrom());
    ASSERT_EQ(smtp.RcptTo("a@x.test", "", "Sending: "), RecipientResult::Accepted);
    ASSERT_TRUE(smtp.SendData(Headers(), "A preamble", "post.txt"));
    // The full byte stream fixes several details. The leading space of msgDate survives, giving
    // two spaces after "Date:". The blank line from insertBlankLine comes before the preamble's
    // own two line ends. "..stored" is not given a third dot, and the end sequence brings its own
    // CRLF although the body already ends with one.
    EXPECT_EQ(Received(),
              "HELO 127.0.0.1\r\n"
              "MAIL FROM: <list@lorrow.test>\r\n"
              "RCPT TO:<a@x.test>\r\n"
              "DATA\r\n"
              "Date:  Sat, 4 Jan 1997 23:14:00 -0700\r\n"
              "From: <list@lorrow.test>\r\n"
              "Subject: [list] hi\r\n"
              "To: members@lorrow.test\r\n"
              "\r\n"
              "\r\n\r\nA preamble"
              "Hello\r\n..stored dot line\r\n"
              "\r\n.\r\n");
    EXPECT_TRUE(peer.Failures().empty());
    for (const char* line : {"Sending: MAIL FROM: <list@lorrow.test>\r\n", "Sending: RCPT TO:<a@x.test>\r\n",
                             "Sending: DATA\r\n", "Sending: Subject: [list] hi\r\n", "Sending: blank line",
                             "Sending: \r\n\r\nA preamble", "Sending: post.txt", "Send Loop for post.txt",
                             "Sending: Message termination '.'", "Reply: 250 queued\r\n"}) {
        EXPECT_TRUE(LogHas(line)) << line << "\n" << Log();
    }
}

TEST_F(Smtp, RefusedRecipientIsLoggedNotShownAndTheTransactionGoesOn) {
    WriteFile("empty.txt", "");
    Greet().Expect("MAIL FROM: <list@lorrow.test>\r\n").Send("250 ok\r\n");
    // The trailing "250" is a trap: the reply has to be judged by the code at its start, not by a
    // 250 found anywhere in the line.
    peer.Expect("RCPT TO:<gone@x.test>\r\n").Send("550 5.1.1 user unknown 250\r\n");
    peer.Expect("RCPT TO:<b@x.test>\r\n").Send("250 ok\r\n");
    Data();
    Go();
    ASSERT_TRUE(smtp.MailFrom());
    EXPECT_EQ(smtp.RcptTo("gone@x.test", "", "Sending: "), RecipientResult::Refused);
    // A refused recipient concerns only that address, so the connection stays open and the next
    // RCPT can still be accepted. The refusal goes to the log and not to the screen.
    EXPECT_TRUE(connection.IsOpen());
    EXPECT_TRUE(LogHas("Error on reply: 550 5.1.1 user unknown 250\r\n"));
    EXPECT_TRUE(ui.TimedTexts().empty());
    EXPECT_EQ(smtp.RcptTo("b@x.test", "", "Sending: "), RecipientResult::Accepted);
    // An empty body: the header block, then the end at once.
    ASSERT_TRUE(smtp.SendData(Headers(), "", "empty.txt"));
    std::string received = Received();
    // The empty "To: " value is followed directly by the end sequence, so an empty file adds no
    // bytes of its own.
    EXPECT_NE(received.find("To: \r\n\r\n.\r\n"), std::string::npos) << received;
}

TEST_F(Smtp, RecipientReplyThatIsNoRefusalFailsTheConversation) {
    Greet().Expect("RCPT TO:<a@x.test>\r\n").Send("hello there\r\n???\r\n");
    Go();
    EXPECT_EQ(smtp.RcptTo("a@x.test", "", "Sending: "), RecipientResult::Failed);
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_EQ(ui.TimedTexts(), std::vector<std::string>{"Error on reply: ???\r\n"});
}

TEST_F(Smtp, ResetAbandonsTheTransaction) {
    peer.AutoSmtp();
    Go();
    ASSERT_TRUE(smtp.MailFrom());
    ASSERT_TRUE(smtp.Reset());
    EXPECT_TRUE(LogHas("Sending: RSET\r\n"));
    EXPECT_EQ(connection.LastReply(), "250 2.0.0 Ok\r\n");
}

// CR, LF and NUL in a value each become one space, so "\r\n" leaves two: "hi\r\nBcc: ..." goes out
// as "Subject: hi  Bcc: ..." on a single line. Other characters, such as the ">" in the addresses,
// pass unchanged.
TEST_F(Smtp, ValuesCannotBreakACommandOrHeaderLine) {
    WriteFile("body.txt", "x\r\n");
    context.message.msgDate = "Mon\r\nX-Date: 1";
    context.message.msgSubject = "hi\r\nBcc: victim@x.test";
    // The length 5 is needed to get the zero byte and the "c" after it into the string.
    context.message.msgTo = std::string("a\nb\0c", 5);
    context.settings.emailAddress = "list@lorrow.test>\r\nRCPT TO:<extra@x.test";
    peer.AutoSmtp();
    Go();
    ASSERT_TRUE(smtp.MailFrom());
    ASSERT_EQ(smtp.RcptTo("a@x.test>\r\nDATA", "", "Sending: "), RecipientResult::Accepted);
    ASSERT_TRUE(smtp.SendData(Headers(), "", "body.txt"));
    std::string received = Received();
    for (const char* line :
         {"MAIL FROM: <list@lorrow.test>  RCPT TO:<extra@x.test>\r\n", "RCPT TO:<a@x.test>  DATA>\r\n",
          "Date: Mon  X-Date: 1\r\n", "Subject: hi  Bcc: victim@x.test\r\n", "To: a b c\r\n"}) {
        EXPECT_NE(received.find(line), std::string::npos) << line << "\n" << received;
    }
    ASSERT_EQ(peer.Transactions().size(), 1u);
    EXPECT_EQ(peer.Transactions()[0].recipients.size(), 1u);
}

TEST_F(Smtp, BodyIsCanonicalAcrossReadBoundaries) {
    // A CR ends the first 512-byte read and its LF starts the next; bare LFs
    // and a lone "." line elsewhere.
    std::string body = std::string(511, 'a') + "\r\n.\nb\n.\r\n..kept\r\nend";
    WriteFile("body.txt", body);
    peer.AutoSmtp().RejectBareLineEnds();
    Go();
    ASSERT_TRUE(smtp.MailFrom());
    ASSERT_EQ(smtp.RcptTo("a@x.test", "", "Sending: "), RecipientResult::Accepted);
    ASSERT_TRUE(smtp.SendData(Headers(), "", "body.txt"));
    ASSERT_EQ(peer.Transactions().size(), 1u);
    const std::string& data = peer.Transactions()[0].data;
    // "To: " is the last header and empty here, so the body starts right after these 6 characters.
    std::string sentBody = data.substr(data.find("To: \r\n") + 6);
    EXPECT_EQ(sentBody, std::string(511, 'a') + "\r\n..\r\nb\r\n..\r\n..kept\r\nend");
}

TEST_F(Smtp, FailuresOfTheBody) {
    peer.AutoSmtp();
    Go();
    ASSERT_TRUE(smtp.MailFrom());
    ASSERT_EQ(smtp.RcptTo("a@x.test", "", "Sending: "), RecipientResult::Accepted);
    // The file does not exist. The connection is closed without the end line, so the server has no
    // complete message to accept.
    EXPECT_FALSE(smtp.SendData(Headers(), "", "missing.txt"));
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_EQ(ui.TimedTexts(), std::vector<std::string>{"Unable to open file:\nmissing.txt"});
    EXPECT_EQ(peer.Transactions().size(), 0u);
}

TEST_F(Smtp, PeerThatDropsDuringTheBodyGetsTheSendErrorText) {
    // 8 MiB is meant to be more than the socket buffers take in, so the client is still sending
    // when the peer drops the connection.
    WriteFile("big.txt", std::string(8 << 20, 'x'));
    Greet().Expect("DATA\r\n").Send("354 go\r\n").ExpectAny().Close(true);
    Go();
    EXPECT_FALSE(smtp.SendData(Headers(), "", "big.txt"));
    ASSERT_EQ(ui.TimedTexts().size(), 1u);
    std::string text = ui.TimedTexts()[0];
    // rfind with position 0 tests for a prefix. The system's error text in the middle is left out
    // of the comparison, since it depends on how the drop is noticed.
    EXPECT_EQ(text.rfind("Error \n'", 0), 0u) << text;
    // The command in it is the last line sent before the body.
    EXPECT_NE(text.find("'\n while sending\n'To: \r\n'\n to server"), std::string::npos) << text;
}

TEST_F(Smtp, PeerThatStopsReadingTimesOutTheSend) {
    // The peer stops reading after DATA, so the buffers fill up and the send blocks. 64 MiB leaves
    // plenty to send when that happens. Both texts are expected in this order: the time out, then
    // the send error it leads to.
    WriteFile("big.txt", std::string(64 << 20, 'x'));
    Greet().Expect("DATA\r\n").Send("354 go\r\n").Silence(2000);
    Go();
    EXPECT_FALSE(smtp.SendData(Headers(), "", "big.txt"));
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_EQ(
        ui.TimedTexts(),
        (std::vector<std::string>{"Lorrow timeout waiting for mail server",
                                  "Error \n'Connection timed out'\n while sending\n'To: \r\n'\n to server"}));
}

// The Date value for an empty msgDate, in a few zones.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        // The value is copied because setenv may invalidate the pointer getenv returned. had_
        // keeps "not set" apart from "set but empty", so the destructor can remove TZ again
        // instead of leaving it empty, which would select UTC.
        old_ = had_ ? old : "";
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneScope() {
        had_ ? ::setenv("TZ", old_.c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
    }

private:
    bool had_;
    std::string old_;
};

// In a TZ string the sign is reversed: "XXX7" lies seven hours behind UTC and prints -7:00,
// "YYY-2" two hours ahead and prints +2:00. The first two rows also cross midnight, so weekday,
// day and month must come from local time.
TEST(OutgoingDate, FormatAndZoneOffset) {
    struct Case {
        const char* zone;
        std::time_t utc;
        const char* date;
    } cases[] = {
        // 5 January 1997 06:14 UTC is 4 January 23:14 seven hours behind.
        {"XXX7", 852444840, "Saturday, January 04, 1997 23:14 -7:00"},
        // 31 January 1997 22:30 UTC is 1 February 00:30 two hours ahead.
        {"YYY-2", 854749800, "Saturday, February 01, 1997 00:30 +2:00"},
        {"UTC0", 852444840, "Sunday, January 05, 1997 06:14  +:00"},
        {"ZZZ-10", 852444840, "Sunday, January 05, 1997 16:14 +10:00"},
    };
    for (const Case& c : cases) {
        // The zone lasts for one pass of the loop; its destructor restores TZ before the next row
        // sets its own.
        ZoneScope zone(c.zone);
        EXPECT_EQ(CSmtpTransaction::OutgoingDate(c.utc), c.date) << c.zone;
    }
}

// EHLO reads the server's extensions; a server that refuses EHLO is greeted
// with HELO on the same connection.
TEST_F(Smtp, EhloReadsTheExtensionsAndFallsBackToHelo) {
    peer.Send("220 sink\r\n")
        .Expect("EHLO 127.0.0.1\r\n")
        .Send(
            "250-sink\r\n250-PIPELINING\r\n250-SIZE 10240000\r\n250-auth plain LOGIN\r\n"
            "250-STARTTLS\r\n250 8BITMIME\r\n");
    peer.Start();
    ASSERT_TRUE(smtp.Open(Greeting::Ehlo));
    const SmtpCapabilities& offered = smtp.Capabilities();
    EXPECT_TRUE(offered.extended && offered.pipelining && offered.startTls && offered.eightBitMime);
    // The server wrote "auth plain LOGIN". The keyword is recognised in any case and the
    // mechanisms are stored in upper case, which keeps later comparisons simple.
    EXPECT_EQ(offered.authMechanisms, "PLAIN LOGIN");
    EXPECT_EQ(offered.sizeLimit, 10240000);
    connection.Close();

    CScriptedPeer old;
    old.Send("220 old\r\n")
        .Expect("EHLO 127.0.0.1\r\n")
        .Send("502 5.5.1 command not recognised\r\n")
        .Expect("HELO 127.0.0.1\r\n")
        .Send("250 old\r\n");
    // The port must point to the second peer before Open() dials again, or the client would go
    // back to the first one.
    lorrow::testing::RedirectPort(kSmtpPort, old.Port());
    old.Start();
    ASSERT_TRUE(smtp.Open(Greeting::Ehlo));
    EXPECT_FALSE(smtp.Capabilities().extended);
    // The same smtp object saw PIPELINING from the first server. Open() has to forget that, or the
    // client would use extensions the second server never offered.
    EXPECT_FALSE(smtp.Capabilities().pipelining);
    connection.Close();
    EXPECT_TRUE(old.WaitDone());
    EXPECT_TRUE(old.Failures().empty());
}

// A body that cannot be read to its end never goes out cut short: the
// transaction ends without its end line, and the failure is reported.
TEST_F(Smtp, AReadErrorInTheBodyEndsTheDelivery) {
    std::filesystem::create_directory("unreadable.txt");  // opens, but every read fails
    peer.AutoSmtp();
    Go();
    ASSERT_TRUE(smtp.MailFrom());
    ASSERT_EQ(smtp.RcptTo("a@x.test", "", "Sending: "), RecipientResult::Accepted);
    EXPECT_FALSE(smtp.SendData(Headers(), "", "unreadable.txt"));
    EXPECT_FALSE(connection.IsOpen());
    ASSERT_EQ(ui.TimedTexts().size(), 1u);
    // Only the start is compared, because a reason that can differ between systems follows the
    // file name.
    EXPECT_EQ(ui.TimedTexts()[0].rfind("Unable to read file:\nunreadable.txt\n", 0), 0u);
    // Waiting for the peer to finish first makes sure it has handled everything sent, so an empty
    // list means nothing was accepted and not merely that nothing has been accepted yet.
    peer.WaitDone();
    EXPECT_TRUE(peer.Transactions().empty());  // nothing was accepted for delivery
}

}  // namespace
}  // namespace lorrow::test
