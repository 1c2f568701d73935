// Multi-line POP3 replies, DELE and QUIT.
#include <gtest/gtest.h>

#include "tests/mail/MailFixture.h"

namespace lorrow::test {
namespace {

// Fixture for the part of a POP3 conversation after login. A test chains its steps onto the script
// Login returns, then calls Go, so the script must be complete before Go starts the peer.
class Pop3 : public CMailFixture {
protected:
    // Starts the peer after a login, then the steps the test adds.
    CScriptedPeer& Login() {
        // Three +OK lines answer the connect, USER and PASS; the password line is taken by
        // ExpectAny, so its text is not checked here.
        return peer.Send("+OK ready\r\n").Expect("USER list\r\n").Send("+OK\r\n").ExpectAny().Send("+OK\r\n");
    }
    // Has to return void, because ASSERT_TRUE leaves a failing function with a plain return; that
    // return ends Go, not the calling test.
    void Go() {
        peer.Start();
        ASSERT_TRUE(Connect(kPop3Port));
        // Drops what the connect and login showed, so later checks on boxes and progress see only
        // the test's own command.
        ui.events.clear();
    }
    // A failed send ends the expression at &&, so no reply is waited for.
    bool Retr(const char* number = "1") {
        return connection.SendCommand(std::string("RETR ") + number + "\r\n", LogRule::Always,
                                      DialogRule::Always) &&
               ReadMessage();
    }
    size_t LogCount(const std::string& text) const {
        std::string log = Log();
        size_t count = 0;
        // The search resumes one character after each hit, so overlapping matches count too: "aa"
        // is found twice in "aaa".
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
            ++count;
        }
        return count;
    }
};

TEST_F(Pop3, WholeReplyInOneReceiveNeedsNoLoopAndNoProgress) {
    Login().Expect("RETR 1\r\n").Send("+OK 20 octets\r\nSubject: a\r\n\r\n..x\r\n.\r\n");
    Go();
    ASSERT_TRUE(Retr());
    // The doubled dot of "..x" stays in the reply: reading a message does not undo dot-stuffing.
    EXPECT_EQ(reply, "+OK 20 octets\r\nSubject: a\r\n\r\n..x\r\n.\r\n");
    EXPECT_EQ(LogCount("Loop looking for end of message.."), 0u);
    EXPECT_TRUE(ui.EventsStartingWith("progress-open").empty());
    EXPECT_TRUE(LogHas("RETR 1\r\n"));
}

TEST_F(Pop3, LaterReceivesLoopUntilTheEndWithProgressByOctets) {
    context.settings.logging = 0;
    // A line "." arrives doubled and does not end the read; the end is split
    // between two receives.
    Login().Expect("TOP 1 50\r\n").SendSplit({"+OK 10000 octets\r\n", "a\r\n..\r\nb\r", "\n.", "\r\n"});
    Go();
    ASSERT_TRUE(connection.SendCommand("TOP 1 50\r\n", LogRule::Always, DialogRule::Always));
    ASSERT_TRUE(ReadMessage());
    EXPECT_EQ(reply, "+OK 10000 octets\r\na\r\n..\r\nb\r\n.\r\n");
    EXPECT_EQ(ui.EventsStartingWith("range|").back(), "range|0|3");
    // The first piece is the first receive; each of the other three takes one pass of the loop.
    EXPECT_EQ(LogCount("Loop looking for end of message.."), 3u);
    EXPECT_EQ(ui.EventsStartingWith("progress-close").size(), 1u);
}

// The limit cuts what is kept, not what is read: Retr succeeds in both cases, and the NOOP at the
// end shows that no bytes were left over.
TEST_F(Pop3, SizeLimitKeepsTheFirstBytesAndReadsToTheEnd) {
    struct Case {
        int messageSize;
        bool complete;
    } cases[] = {{20000, false}, {1000, true}};
    for (const Case& c : cases) {
        CScriptedPeer server;
        lorrow::testing::RedirectPort(kPop3Port, server.Port());
        std::string body;
        while (static_cast<int>(body.size()) < c.messageSize) {
            // Each line carries its own offset, so a lost or misplaced piece changes the text. For
            // 1000 the body stops at 1006 bytes, and with "+OK\r\n" and ".\r\n" the reply is 1014,
            // below the limit of 2500.
            body += "line " + std::to_string(body.size()) + "\r\n";
        }
        std::string sent = "+OK\r\n" + body + ".\r\n";
        server.Send("+OK\r\n").ExpectAny().Send("+OK\r\n").ExpectAny().Send("+OK\r\n").ExpectAny();
        // The long reply of 20008 bytes goes out in seven pieces, so the end marker comes long
        // after the limit was passed in the first.
        for (size_t at = 0; at < sent.size(); at += 3000) {
            server.Send(sent.substr(at, 3000)).Silence(5);
        }
        server.Expect("NOOP\r\n").Send("+OK still here\r\n");
        server.Start();
        context.settings.limitMessageSize = 1;
        context.settings.maxMessageSize = 2500;
        ASSERT_TRUE(Connect(kPop3Port));
        ASSERT_TRUE(Retr());
        // The limit counts from the first byte of the reply, status line included.
        EXPECT_EQ(reply, c.complete ? sent : sent.substr(0, 2500)) << c.messageSize;
        // The whole reply was consumed: the next command gets its own reply.
        ASSERT_TRUE(connection.SendCommand("NOOP\r\n", LogRule::None, DialogRule::Always));
        ASSERT_TRUE(ReadReply());
        EXPECT_EQ(reply, "+OK still here\r\n");
        connection.Close();
    }
}

TEST_F(Pop3, BytesAfterTheEndBelongToTheNextReply) {
    // A server that answers two commands in one segment.
    Login().Expect("RETR 1\r\n").Send("+OK\r\nx\r\n.\r\n+OK deleted\r\n+OK\r\ny\r\n.\r\n");
    Go();
    ASSERT_TRUE(Retr());
    EXPECT_EQ(reply, "+OK\r\nx\r\n.\r\n");
    // No second command is sent: this reply and the message after it come from bytes that followed
    // the first end marker.
    ASSERT_TRUE(ReadReply());
    EXPECT_EQ(reply, "+OK deleted\r\n");
    ASSERT_TRUE(ReadMessage());
    EXPECT_EQ(reply, "+OK\r\ny\r\n.\r\n");
}

TEST_F(Pop3, NegativeReplyIsShownWithoutPrefixAndCloses) {
    // The 220 in the text must not make this a success; the status at the start of the line
    // decides.
    Login().Expect("RETR 9\r\n").Send("-ERR no such message, 220 left\r\n");
    Go();
    EXPECT_FALSE(Retr("9"));
    EXPECT_FALSE(connection.IsOpen());
    // A refused RETR is shown bare, whereas a refusal during login gets the prefix "Error on
    // reply: ".
    EXPECT_EQ(ui.TimedTexts(), std::vector<std::string>{"-ERR no such message, 220 left\r\n"});
    // Logged as received, with no prefix.
    EXPECT_NE(Log().find("\n" + AsLogged("-ERR no such message, 220 left\r\n")), std::string::npos) << Log();
}

// The two flags span four points: 4 and 5 for the first and a later receive, with ".1" added when
// the peer closes.
struct MessageFailure {
    const char* name;
    bool first;    // during the first receive, else a later one
    bool silence;  // a time-out, else the peer closes
    const char* logged;
};

class Pop3Failure : public Pop3, public ::testing::WithParamInterface<MessageFailure> {};

TEST_P(Pop3Failure, IsReportedWithItsPoint) {
    const MessageFailure& c = GetParam();
    Login().Expect("RETR 1\r\n");
    if (!c.first) {
        // A status line and an unfinished body complete the first receive and leave the loop
        // waiting for the end marker.
        peer.Send("+OK 9000 octets\r\npart");
    }
    if (c.silence) {
        // Must outlast the fixture's time-out of 1 s, or the peer would move on before the read
        // gives up.
        peer.Silence(1500);
    } else {
        peer.Close();
    }
    Go();
    context.settings.logging = 0;
    EXPECT_FALSE(Retr());
    EXPECT_FALSE(connection.IsOpen());
    // Even in the later cases, where "+OK 9000 octets" had arrived, the partial text is not handed
    // over.
    EXPECT_EQ(reply, "");
    EXPECT_TRUE(LogHas(c.logged)) << Log();
    // An orderly close carries no system error, hence 'Unknown'.
    std::vector<std::string> shown{c.silence ? "Lorrow timeout waiting for mail server"
                                             : "Error \n'Unknown'\nduring receive."};
    EXPECT_EQ(ui.TimedTexts(), shown);
}

// The name becomes the test's suffix, so it must be unique and made of letters, digits or
// underscores. The spelling of the logged texts is matched byte for byte.
INSTANTIATE_TEST_SUITE_P(
    Points, Pop3Failure,
    ::testing::Values(MessageFailure{"firstTimeout", true, true, "Sockect closed Lorrow - point 4"},
                      // A first receive with no bytes is a failure, not an empty message.
                      MessageFailure{"firstClosed", true, false, "Sockect closed Lorrow - point 4.1"},
                      MessageFailure{"laterTimeout", false, true,
                                     "Time out, sockect closed Lorrow - point 5"},
                      MessageFailure{"laterClosed", false, false, "Sockect closed Lorrow - point 5.1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pop3, DeleteAndQuit) {
    // QUIT gets no answer in this script, so Quit has to close the connection without one.
    Login().Expect("DELE 3\r\n").Send("+OK\r\n").Expect("QUIT\r\n");
    Go();
    EXPECT_TRUE(mailbox.Delete("3"));
    mailbox.Quit();
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_EQ(Received(), "USER list\r\nPASS s3cret\r\nDELE 3\r\nQUIT\r\n");
    EXPECT_TRUE(LogHas("Sending: QUIT"));
    // Of the two commands, only QUIT is logged with the "Sending: " prefix.
    EXPECT_FALSE(LogHas("Sending: DELE"));
    EXPECT_TRUE(peer.Failures().empty());
}

}  // namespace
}  // namespace lorrow::test

namespace lorrow::test {
namespace {

TEST_F(Pop3, AutoMailboxServesAndDeletesAtQuit) {
    peer.AutoPop3({"Subject: one\r\n\r\n.dot\r\nbody\r\n", "Subject: two\r\n\r\nx\r\n"});
    peer.Start();
    ASSERT_TRUE(Connect(kPop3Port));
    ASSERT_TRUE(connection.SendCommand("STAT\r\n", LogRule::Always, DialogRule::Always));
    ASSERT_TRUE(ReadReply());
    // The first message has 14 + 2 + 6 + 6 = 28 bytes and the second 14 + 2 + 3 = 19, together 47.
    EXPECT_EQ(reply, "+OK 2 47\r\n");
    ASSERT_TRUE(connection.SendCommand("TOP 1 0\r\n", LogRule::Always, DialogRule::Always));
    ASSERT_TRUE(ReadMessage());
    // With zero body lines asked for, TOP gives the header, the blank line and the end marker.
    EXPECT_EQ(reply, "+OK\r\nSubject: one\r\n\r\n.\r\n");
    ASSERT_TRUE(Retr());
    // The 28 octets count the stored message; the dot doubled for the wire is not included.
    EXPECT_EQ(reply, "+OK 28 octets\r\nSubject: one\r\n\r\n..dot\r\nbody\r\n.\r\n");
    ASSERT_TRUE(mailbox.Delete("1"));
    mailbox.Quit();
    // The deletion takes effect at QUIT, so the peer must be done before its mailbox is compared.
    ASSERT_TRUE(peer.WaitDone());
    EXPECT_EQ(peer.Mailbox(), std::vector<std::string>{"Subject: two\r\n\r\nx\r\n"});
}

// 1000001 would fit an int and is refused all the same, so the count has a ceiling besides
// overflow. Leading zeros are decimal: "007" is 7.
TEST(Pop3Stat, OnlyASaneDecimalCountCounts) {
    struct Case {
        const char* reply;
        bool sane;
        int count;
    } cases[] = {
        {"+OK 3 1200\r\n", true, 3},     {"+OK 12\r\n", true, 12},
        {"+OK 0 0\r\n", true, 0},        {"+OK 007 1\r\n", true, 7},
        {"+OK\r\n", false, 0},           {"+OK \r\n", false, 0},
        {"+OK abc 10\r\n", false, 0},    {"+OK -2 10\r\n", false, 0},
        {"+OK 3x 10\r\n", false, 0},     {"", false, 0},
        {"+OK 99999999999 0", false, 0}, {"+OK 1000001 5\r\n", false, 0},
    };
    for (const Case& c : cases) {
        // Starts at -1 to show that a refused reply sets the count to 0 instead of leaving it
        // alone.
        int count = -1;
        EXPECT_EQ(CPop3Mailbox::ParseStatCount(c.reply, count), c.sane) << c.reply;
        EXPECT_EQ(count, c.count) << c.reply;
    }
}

// A STAT count that is no number is a failure, not an empty mailbox.
TEST_F(Pop3, AnInsaneStatCountIsReported) {
    Login().Expect("STAT\r\n").Send("+OK 99999999999 0\r\n");
    Go();
    int count = -1;
    EXPECT_FALSE(mailbox.Stat(count));
    EXPECT_EQ(ui.TimedTexts(),
              std::vector<std::string>{"The server's message count is not a number: +OK 99999999999 0\r\n"});
    EXPECT_FALSE(connection.IsOpen());
}

// A TOP reply that does not end within a few MiB is refused, and never held
// whole in memory.
TEST_F(Pop3, AnEndlessTopReplyIsRefused) {
    Login().Expect("TOP 1 50\r\n").Send("+OK\r\n");
    // Six chunks of 1 MiB without a line end or end marker, so only a size bound can stop the read
    // before the peer runs out.
    std::string chunk(1 << 20, 'x');
    for (int i = 0; i < 6; ++i) {
        peer.Send(chunk);
    }
    Go();
    std::string text;
    EXPECT_FALSE(mailbox.Top("1", text));
    ASSERT_EQ(ui.TimedTexts().size(), 1u);
    // rfind with position 0 tests for a prefix, which leaves open where the shown text is cut.
    EXPECT_EQ(ui.TimedTexts()[0].rfind("Error on reply: reply too long: +OK\r\nxxx", 0), 0u);
    EXPECT_FALSE(connection.IsOpen());
}

// A message transfer may outlast "Time Out" while it keeps moving, but not
// when it only trickles.
TEST_F(Pop3, ATransferOutlastsTheTimeOutOnlyWhileItMoves) {
    // Both transfers exceed the 1 s time-out, 12 x 200 ms = 2.4 s and 12 x 300 ms = 3.6 s, and
    // each single pause is shorter than it. Only the rate tells them apart: 2048 bytes per 200 ms
    // against 30 per 300 ms.
    struct Case {
        const char* name;
        size_t piece;
        int pause;
        bool completes;
    } cases[] = {
        {"10 KiB a second for 2.5 s", 2048, 200, true},
        {"a trickle of 100 bytes a second", 30, 300, false},
    };
    for (const Case& c : cases) {
        CScriptedPeer server;
        lorrow::testing::RedirectPort(kPop3Port, server.Port());
        server.Send("+OK\r\n").ExpectAny().Send("+OK\r\n").ExpectAny().Send("+OK\r\n").ExpectAny();
        server.Send("+OK message follows\r\n");
        for (int i = 0; i < 12; ++i) {
            // The two bytes of the line end are part of the piece size.
            server.Send(std::string(c.piece - 2, 'a') + "\r\n").Silence(c.pause);
        }
        server.Send(".\r\n");
        server.Start();
        // Go is not used here, so the boxes of the previous case are cleared by hand.
        ui.events.clear();
        ASSERT_TRUE(Connect(kPop3Port)) << c.name;
        EXPECT_EQ(Retr(), c.completes) << c.name;
        EXPECT_EQ(ui.TimedTexts().empty(), c.completes) << c.name;
        connection.Close();
    }
}

}  // namespace
}  // namespace lorrow::test
