// Conversations with real servers: Dovecot's POP3 and Postfix's SMTP
// delivering into Dovecot mailboxes.
#include <gtest/gtest.h>

#include "core/EngineContext.h"
#include "mail/MailConversation.h"
#include "tests/support/FakeOperatorUi.h"
#include "tests/support/MailStack.h"
#include "tests/support/TempFolder.h"

namespace lorrow::test {
namespace {

class MailServer : public ::testing::Test {
protected:
    MailServer() : context(folder.Ini(), ui), conversation(context) {
        context.log.PrepareLogFile();
        context.settings.popServer = CMailStack::Host();
        context.settings.smtpServer = CMailStack::Host();
        context.settings.userId = "list";
        context.settings.password = "anything";
        context.settings.emailAddress = CMailStack::Address("list");
        context.settings.timeOut = 10;
    }
    void SetUp() override {
        std::string why = stack.Start();
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
    }
    bool Command(const std::string& text) {
        return conversation.SendCommand(text, LogRule::Always, DialogRule::Always);
    }

    CTempWorkingFolder folder;
    CFakeOperatorUi ui;
    CEngineContext context;
    CMailConversation conversation;
    CMailStack stack;
};

TEST_F(MailServer, Pop3StatTopRetrDeleQuit) {
    std::string list = CMailStack::Address("list");
    ASSERT_TRUE(stack.PlaceMessage(list, "From: a@x.test\nSubject: one\n\nfirst\n"));
    ASSERT_TRUE(stack.PlaceMessage(list, "From: b@x.test\nSubject: two\n\n.starts with a dot\n..two\nend\n"));
    conversation.serverPort = kPop3Port;
    ASSERT_TRUE(conversation.ConnectToServer(kPop3Port)) << stack.Logs();
    ASSERT_TRUE(Command("STAT\r\n") && conversation.ReadReply());
    EXPECT_EQ(conversation.lastReply.rfind("+OK 2 ", 0), 0u) << conversation.lastReply;

    ASSERT_TRUE(Command("TOP 1 50\r\n") && conversation.ReadMessage());
    EXPECT_EQ(conversation.lastReply, "+OK\r\nFrom: a@x.test\r\nSubject: one\r\n\r\nfirst\r\n.\r\n");

    ASSERT_TRUE(Command("RETR 2\r\n") && conversation.ReadMessage());
    std::string body = "From: b@x.test\r\nSubject: two\r\n\r\n..starts with a dot\r\n...two\r\nend\r\n";
    EXPECT_EQ(conversation.lastReply, "+OK 64 octets\r\n" + body + ".\r\n");

    ASSERT_TRUE(conversation.DeleteMessage("1"));
    conversation.SendQuit();
    EXPECT_TRUE(ui.TimedTexts().empty());

    ASSERT_TRUE(conversation.ConnectToServer(kPop3Port));
    ASSERT_TRUE(Command("STAT\r\n") && conversation.ReadReply());
    EXPECT_EQ(conversation.lastReply, "+OK 1 64\r\n");
    conversation.SendQuit();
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
    context.message.msgDate = " Sat, 4 Jan 1997 23:14:00 -0700";
    context.settings.insertBlankLine = 1;
    conversation.serverPort = kSmtpPort;
    ASSERT_TRUE(conversation.ConnectToServer(kSmtpPort)) << stack.Logs();
    ASSERT_TRUE(conversation.SendMailFrom());
    ASSERT_EQ(conversation.SendRcptTo(alice, "", "Sending: "), RecipientResult::Accepted);
    ASSERT_EQ(conversation.SendRcptTo(bob, "", "Sending: "), RecipientResult::Accepted);
    ASSERT_TRUE(conversation.SendMessageData("", "post.txt")) << ui.TimedTexts().size() << stack.Logs();
    conversation.SendQuit();
    EXPECT_TRUE(ui.TimedTexts().empty());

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
        EXPECT_EQ(CMailStack::WithoutTraceLines(got[0]), expected) << box;
    }
}

}  // namespace
}  // namespace lorrow::test
