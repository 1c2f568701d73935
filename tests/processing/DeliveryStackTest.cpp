// Deliveries through a real SMTP server into real mailboxes, and a post
// fetched from a real POP3 mailbox: what members actually receive.
#include <gtest/gtest.h>

#include "digest/DigestCompiler.h"
#include "platform/Profile.h"
#include "platform/Socket.h"
#include "processing/HeaderParser.h"
#include "processing/ListDistributor.h"
#include "processing/MessageIntake.h"
#include "processing/OutgoingQueue.h"
#include "processing/TemporaryFiles.h"
#include "tests/processing/ProcessingFixture.h"
#include "tests/support/MailStack.h"
#include "tests/support/MessageIds.h"

namespace lorrow {
namespace {

using test::CMailStack;
using test::ProcessingTest;
using test::ReadFile;
using test::WriteFile;

// Runs the real mailbox, SMTP and distributor classes against the servers held by stack_. Members
// are built in declaration order, and mailbox_ and smtp_ both take connection_, so connection_ has
// to stand before them. Sharing it also means that the POP3 session has to end before a delivery
// begins.
class DeliveryStackTest : public ProcessingTest {
protected:
    void SetUp() override {
        // Redirects live outside the fixture, so one left over from another test would lead the
        // SMTP connection away from the stack's server.
        lorrow::testing::ClearPortRedirects();
        std::string why = stack_.Start();
        // Start answers with an empty string on success and with the reason otherwise. The skip
        // also leaves SetUp at once, so no mailbox is created on a stack that is not running.
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
        Set("Setup", "POP Server", CMailStack::Host());
        Set("Setup", "SMTP Server", CMailStack::Host());
        Set("Setup", "User ID", list_);
        Set("Setup", "Email Address", list_);
        Set("Setup", "Time Out", "10");
        // The servers and the list address reach the context through this call, so it has to
        // follow the writes to the ini file. A test that changes an option the context holds must
        // load again.
        context_.LoadSettings();
        ASSERT_TRUE(stack_.CreateMailbox(list_));
        for (const std::string& member : members_) {
            ASSERT_TRUE(stack_.CreateMailbox(member));
        }
    }
    void Set(const char* section, const char* key, const std::string& value) {
        ProfileWriteString(folder_.Ini(), section, key, value);
    }
    // The message as the member's mailbox holds it, with CR LF lines.
    static std::string AsSent(const std::string& stored) {
        std::string text;
        // Expects bare LF line ends, as in "a\nb", which becomes "a\r\nb". Text that already had
        // CR LF would end up with a doubled CR.
        for (char c : CMailStack::WithoutTraceLines(stored)) {
            if (c == '\n') {
                text += '\r';
            }
            text += c;
        }
        return text;
    }

    CMailStack stack_;
    const std::string list_ = CMailStack::Address("list");
    const std::vector<std::string> members_ = {CMailStack::Address("ann"), CMailStack::Address("bob"),
                                               CMailStack::Address("ina")};
    CMemberLists lists_{ui_};
    CServerConnection connection_{context_};
    CPop3Mailbox mailbox_{context_, connection_};
    CSmtpTransaction smtp_{context_, connection_};
    CListDistributor distributor_{context_, lists_, smtp_};
};

TEST_F(DeliveryStackTest, APostFetchedFromTheMailboxReachesEveryReceivingMember) {
    ASSERT_TRUE(stack_.PlaceMessage(list_,
                                    "Date: Tue, 7 Jan 1997 09:00:00 +0000\nFrom: Carl <carl@example.org>\n"
                                    "To: " +
                                        list_ +
                                        "\nSubject: Meeting\n\nSee you at nine.\n.hidden dot line\n"));
    // Two of the three may receive: Active and ReceiveOnly. The blank in front of the second
    // address must not reach the RCPT command, and the InActive member must get nothing.
    lists_.list.members = {CMember{members_[0], "", kStatusActive, ""},
                           CMember{" " + members_[1], "", kStatusReceiveOnly, ""},
                           CMember{members_[2], "", kStatusInactive, ""}};

    // Fetch and file it as the cycle does: TOP, parse, RETR into Master.
    ASSERT_TRUE(mailbox_.Open());
    std::string header;
    // Parsing leaves the fields in context_.message, where SendMsg later finds the date. Field
    // values keep the blank behind the colon, hence the two blanks in "Date:  Tue" below.
    ASSERT_TRUE(mailbox_.Top("1", header));
    CHeaderParser(context_).ParseHeaders(header);
    CMessageStore store(context_);
    ASSERT_TRUE(CMessageIntake(context_, mailbox_, store).FileMessage("1", MessageKind::Master));
    // Ends the POP3 session before SendMsg, because smtp_ talks over the same connection_ object.
    mailbox_.Quit();

    // The test never writes LRWTemp1.txt itself; the filing step above has to have produced it.
    // The subject is passed with its leading blank, as the parser would deliver it.
    ASSERT_TRUE(distributor_.SendMsg(kListPost, "", "LRWTemp1.txt", " Meeting", ""));
    // The server takes the stored dot line back to its original form.
    for (int i = 0; i < 2; ++i) {
        auto received = stack_.WaitForMessages(members_[i], 1);
        ASSERT_EQ(received.size(), 1u) << members_[i] << stack_.Logs();
        std::string message = AsSent(received[0]);
        // rfind with position 0 can match at the very start only, so the result 0 means that the
        // message begins with exactly these header lines. The generated Message-ID is masked
        // first, since it differs from run to run.
        EXPECT_EQ(
            test::MaskMessageIds(message).rfind("Date:  Tue, 7 Jan 1997 09:00:00 +0000\r\nFrom: <" + list_ +
                                                    ">\r\nSubject:  Meeting\r\nTo: Lorrow <" + list_ +
                                                    ">\r\nMessage-ID: <id>\r\nX-Loop: " + list_ + "\r\n",
                                                0),
            0u)
            << message;
        // In the header above, Subject is followed by To:, so this match can only be the second
        // Subject line, the one inside the filed post. The dot line must arrive with its single
        // dot.
        EXPECT_NE(message.find("Subject:  Meeting\r\n\r\n\r\nSee you at nine.\r\n.hidden dot line\r\n"),
                  std::string::npos)
            << message;
    }
    // Looked at after the other two deliveries have arrived, so an empty mailbox is not merely one
    // that was checked too early.
    EXPECT_TRUE(stack_.Messages(members_[2]).empty());
    EXPECT_TRUE(ui_.TimedTexts().empty());
}

TEST_F(DeliveryStackTest, PipelinedBatchesReachEveryMemberOnce) {
    Set("Options", "Pipelining", "1");
    // Three members in batches of two give two transactions, with two recipients and then one.
    Set("Options", "Batch Size", "2");
    context_.LoadSettings();
    WriteFile("LRWTemp1.txt", "*****\nDate:  d\r\nSubject: Piped\r\n\r\nOne flight per batch.\r\n");
    for (const std::string& member : members_) {
        lists_.list.members.push_back(CMember{member, "", kStatusActive, ""});
    }
    ASSERT_TRUE(distributor_.SendMsg(kListPost, "", "LRWTemp1.txt", " Piped", ""));
    for (const std::string& member : members_) {
        auto received = stack_.WaitForMessages(member, 1);
        // A size of exactly one also catches a member who was served again by the second batch.
        ASSERT_EQ(received.size(), 1u) << member << stack_.Logs();
        EXPECT_NE(received[0].find("One flight per batch."), std::string::npos);
    }
    std::string log = Log();
    // The greeting has to be EHLO here, since a server lists extensions such as PIPELINING in its
    // answer to EHLO and not to HELO.
    EXPECT_NE(log.find("Sending: EHLO " + CMailStack::Host()), std::string::npos) << log;
    EXPECT_NE(log.find("PIPELINING"), std::string::npos) << "Postfix offers it";
    EXPECT_TRUE(ui_.TimedTexts().empty());
    // A completed delivery puts the resume position back to 0; any other value would make the next
    // run start in the middle of the list.
    EXPECT_EQ(CListDistributor::ReadListIndex("LRWTemp1.txt"), 0);
}

TEST_F(DeliveryStackTest, ADigestArrivesWithItsContentsHeaderAndFooter) {
    Set("Options", "Digest Number", "12");
    Set("Options", "Digest Header", "DigestHeader.txt");
    Set("Options", "Digest Footer", "DigestFooter.txt");
    Set("Current", "Digest", "2");
    WriteFile("DigestHeader.txt", "Welcome to the digest.\r\n");
    WriteFile("DigestFooter.txt", "-- \r\nTo leave, mail UNSUBSCRIBE DIGEST.\r\n");
    // Two stored posts, each opened by an empty line and the <LRW> marker line. The digest must
    // carry this text unchanged, so the same string serves as input and as expectation.
    const std::string posts =
        "\r\n<LRW>\r\nDate:  d\r\nTo:  t\r\nFrom: a@b\r\nSubject: Hello\r\n\r\n\r\nFirst.\r\n"
        "\r\n<LRW>\r\nDate:  d\r\nTo:  t\r\nFrom: c@d\r\nSubject: Re: Hello\r\n\r\n\r\nSecond.\r\n";
    WriteFile("LRWDgst.dat", posts);
    // A PostOnly member of the digest list may write but does not receive, so only the first
    // mailbox gets the digest.
    lists_.digest.members = {CMember{members_[0], "", kStatusActive, ""},
                             CMember{members_[1], "", kStatusPostOnly, ""}};
    CMessageStore store(context_);
    CDigestCompiler compiler(context_, lists_, store, distributor_);
    compiler.CompileAndSendDigest();

    auto received = stack_.WaitForMessages(members_[0], 1);
    ASSERT_EQ(received.size(), 1u) << stack_.Logs();
    std::string message = AsSent(received[0]);
    EXPECT_NE(message.find("Subject: QKDigest #12\r\nTo: QKDigest <" + list_ + ">\r\n"), std::string::npos)
        << message;
    // The contents are gathered from the Subject lines of the posts, in the order of the posts:
    // Hello, then Re: Hello.
    EXPECT_NE(message.find("This list digest contains the following message subjects:\r\n\r\n"
                           "         Hello\r\n         Re: Hello\r\n"),
              std::string::npos)
        << message;
    // Header file, posts and footer file follow one another with nothing in between.
    EXPECT_NE(
        message.find("Welcome to the digest.\r\n" + posts + "-- \r\nTo leave, mail UNSUBSCRIBE DIGEST.\r\n"),
        std::string::npos)
        << message;
    EXPECT_TRUE(stack_.Messages(members_[1]).empty());
    // The number used in the subject was 12; the ini file then holds 13 for the next digest.
    EXPECT_EQ(ProfileReadInt(folder_.Ini(), "Options", "Digest Number", 0), 13);
    EXPECT_TRUE(ui_.EventsStartingWith("box|").empty());
}

}  // namespace
}  // namespace lorrow
