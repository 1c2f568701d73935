// Conversations with real servers: Dovecot's POP3 and Postfix's SMTP
// delivering into Dovecot mailboxes.
#include <gtest/gtest.h>

#include "core/EngineContext.h"
#include "mail/Pop3Mailbox.h"
#include "mail/ServerConnection.h"
#include "mail/SmtpTransaction.h"
#include "tests/support/FakeOperatorUi.h"
#include "tests/support/MailStack.h"
#include "tests/support/TempFolder.h"

namespace lorrow::test {
namespace {

// Runs the POP3 and SMTP classes against live servers and compares what comes back byte for byte.
// Mailbox and SMTP transaction share one connection, so a test finishes one conversation with Quit
// before it opens the next. The POP3 tests place messages straight into a mailbox and read them by
// raw commands or by the mailbox's own calls; the SMTP test posts a file and reads it from the
// recipients' mailboxes. A raw Command must be followed by the read that suits its reply, one line
// or many, or later replies go to the wrong command.
class MailServer : public ::testing::Test {
protected:
    MailServer()
        : context(folder.Ini(), ui),
          connection(context),
          mailbox(context, connection),
          smtp(context, connection) {
        context.log.PrepareLogFile();
        context.settings.popServer = CMailStack::Host();
        context.settings.smtpServer = CMailStack::Host();
        context.settings.userId = "list";
        context.settings.password = "anything";
        context.settings.emailAddress = CMailStack::Address("list");
        context.settings.timeOut = 10;
    }
    void SetUp() override {
        // An empty string means the stack runs. Otherwise the text says why not, and the skip
        // keeps the test body from running, so a machine without the stack reports skipped tests
        // and not failed ones.
        std::string why = stack.Start();
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
    }
    // The text goes out as given, so the caller supplies the CR LF.
    bool Command(const std::string& text) {
        return connection.SendCommand(text, LogRule::Always, DialogRule::Always);
    }
    bool ReadReply() {
        bool ok = connection.ReadReply();
        reply = connection.LastReply();
        return ok;
    }
    // The whole reply lands in `reply`: status line, doubled dots and the closing "." line
    // included, as the TOP and RETR checks expect.
    bool ReadMessage() { return connection.ReadMultiline(reply); }

    // Members are built in the order declared here, whatever the constructor's list says. The
    // context takes the folder and the ui, and the mailbox and smtp take the context and the
    // connection, so those must stay above their users.
    CTempWorkingFolder folder;
    CFakeOperatorUi ui;
    CEngineContext context;
    CServerConnection connection;
    CPop3Mailbox mailbox;
    CSmtpTransaction smtp;
    std::string reply;
    CMailStack stack;
};

TEST_F(MailServer, Pop3StatTopRetrDeleQuit) {
    std::string list = CMailStack::Address("list");
    ASSERT_TRUE(stack.PlaceMessage(list, "From: a@x.test\nSubject: one\n\nfirst\n"));
    ASSERT_TRUE(stack.PlaceMessage(list, "From: b@x.test\nSubject: two\n\n.starts with a dot\n..two\nend\n"));
    ASSERT_TRUE(mailbox.Open()) << stack.Logs();
    ASSERT_TRUE(Command("STAT\r\n") && ReadReply());
    // rfind with position 0 tests only the start of the reply. The blank after the 2 keeps a count
    // such as 20 from matching, and the total size that follows is left open.
    EXPECT_EQ(reply.rfind("+OK 2 ", 0), 0u) << reply;

    ASSERT_TRUE(Command("TOP 1 50\r\n") && ReadMessage());
    // TOP asks for up to 50 body lines; the body has one, so the complete message comes back.
    EXPECT_EQ(reply, "+OK\r\nFrom: a@x.test\r\nSubject: one\r\n\r\nfirst\r\n.\r\n");

    ASSERT_TRUE(Command("RETR 2\r\n") && ReadMessage());
    std::string body = "From: b@x.test\r\nSubject: two\r\n\r\n..starts with a dot\r\n...two\r\nend\r\n";
    // The 64 octets count the message with CR LF line ends but before dots are doubled: 16 + 14 +
    // 2 for the header part, then 20 + 7 + 5 for the body. The text on the wire is two bytes
    // longer, one for each doubled dot.
    EXPECT_EQ(reply, "+OK 64 octets\r\n" + body + ".\r\n");

    ASSERT_TRUE(mailbox.Delete("1"));
    // POP3 removes marked messages only when QUIT ends the session, so the next login finds one
    // message left, the one of 64 octets.
    mailbox.Quit();
    EXPECT_TRUE(ui.TimedTexts().empty());

    ASSERT_TRUE(mailbox.Open());
    ASSERT_TRUE(Command("STAT\r\n") && ReadReply());
    EXPECT_EQ(reply, "+OK 1 64\r\n");
    mailbox.Quit();
}

TEST_F(MailServer, Pop3PipelinesEachDeleWithTheNextTop) {
    std::string list = CMailStack::Address("list");
    for (const char* n : {"1", "2", "3"}) {
        ASSERT_TRUE(
            stack.PlaceMessage(list, std::string("From: a@x.test\nSubject: ") + n + "\n\nbody " + n + "\n"));
    }
    ASSERT_TRUE(mailbox.Open()) << stack.Logs();
    int count = 0;
    ASSERT_TRUE(mailbox.Stat(count));
    EXPECT_EQ(count, 3);
    ASSERT_TRUE(mailbox.AskCapabilities());
    // Unless the server allows pipelining, the steps below would not test replies to commands sent
    // ahead.
    ASSERT_TRUE(mailbox.Pipelining());

    std::string text;
    ASSERT_TRUE(mailbox.Top("1", text));
    // The second argument names the message whose TOP goes out along with this DELE; the Top call
    // that follows picks up that reply.
    ASSERT_TRUE(mailbox.Delete("1", "2"));
    ASSERT_TRUE(mailbox.Top("2", text));
    EXPECT_EQ(text, "+OK\r\nFrom: a@x.test\r\nSubject: 2\r\n\r\nbody 2\r\n.\r\n");
    // A TOP sent ahead that nobody asks for is read and dropped: each reply
    // still goes to its own command.
    ASSERT_TRUE(mailbox.Delete("2", "3"));
    ASSERT_TRUE(mailbox.Retrieve("3", text));
    EXPECT_NE(text.find("Subject: 3\r\n\r\nbody 3\r\n.\r\n"), std::string::npos) << text;
    mailbox.Quit();
    EXPECT_TRUE(ui.TimedTexts().empty());

    ASSERT_TRUE(mailbox.Open());
    ASSERT_TRUE(mailbox.Stat(count));
    // Messages 1 and 2 are gone, and a new session numbers from 1 again, so the former message 3
    // now answers to "1".
    EXPECT_EQ(count, 1);
    ASSERT_TRUE(mailbox.Top("1", text));
    EXPECT_NE(text.find("Subject: 3\r\n"), std::string::npos) << text;
    mailbox.Quit();
}

TEST_F(MailServer, SmtpThroughPostfixArrivesByteForByte) {
    std::string alice = CMailStack::Address("alice");
    std::string bob = CMailStack::Address("bob");
    ASSERT_TRUE(stack.CreateMailbox(alice) && stack.CreateMailbox(bob));
    // The stack refuses bare line feeds, as current servers do.
    EXPECT_NE(stack.Deliver("x@x.test", {alice}, "Subject: raw\r\n\r\nbare\nlf\r\n").find("bare"),
              std::string::npos);

    // A CR at the end of the first 512-byte read, its LF in the next; bare
    // LFs; a stored dot line; a lone "." that must not end the message.
    std::string file = "Hello\n" + std::string(504, 'a') + "\r\n..stored\r\n.\nlast line";
    WriteFile("post.txt", file);
    context.message = {"", "members@lorrow.test", "", "[list] news"};
    // The blank at the front of the date is kept, which is why the expected header has two blanks
    // after "Date:".
    context.message.msgDate = " Sat, 4 Jan 1997 23:14:00 -0700";
    context.settings.insertBlankLine = 1;
    ASSERT_TRUE(smtp.Open()) << stack.Logs();
    ASSERT_TRUE(smtp.MailFrom());
    ASSERT_EQ(smtp.RcptTo(alice, "", "Sending: "), RecipientResult::Accepted);
    ASSERT_EQ(smtp.RcptTo(bob, "", "Sending: "), RecipientResult::Accepted);
    ASSERT_TRUE(smtp.SendData(
        {context.message.msgDate, smtp.SenderAddress(), context.message.msgTo, context.message.msgSubject},
        "", "post.txt"))
        << ui.TimedTexts().size() << stack.Logs();
    smtp.Quit();
    EXPECT_TRUE(ui.TimedTexts().empty());

    // The mailbox is compared with LF line ends. The file's "..stored" was taken as already
    // doubled and loses one dot on arrival, the lone "." was doubled on sending and comes back
    // single, and the unfinished last line has gained a line end.
    std::string expected =
        "Date:  Sat, 4 Jan 1997 23:14:00 -0700\n"
        "From: <list@lorrow.test>\n"
        "Subject: [list] news\n"
        "To: members@lorrow.test\n"
        "\n"
        "Hello\n" +
        std::string(504, 'a') + "\n.stored\n.\nlast line\n";
    for (const std::string& box : {alice, bob}) {
        std::vector<std::string> got = stack.WaitForMessages(box, 1);
        ASSERT_EQ(got.size(), 1u) << box << stack.Logs();
        // The delivering servers add trace lines of their own, so these are taken off before the
        // comparison.
        EXPECT_EQ(CMailStack::WithoutTraceLines(got[0]), expected) << box;
    }
}

}  // namespace
}  // namespace lorrow::test
