// Connecting, logging in, sending commands and judging replies.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>

#include "mail/ReplyJudge.h"
#include "tests/mail/MailFixture.h"

namespace lorrow::test {
namespace {

using Reply = CMailFixture;

// The peer accepts any line as the password; what was really sent is checked afterwards through
// Received, and the log is then searched for both the masked and the real form.
TEST_F(Reply, Pop3LoginSendsUserAndPassAndNeverLogsThePassword) {
    peer.Send("+OK ready\r\n").Expect("USER list\r\n").Send("+OK\r\n").ExpectAny().Send("+OK logged in\r\n");
    peer.Start();
    ASSERT_TRUE(Connect(kPop3Port));
    EXPECT_EQ(reply, "+OK logged in\r\n");
    EXPECT_EQ(Received(), "USER list\r\nPASS s3cret\r\n");
    EXPECT_TRUE(peer.Failures().empty());
    EXPECT_TRUE(LogHas("Reply: +OK ready\r\n")) << Log();
    EXPECT_TRUE(LogHas("Sending: USER list\r\n"));
    // Ten stars stand for a password of six characters, so the mask does not give away its length.
    EXPECT_NE(Log().find("Sending: PASS **********\r\n"), std::string::npos);
    EXPECT_EQ(Log().find("s3cret"), std::string::npos) << Log();
    EXPECT_TRUE(ui.TimedTexts().empty());
}

TEST_F(Reply, SmtpHeloNamesTheServerAndReadsMultiLineRepliesWhole) {
    // HELO carries this setting, which is why the script expects "HELO localhost".
    context.settings.smtpServer = "localhost";
    // In SMTP a hyphen after the code means more lines follow and a blank marks the last one. The
    // reply to HELO is also split inside a word, so neither a segment's end nor a line's end may
    // be taken for the end of the reply.
    peer.Send("220-mail.test first\r\n220 mail.test ready\r\n")
        .Expect("HELO localhost\r\n")
        .SendSplit({"250-mail.test\r\n250-PIPEL", "INING\r\n250 8BITMIME\r\n"})
        .Expect("NOOP\r\n")
        .Send("250 2.0.0 Ok\r\n");
    peer.Start();
    ASSERT_TRUE(Connect(kSmtpPort));
    EXPECT_EQ(reply, "250-mail.test\r\n250-PIPELINING\r\n250 8BITMIME\r\n");
    // The next command gets its own reply, not the tail of the last one.
    ASSERT_TRUE(connection.SendCommand("NOOP\r\n", LogRule::SendingPrefix, DialogRule::Always));
    ASSERT_TRUE(ReadReply());
    EXPECT_EQ(reply, "250 2.0.0 Ok\r\n");
    EXPECT_TRUE(peer.Failures().empty());
}

// POP3 needs "+OK" at the very start, so even a leading blank is refused. SMTP goes by the code of
// the last line: "250-first" followed by "550 ..." is refused, and the reverse is accepted. Codes
// further along a line, as in "452 4.5.3 too many, 354 max", do not count.
TEST(ReplyJudge, JudgesByStatusNotBySubstring) {
    struct Case {
        Protocol protocol;
        const char* reply;
        bool accepted;
    } cases[] = {
        {Protocol::Pop3, "+OK 2 320\r\n", true},
        {Protocol::Pop3, "-ERR 220 messages is too many\r\n", false},
        {Protocol::Pop3, "250 ok\r\n", false},
        {Protocol::Pop3, " +OK\r\n", false},
        {Protocol::Smtp, "220 ready\r\n", true},
        {Protocol::Smtp, "221 bye\r\n", true},
        {Protocol::Smtp, "250 ok\r\n", true},
        {Protocol::Smtp, "251 forwarded\r\n", true},
        {Protocol::Smtp, "354 go on\r\n", true},
        {Protocol::Smtp, "550 5.1.1 user 250 unknown\r\n", false},
        {Protocol::Smtp, "452 4.5.3 too many, 354 max\r\n", false},
        {Protocol::Smtp, "+OK\r\n", false},
        {Protocol::Smtp, "250-first\r\n550 last line decides\r\n", false},
        {Protocol::Smtp, "550-first\r\n250 last line decides\r\n", true},
        {Protocol::Smtp, "2500 odd\r\n", true},  // the code is the first three characters
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsAcceptedReply(c.protocol, c.reply), c.accepted)
            << static_cast<int>(c.protocol) << " " << c.reply;
    }
}

// Each reply is judged twice, as the answer to RCPT TO and to MAIL FROM. For a recipient, 5xx
// means refused and 4xx deferred, except for 421, a status ending in .4.5, and 452 together with
// 4.5.3. For a sender, every 4xx and 5xx in the table means limited.
TEST(ReplyJudge, RecipientRepliesAreToldByCodeAndEnhancedStatusNeverByText) {
    using R = RecipientResult;
    // 4.5.3 fills the transaction only together with 452, so "451 4.5.3" stays deferred. "550
    // 4.4.5" has a status whose class differs from the code's first digit; the status is ignored
    // and the 550 alone decides.
    struct Case {
        const char* reply;
        R rcpt;  // the reply to RCPT TO
        R mail;  // the same reply to MAIL FROM
    } cases[] = {
        {"250 2.1.5 Ok\r\n", R::Accepted, R::Accepted},
        {"251 will forward\r\n", R::Accepted, R::Failed},
        {"550 5.1.1 <a@b>: Recipient address rejected\r\n", R::Refused, R::SenderLimited},
        {"554 5.7.1 rate limit exceeded, too many, quota\r\n", R::Refused, R::SenderLimited},
        // The faults of old: words of a member's own refusal read as the
        // sender's limit.
        {"452 4.2.2 Mailbox over quota\r\n", R::Deferred, R::SenderLimited},
        {"450 4.2.1 receiving mail at a rate that prevents additional messages\r\n", R::Deferred,
         R::SenderLimited},
        {"451 4.7.1 Greylisted, try again later\r\n", R::Deferred, R::SenderLimited},
        {"452 Too many recipients\r\n", R::Deferred, R::SenderLimited},
        {"452 4.5.3 Error: too many recipients\r\n", R::TransactionFull, R::SenderLimited},
        {"452-4.5.3 first\r\n452 4.5.3 too many\r\n", R::TransactionFull, R::SenderLimited},
        {"451 4.5.3 odd code\r\n", R::Deferred, R::SenderLimited},
        {"550 5.4.5 Daily user sending limit exceeded\r\n", R::SenderLimited, R::SenderLimited},
        {"451 4.4.5 Server busy, try again later\r\n", R::SenderLimited, R::SenderLimited},
        {"421 4.7.0 Too many connections, closing\r\n", R::SenderLimited, R::SenderLimited},
        {"421 closing\r\n", R::SenderLimited, R::SenderLimited},
        // Not an enhanced status: another class, too many digits, no blank.
        {"550 4.4.5 odd class\r\n", R::Refused, R::SenderLimited},
        {"550 5.4.5000 no\r\n", R::Refused, R::SenderLimited},
        {"550 5.4.5x no\r\n", R::Refused, R::SenderLimited},
        {"354 go ahead\r\n", R::Failed, R::Failed},
        {"hello\r\n", R::Failed, R::Failed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JudgeRecipientReply(c.reply), c.rcpt) << c.reply;
        EXPECT_EQ(JudgeSenderReply(c.reply), c.mail) << c.reply;
    }
    EXPECT_EQ(EnhancedStatus("452 4.5.3 too many\r\n"), "4.5.3");
    // The line end may follow the status directly; a blank is not required.
    EXPECT_EQ(EnhancedStatus("250 2.1.5\r\n"), "2.1.5");
    // Without a status the result is empty, which leaves the judging to the three-digit code.
    EXPECT_EQ(EnhancedStatus("452 Too many recipients\r\n"), "");
}

// The 220 inside a POP3 refusal must not count as success. The refused text goes to the box and
// the log, while reply is left empty.
TEST_F(Reply, RefusalContainingASuccessCodeIsReportedAndCloses) {
    peer.Send("+OK ready\r\n").Expect("USER list\r\n").Send("-ERR 220 no such user\r\n");
    peer.Start();
    EXPECT_FALSE(Connect(kPop3Port));
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_EQ(reply, "");
    EXPECT_EQ(ui.TimedTexts(), std::vector<std::string>{"Error on reply: -ERR 220 no such user\r\n"});
    EXPECT_TRUE(LogHas("Error on reply: -ERR 220 no such user\r\n"));
}

TEST_F(Reply, ReplySplitOverSegmentsIsJudgedWhole) {
    // The first piece, "+O", is no valid status by itself; judging it before the line end arrives
    // would refuse a good greeting.
    peer.SendSplit({"+O", "K rea", "dy\r\n"})
        .Expect("USER list\r\n")
        .Send("+OK\r\n")
        .ExpectAny()
        .Send("+OK\r\n");
    peer.Start();
    ASSERT_TRUE(Connect(kPop3Port));
    EXPECT_TRUE(LogHas("Reply: +OK ready\r\n"));
}

TEST_F(Reply, OneStrayLineIsDroppedAndTheNextJudged) {
    // A lone line end before the greeting, the tail of something before the
    // reply to USER: each is dropped and the line after it judged.
    peer.Send("\r\n+OK ready\r\n").Expect("USER list\r\n").Send("tail\r\n-ERR no\r\n");
    peer.Start();
    // Connect fails through the -ERR after "tail", not at the greeting, as the logged "+OK ready"
    // shows. One stray line is allowed for each reply, so both drops can happen in one login.
    EXPECT_FALSE(Connect(kPop3Port));
    EXPECT_TRUE(LogHas("Reply: +OK ready\r\n"));
    EXPECT_EQ(ui.TimedTexts(), std::vector<std::string>{"Error on reply: -ERR no\r\n"});
}

// "*1" uses up the allowance and "*2" is judged in its place, so the good line behind it is not
// reached.
TEST_F(Reply, OnlyOneStrayLineIsDropped) {
    peer.Send("*1\r\n*2\r\n+OK\r\n");
    peer.Start();
    EXPECT_FALSE(Connect(kPop3Port));
    EXPECT_EQ(ui.TimedTexts(), std::vector<std::string>{"Error on reply: *2\r\n"});
}

// Time-outs and closed connections on the first and on the second read.
struct FailureCase {
    const char* name;
    bool stray;    // a stray line comes first
    bool silence;  // silence past the time-out, else the peer closes
    const char* point;
    bool shown;  // the "during receive" text is shown
};

// Runs each kind of failure on the first read and again on the read that follows a dropped stray
// line.
class ReplyFailure : public CMailFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReplyFailure, IsLoggedWithItsPoint) {
    const FailureCase& c = GetParam();
    context.settings.logging = 0;
    if (c.stray) {
        // The lone line end uses the one permitted drop, which moves the failure to the second
        // read and so to points 2 and 2.1.
        peer.Send("\r\n");
    }
    if (c.silence) {
        // Longer than the fixture's time-out of 1 s, so the client gives up while the peer is
        // still silent.
        peer.Silence(1500);
    } else {
        // Begins like a success but has no line end; the close must be reported and the half line
        // not taken as a greeting.
        peer.Send("+OK half a line").Close();
    }
    peer.Start();
    EXPECT_FALSE(Connect(kPop3Port));
    EXPECT_FALSE(connection.IsOpen());
    std::string log = Log();
    // The line end belongs to the search: without it, point "1" would also be found in "1.1".
    EXPECT_NE(log.find(std::string("Sockect closed Lorrow - point ") + c.point + "\r\n"), std::string::npos)
        << log;
    // A read that broke off is not a refusal, so the log must not hold both reports.
    EXPECT_EQ(log.find("Error on reply"), std::string::npos) << log;
    std::vector<std::string> expected{c.silence ? "Lorrow timeout waiting for mail server"
                                                : "Error \n'Unknown'\nduring receive."};
    EXPECT_EQ(ui.TimedTexts(), expected);
}

// The names become test suffixes and must stay unique; "1" and "2" tell the first read from the
// second, and ".1" marks a closed connection.
INSTANTIATE_TEST_SUITE_P(Points, ReplyFailure,
                         ::testing::Values(FailureCase{"timeout", false, true, "1", false},
                                           FailureCase{"closed", false, false, "1.1", true},
                                           FailureCase{"strayTimeout", true, true, "2", false},
                                           FailureCase{"strayClosed", true, false, "2.1", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A reset brings a system error, so the box names it where an orderly close shows 'Unknown'. The
// logged point, 1.1, is the same for both.
TEST_F(Reply, ResetWhileWaitingIsReportedLikeAClose) {
    peer.Close(true);
    peer.Start();
    EXPECT_FALSE(Connect(kPop3Port));
    EXPECT_EQ(ui.TimedTexts(),
              std::vector<std::string>{"Error \n'Connection reset by peer'\nduring receive."});
    EXPECT_TRUE(LogHas("Sockect closed Lorrow - point 1.1"));
}

TEST_F(Reply, ConnectTimeOutShowsTheWatchdogThenCannotConnect) {
    // A listener that never accepts, its backlog already full: further
    // connects hang until the watchdog cancels them.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and the system picks a free one; getsockname reads it back below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t size = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    std::vector<int> fillers;
    // The fillers are non-blocking, so their connects return at once and occupy the queue while
    // the test goes on.
    for (int i = 0; i < 4; ++i) {
        int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(filler);
    }
    // sin_port is in network byte order and has to be converted to a plain port number.
    lorrow::testing::RedirectPort(kPop3Port, ntohs(address.sin_port));
    EXPECT_FALSE(Connect(kPop3Port));
    // The order matters: first the watchdog's text, then the failure of the connect it cancelled.
    EXPECT_EQ(ui.TimedTexts(), (std::vector<std::string>{"Lorrow timeout waiting for mail server",
                                                         "Cannot connect to 127.0.0.1"}));
    // Closed only after the attempt, since open fillers are what keeps the queue full.
    for (int fd : fillers) {
        ::close(fd);
    }
    ::close(listener);
}

// An over-long reply is refused, and what it began with reaches the log and
// the box (a whole 4 KiB line would be too long for the log to keep).
TEST_F(Reply, OverlongLineIsRefusedByItsFirstBytes) {
    // With "+OK " and the line end this is 5006 bytes, beyond the 4 KiB line.
    peer.Send("+OK " + std::string(5000, 'x') + "\r\n");
    peer.Start();
    EXPECT_FALSE(Connect(kPop3Port));
    // The quoted part is the first 200 bytes: "+OK " is 4 and 196 of the x's follow, then "..."
    // marks the cut.
    const std::string text = "Error on reply: reply too long: +OK " + std::string(196, 'x') + "...";
    EXPECT_EQ(ui.TimedTexts(), std::vector<std::string>{text});
    EXPECT_TRUE(LogHas(text));
}

// Control bytes a server sends never reach the log or a box as they are.
TEST_F(Reply, ServerTextIsMadePrintable) {
    // The text contains a zero byte, so it is passed with its length; built from the pointer
    // alone, the string would end at "such". The 1 subtracted is the literal's own terminator.
    const char refusal[] = "-ERR no\x1b[2J\x07 such\0user\r\n";
    peer.Send("+OK hi\r\n").Expect("USER list\r\n").Send(std::string(refusal, sizeof refusal - 1));
    peer.Start();
    EXPECT_FALSE(Connect(kPop3Port));
    // Escape, bell and zero byte each become one "?", while the closing line end is kept.
    EXPECT_EQ(ui.TimedTexts(), std::vector<std::string>{"Error on reply: -ERR no?[2J? such?user\r\n"});
    EXPECT_FALSE(Log().find('\x1b') != std::string::npos);
}

// "Time Out" bounds a whole reply: a server that trickles a byte at a time,
// each silence shorter than the time-out, is cut off all the same.
TEST_F(Reply, ATricklingServerTimesOutWithinTheTimeOut) {
    // 24 characters at 300 ms each make 7.2 s. A timer restarted by every byte would not fire,
    // since no pause reaches 1 s.
    for (char c : std::string("+OK trickling greeting\r\n")) {
        peer.Send(std::string(1, c)).Silence(300);
    }
    peer.Start();
    // The steady clock is not moved by changes to the system time, which could distort the
    // measured span.
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Connect(kPop3Port));
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The bound lies well above the 1 s time-out, to leave room for a slow machine, and well below
    // the full trickle.
    EXPECT_LT(seconds, 3.0);  // the trickle would take 7 s; a time-out of 1 s ends it
    EXPECT_EQ(ui.TimedTexts(), std::vector<std::string>{"Lorrow timeout waiting for mail server"});
    EXPECT_FALSE(connection.IsOpen());
}

// Being minimised suppresses the box alone; the failure is still logged.
TEST_F(Reply, ConnectFailureIsShownUnlessMinimised) {
    for (bool minimised : {false, true}) {
        ui.events.clear();
        ui.minimised = minimised;
        lorrow::testing::RedirectPort(kPop3Port, 1);  // nothing listens there
        EXPECT_FALSE(Connect(kPop3Port));
        EXPECT_EQ(ui.TimedTexts().size(), minimised ? 0u : 1u);
        EXPECT_TRUE(LogHas("Cannot connect to 127.0.0.1"));
    }
}

TEST_F(Reply, FailedPassShowsTheMaskedCommand) {
    ui.minimised = false;
    // No connection was opened, so the send fails at once. The fixed text serves both outputs: the
    // log gets it whole, and the box shows it without "Sending: ".
    EXPECT_FALSE(connection.SendCommand("PASS s3cret\r\n", LogRule::FixedText, DialogRule::NotWhileMinimised,
                                        "Sending: PASS **********"));
    EXPECT_EQ(ui.TimedTexts(), std::vector<std::string>{"Error \n'Socket operation on non-socket'\n while "
                                                        "sending\n'PASS **********\r\n'\n to server"});
    EXPECT_EQ(Log().find("s3cret"), std::string::npos);
    EXPECT_NE(Log().find("Sending: PASS **********\r\n"), std::string::npos);
}

TEST_F(Reply, SendOnAClosedConversationReportsTheSendErrorText) {
    // DialogRule::Always shows the box even while minimised; NotWhileMinimised shows it only when
    // the window is not.
    struct Case {
        DialogRule rule;
        bool minimised;
        bool shown;
    } cases[] = {{DialogRule::Always, true, true},
                 {DialogRule::NotWhileMinimised, true, false},
                 {DialogRule::NotWhileMinimised, false, true}};
    for (const Case& c : cases) {
        ui.events.clear();
        ui.minimised = c.minimised;
        EXPECT_FALSE(connection.SendCommand("STAT\r\n", LogRule::Always, c.rule));
        std::vector<std::string> expected;
        if (c.shown) {
            expected.push_back(
                "Error \n'Socket operation on non-socket'\n while sending\n'STAT\r\n'\n to server");
        }
        EXPECT_EQ(ui.TimedTexts(), expected);
    }
    // The command is logged although it could not be sent.
    EXPECT_TRUE(LogHas("STAT\r\n"));
}

}  // namespace
}  // namespace lorrow::test
