// The check-mail cycle against scripted mail servers: its settings checks,
// dial-up, the STAT count, the temporary-file scan, and the faults that real
// servers cannot be made to show on demand.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "engine/CheckMailCycle.h"
#include "processing/ListDistributor.h"
#include "store/PendingFile.h"
#include "tests/engine/CycleFixture.h"
#include "tests/support/ScriptedPeer.h"

namespace lorrow::test {
namespace {

namespace fs = std::filesystem;

// Logged when a check is asked for while another one is still running.
constexpr const char* kHalted = "Begin Checkmail - HALTED - Checkmail already running!";

// A loopback port that nothing listens on.
int ClosedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero from the initialisation, which makes bind choose a free one; getsockname
    // then tells which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Passed in as the size of the buffer and overwritten with the size of the address returned.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// The POP3 opening every scripted mailbox plays.
CScriptedPeer& Pop3Login(CScriptedPeer& peer) {
    // The name and password have to match the account the fixture sets up. The peer is returned
    // unstarted, so a test can chain the rest of its script and then start it.
    return peer.Send("+OK ready\r\n")
        .Expect("USER list\r\n")
        .Send("+OK\r\n")
        .Expect("PASS secret\r\n")
        .Send("+OK logged in\r\n");
}

// Builds a multi-line reply: status line, message with leading dots doubled, and a lone dot as the
// end mark. The message must end with a line break, or the dot would not stand on a line of its
// own.
std::string Pop3Text(const std::string& message) {
    return "+OK\r\n" + DotStuff(message) + ".\r\n";
}

// Numbers start at 0, so Members("m", 3) gives m0, m1 and m2 at example.org.
std::vector<std::string> Members(const std::string& prefix, int count) {
    std::vector<std::string> addresses;
    for (int i = 0; i < count; ++i) {
        addresses.push_back(prefix + std::to_string(i) + "@example.org");
    }
    return addresses;
}

class CheckMailCycleTest : public CycleTest {
protected:
    // The peer is started before its port is used for the redirect. It serves several connections
    // in turn, so one call is enough for a test that checks mail more than once.
    void ServeMailbox(std::vector<std::string> messages) {
        pop_.AutoPop3(std::move(messages));
        pop_.Start();
        lorrow::testing::RedirectPort(kPop3Port, pop_.Port());
    }
    void ServeSmtp() {
        smtp_.AutoSmtp();
        smtp_.Start();
        lorrow::testing::RedirectPort(kSmtpPort, smtp_.Port());
    }

    // Tests that need a second POP3 script create a local peer and redirect the port again; the
    // SMTP peer usually stays the same, so its transactions add up over the cycles.
    CScriptedPeer pop_;
    CScriptedPeer smtp_;
};

TEST_F(CheckMailCycleTest, AnEmptyServerSettingStopsTheCycleBeforeAnythingHappens) {
    struct Case {
        const char* key;
        const char* text;
        const char* logged;  // as the log writes a line feed
    } cases[] = {
        {"POP Server",
         "POP server address not set! \n\rPlease enter your POP3 server address in the Setup window.",
         "POP server address not set! \r\n\rPlease enter your POP3 server address in the Setup window."},
        {"SMTP Server",
         "SMTP server address not set! \n\rPlease enter your SMTP server address in the Setup window.",
         "SMTP server address not set! \r\n\rPlease enter your SMTP server address in the Setup window."},
        {"User ID", "User Id not set! \n\rPlease enter your User Id in the Setup window.",
         "User Id not set! \r\n\rPlease enter your User Id in the Setup window."},
        {"Password", "Password not set! \n\rPlease enter your Password in the Setup window.",
         "Password not set! \r\n\rPlease enter your Password in the Setup window."},
    };
    // With dial-up on, an empty list of dial-up calls proves that the settings are checked before
    // the line is touched.
    Option("Auto Dialup", 1);
    CLorrowDlg& dlg = Start();
    for (const Case& c : cases) {
        // The old value is put back at the end of the pass, so exactly one setting is empty at a
        // time and each box can be tied to its key.
        std::string kept = ProfileReadString(folder_.Ini(), kSetupSection, c.key);
        Setup(c.key, "");
        ui_.events.clear();
        dlg.CheckMail();
        EXPECT_EQ(ui_.EventsStartingWith("box|"), std::vector<std::string>{std::string("box|") + c.text})
            << c.key;
        // The log writes a line feed as carriage return and line feed, so the box's "\n\r" appears
        // there as "\r\n\r".
        EXPECT_EQ(Occurrences(Log(), c.logged), 1) << c.key;
        EXPECT_TRUE(dialup_.calls.empty()) << c.key;
        EXPECT_TRUE(ui_.EventsStartingWith("progress-open").empty()) << c.key;
        EXPECT_FALSE(dlg.CheckMailRunning()) << c.key;
        Setup(c.key, kept);
    }
}

TEST_F(CheckMailCycleTest, DialsOnlyWhenNoConnectionIsUpAndHangsUpOnlyWhatItDialled) {
    Option("Auto Dialup", 1);
    Option("RAS Network", "Office");
    Option("RAS Username", "dialer");
    // The profile holds the password in encoded form, while the dial call below must receive the
    // plain "pin".
    Option("RAS Password", EncodePassword("pin"));
    Option("RAS Domain", "corp");
    ServeMailbox({});
    CLorrowDlg& dlg = Start();

    // A connection that is up (or the library's error answer) is used as it is.
    for (const char* up : {"Office", "-1"}) {
        // Dropping the earlier calls leaves those of one cycle, so a lone "list" entry means that
        // nothing was dialled and nothing hung up.
        dialup_.calls.clear();
        dialup_.connectionList = up;
        dlg.CheckMail();
        EXPECT_EQ(dialup_.calls, std::vector<std::string>{"list|255"}) << up;
    }

    dialup_.calls.clear();
    dialup_.connectionList = "";
    dlg.CheckMail();
    EXPECT_EQ(dialup_.calls, (std::vector<std::string>{"list|255", "dial|owner|Office|dialer|pin|corp",
                                                       "hangup|77|Office"}));
    EXPECT_EQ(ui_.EventsStartingWith("front").size(), 1u);
    // All three cycles reached the mailbox: two over a line that was already up and one over the
    // dialled line.
    EXPECT_EQ(pop_.Connections(), 3);
}

TEST_F(CheckMailCycleTest, AFailedDialEndsTheCycleWithOneLogLine) {
    Option("Auto Dialup", 1);
    // A handle of 0 is how the dial-up library reports a failed dial here.
    dialup_.dialHandle = 0;
    // The mailbox is served although it must not be reached; otherwise the check for zero
    // connections would prove nothing.
    ServeMailbox({});
    CLorrowDlg& dlg = Start();
    dlg.CheckMail();
    EXPECT_EQ(Occurrences(Log(), "RAS failed to make dialup connection."), 1);
    // The fields after the owner are empty because no RAS options were set. As this is the last
    // call, no hang-up follows a dial that failed.
    EXPECT_EQ(dialup_.calls.back(), "dial|owner||||");
    EXPECT_EQ(pop_.Connections(), 0);
    EXPECT_TRUE(ui_.TimedTexts().empty());
    EXPECT_TRUE(ui_.EventsStartingWith("box|").empty());
    EXPECT_FALSE(dlg.CheckMailRunning());
}

TEST_F(CheckMailCycleTest, AnEmptyMailboxStillClosesSavesAndSendsWaitingPosts) {
    // A post left in the folder by an earlier cycle. It has to go out even though the mailbox
    // brings nothing new.
    WriteFile("LRWTemp1.txt",
              "*************************************************\nDate: x\r\nTo: y\r\n"
              "From: a@example.org\r\nSubject:  Waiting post\r\n\r\n\r\nBody\r\n");
    // With a count of 0 the client goes from STAT straight to QUIT, asking for no message.
    Pop3Login(pop_).Expect("STAT\r\n").Send("+OK 0 0\r\n").Expect("QUIT\r\n").Send("+OK bye\r\n");
    pop_.Start();
    lorrow::testing::RedirectPort(kPop3Port, pop_.Port());
    ServeSmtp();
    CLorrowDlg& dlg = Start();
    AddListMembers({"m1@example.org"});
    // Removing the list file makes its presence after the cycle proof that the lists were saved
    // again.
    fs::remove(kListFileName);

    dlg.CheckMail();
    ASSERT_TRUE(pop_.WaitDone());
    // The streamed text is evaluated only if the expectation fails, so the first failure is not
    // read from an empty list.
    EXPECT_TRUE(pop_.Failures().empty()) << pop_.Failures()[0];
    EXPECT_TRUE(fs::exists(kListFileName));  // saved again
    auto sent = smtp_.Transactions();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].recipients, std::vector<std::string>{"<m1@example.org>"});
    // The file has two blanks after "Subject:", the mail that goes out has one.
    EXPECT_NE(sent[0].data.find("Subject: Waiting post\r\n"), std::string::npos);
    EXPECT_FALSE(fs::exists("LRWTemp1.txt"));
    EXPECT_EQ(Occurrences(Log(), "Removing temporary file LRWTemp1.txt"), 1);
}

TEST_F(CheckMailCycleTest, APostWithDeferredMembersStaysUntilTheyAreDone) {
    WriteFile("LRWTemp1.txt",
              "*************************************************\nDate: x\r\nTo: y\r\n"
              "From: a@example.org\r\nSubject:  Waiting post\r\n\r\n\r\nBody\r\n");
    for (int cycle = 0; cycle < 2; ++cycle) {
        // A script is played once from start to end, so each cycle gets a peer of its own.
        CScriptedPeer pop;
        Pop3Login(pop).Expect("STAT\r\n").Send("+OK 0 0\r\n").Expect("QUIT\r\n").Send("+OK bye\r\n");
        pop.Start();
        lorrow::testing::RedirectPort(kPop3Port, pop.Port());
        if (cycle == 0) {
            // The last argument limits the refusal to one time; the second cycle's attempt for m2
            // is accepted.
            smtp_.AnswerRecipient("m2@example.org", "450 4.2.0 Greylisted\r\n", 1);
            ServeSmtp();
            CLorrowDlg& dlg = Start();
            AddListMembers({"m1@example.org", "m2@example.org"});
            dlg.CheckMail();
            // Greylisted: the post stays for the next cycle.
            EXPECT_TRUE(fs::exists("LRWTemp1.txt"));
            EXPECT_TRUE(CListDistributor::HasDeferred("LRWTemp1.txt"));
        } else {
            // The dialog from the first cycle goes on, so what was deferred is picked up without a
            // restart.
            dlg_->CheckMail();
        }
        ASSERT_TRUE(pop.WaitDone());
    }
    auto sent = smtp_.Transactions();
    // The first transaction reached m1 alone and the second m2 alone: the retry must not include
    // members who already have the post.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].recipients, std::vector<std::string>{"<m1@example.org>"});
    EXPECT_EQ(sent[1].recipients, std::vector<std::string>{"<m2@example.org>"});
    EXPECT_FALSE(fs::exists("LRWTemp1.txt"));
    // The file is removed once, after the last deferred member has been served.
    EXPECT_EQ(Occurrences(Log(), "Removing temporary file LRWTemp1.txt"), 1);
}

TEST_F(CheckMailCycleTest, PostsBeyondAGapWaitAndPostsWithoutReceiversAreDropped) {
    Option("Logging", 0);
    // Number 2 is left out on purpose. The scan counts up and stops at the first missing number,
    // so the third file is not reached in this cycle.
    for (const char* name : {"LRWTemp1.txt", "LRWTemp3.txt"}) {
        WriteFile(name, std::string("*************************************************\nSubject: ") + name +
                            "\r\n\r\nBody\r\n");
    }
    WriteFile("LRWHelp.txt", "Send SUBSCRIBE to join.\r\n");
    ServeMailbox({MakeMessage("asker@example.org", "help")});
    ServeSmtp();
    CLorrowDlg& dlg = Start();
    // The sole list member may post but does not receive, which leaves the waiting post without a
    // recipient.
    AddListMembers({"poster@example.org"}, kStatusPostOnly);

    dlg.CheckMail();
    // The reply goes out; the post has nobody to go to and is done with.
    auto sent = smtp_.Transactions();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].recipients, std::vector<std::string>{"<asker@example.org>"});
    EXPECT_FALSE(fs::exists("LRWTemp1.txt"));
    EXPECT_TRUE(fs::exists("LRWTemp3.txt"));
    // The help text has a similar name but is no temporary file, so the clean-up must leave it.
    EXPECT_TRUE(fs::exists("LRWHelp.txt"));
    // Written whatever "Logging" says.
    EXPECT_EQ(Occurrences(Log(), "Removing temporary file LRWTemp1.txt"), 1);
    EXPECT_EQ(Occurrences(Log(), "LRWTemp3"), 0);
}

TEST_F(CheckMailCycleTest, AStoredCountThatTheRecountFoundNoFileForIsKeptUntilAnAppendRaisesIt) {
    // Counts stored by an earlier run whose files were archived: the start's
    // recount shows 0 for each, and the window reads back what it shows.
    for (const char* key : {"Master", "Command", "Digest", "Private"}) {
        // Five is stored for each count although no file backs it. A later value of 5 means
        // untouched, while 1 means raised from the 0 on show; 6 would mean that the stale value
        // was used.
        ProfileWriteInt(folder_.Ini(), kCurrentSection, key, 5);
    }
    ServeMailbox({MakeMessage("ann@example.org", "Hello")});
    ServeSmtp();
    CLorrowDlg& dlg = Start();
    CSettings& settings = dlg.Context().settings;
    ASSERT_EQ(settings.commandCount, 0);
    // Plays the window handing its fields back: zeros arrive as if the operator had confirmed
    // them, and they must not overwrite the stored counts.
    ui_.onReadBack = [&] {
        settings.masterCount = settings.commandCount = settings.digestCount = settings.privateCount = 0;
        return true;
    };

    dlg.CheckMail();
    ASSERT_TRUE(pop_.WaitDone());
    // The post raised Master and Digest from the 0 shown; the others keep
    // what the file held.
    EXPECT_EQ(ProfileReadInt(folder_.Ini(), kCurrentSection, "Master", -1), 1);
    EXPECT_EQ(ProfileReadInt(folder_.Ini(), kCurrentSection, "Digest", -1), 1);
    EXPECT_EQ(ProfileReadInt(folder_.Ini(), kCurrentSection, "Command", -1), 5);
    EXPECT_EQ(ProfileReadInt(folder_.Ini(), kCurrentSection, "Private", -1), 5);
}

TEST_F(CheckMailCycleTest, APop3ServerThatIsGoneEndsTheCycleAndTheDialledLineIsHungUp) {
    Option("Auto Dialup", 1);
    Option("RAS Network", "Office");
    WriteFile("LRWTemp1.txt", "*************************************************\nSubject: x\r\n\r\n");
    // The connection is refused at once, so the cycle fails before it has a session.
    lorrow::testing::RedirectPort(kPop3Port, ClosedPort());
    ServeSmtp();
    CLorrowDlg& dlg = Start();
    AddListMembers({"m1@example.org"});

    dlg.CheckMail();
    EXPECT_EQ(ui_.TimedTexts().size(), 1u);
    // The SMTP server is up and a post is waiting, yet nothing is sent: a cycle that fails at the
    // mailbox does not go on to deliveries.
    EXPECT_EQ(smtp_.Connections(), 0);
    EXPECT_TRUE(fs::exists("LRWTemp1.txt"));
    EXPECT_EQ(dialup_.calls.back(), "hangup|77|Office");
    EXPECT_FALSE(dlg.CheckMailRunning());
}

TEST_F(CheckMailCycleTest, ACycleThatGivesUpForgetsTheRequestsItRecorded) {
    // The cut at the second RETR makes the next TOP fail: the cycle gives up.
    const std::vector<std::string> messages = {MakeMessage("ann@example.org", "subscribe"),
                                               MakeMessage("bob@example.org", "help"),
                                               MakeMessage("cy@example.org", "help")};
    WriteFile("LRWHelp.txt", "Help text.\r\n");
    // One RETR is served, which lets the subscribe request be recorded; the connection is cut at
    // the second.
    pop_.AutoPop3(messages).DropAfterRetrievals(1);
    pop_.Start();
    lorrow::testing::RedirectPort(kPop3Port, pop_.Port());
    ServeSmtp();
    CLorrowDlg& dlg = Start();
    dlg.CheckMail();
    // The confirmation mail belonging to that request must not go out either, because the request
    // will be read again.
    EXPECT_EQ(smtp_.Connections(), 0);
    EXPECT_EQ(Occurrences(Log(), "Checkmail given up"), 1);
    EXPECT_TRUE(dlg.PendingRequests().requests.empty());
    EXPECT_FALSE(fs::exists("LRWPending.txt"));

    // The next cycle takes the request anew: one confirmation mail, and the
    // request committed with the cycle.
    CScriptedPeer again;
    // The same three messages are served, since a session that ends without QUIT deletes nothing
    // on the server.
    again.AutoPop3(messages);
    again.Start();
    lorrow::testing::RedirectPort(kPop3Port, again.Port());
    dlg.CheckMail();
    std::vector<CReceivedTransaction> sent = smtp_.Transactions();
    // One confirmation for ann and one help reply each for bob and cy.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].recipients, std::vector<std::string>{"<ann@example.org>"});
    EXPECT_NE(sent[0].data.find("Subject: CONFIRM "), std::string::npos);
    ASSERT_EQ(dlg.PendingRequests().requests.size(), 1u);
    EXPECT_NE(ReadFile("LRWPending.txt").find(dlg.PendingRequests().requests[0].token), std::string::npos);
}

TEST_F(CheckMailCycleTest, AConfirmationWhoseSendFailedGoesAtTheNextCheckAndLateRepliesAreNeverPosted) {
    ServeMailbox({MakeMessage("ann@example.org", "subscribe")});
    // Nothing listens for SMTP, so the request is recorded while its confirmation cannot be
    // mailed.
    lorrow::testing::RedirectPort(kSmtpPort, ClosedPort());
    CLorrowDlg& dlg = Start();
    // A receiving member makes a wrongly posted reply visible: there would be somebody to send it
    // to.
    AddListMembers({"reader@example.org"});
    dlg.CheckMail();
    ASSERT_EQ(dlg.PendingRequests().requests.size(), 1u);
    const std::string token = dlg.PendingRequests().requests[0].token;
    // Zero marks a confirmation that still has to be mailed, which is what the next check looks
    // for.
    EXPECT_EQ(dlg.PendingRequests().requests[0].mailed, 0);

    // The next check, the server back: the confirmation goes, and only then
    // counts as mailed, in the file too.
    auto check = [&](std::vector<std::string> messages) {
        // Every call gets a fresh mailbox on a new port. An empty mailbox afterwards shows that
        // the messages were taken and their deletion took effect.
        CScriptedPeer pop;
        pop.AutoPop3(std::move(messages));
        pop.Start();
        lorrow::testing::RedirectPort(kPop3Port, pop.Port());
        dlg.CheckMail();
        EXPECT_TRUE(pop.Mailbox().empty());
    };
    ServeSmtp();
    check({});
    std::vector<CReceivedTransaction> sent = smtp_.Transactions();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].recipients, std::vector<std::string>{"<ann@example.org>"});
    EXPECT_NE(sent[0].data.find("Subject: CONFIRM " + token + "\r\n"), std::string::npos);
    EXPECT_NE(dlg.PendingRequests().requests[0].mailed, 0);
    CPendingRequests stored;
    std::string error;
    int reason = 0;
    ASSERT_EQ(CPendingFile::Load(stored, error, reason), CPendingFile::LoadResult::Loaded);
    // Memory and file must agree, or a restart would mail the confirmation a second time.
    EXPECT_EQ(stored.requests, dlg.PendingRequests().requests);
    check({});
    EXPECT_EQ(smtp_.Transactions().size(), 1u);  // mailed once

    // The owner answers three times: one confirmation, one short answer, and
    // nothing for the third that day; all three are filed, none posted.
    WriteFile("LRWListWelcome.txt", "Welcome.\r\n");
    // The replies differ in prefix and in the case of "CONFIRM", and all of them have to be
    // recognised as answers, not as posts.
    check({MakeMessage("ann@example.org", "Re: CONFIRM " + token),
           MakeMessage("ann@example.org", "RE: Re: CONFIRM " + token),
           MakeMessage("ann@example.org", "Re: confirm " + token)});
    sent = smtp_.Transactions();
    // One mail from the earlier check plus two now: the welcome and the short answer.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_NE(sent[1].data.find("Subject: RE: Subscribe\r\n"), std::string::npos);
    EXPECT_NE(sent[2].data.find("Subject: No such request, or it was already confirmed.\r\n"),
              std::string::npos);
    EXPECT_NE(sent[2].data.find("names no request that waits for confirmation"), std::string::npos);
    EXPECT_EQ(sent[2].recipients, std::vector<std::string>{"<ann@example.org>"});
    // The subscribe request and the three replies make four filed commands.
    EXPECT_EQ(CountMessages("LRWCmd.dat", kCountMark), 4);
    // A post would have created both of these files, so their absence shows that no reply was
    // treated as one.
    EXPECT_FALSE(fs::exists("LRWMsg.dat"));
    EXPECT_FALSE(fs::exists("LRWTemp1.txt"));
}

TEST_F(CheckMailCycleTest, ATopThatTimesOutLeavesEveryMessageOnTheServer) {
    // One second, well below the 1800 milliseconds of silence that end the script.
    Setup("Time Out", "1");
    Option("Auto Dialup", 1);
    Option("RAS Network", "Office");
    WriteFile("LRWHelp.txt", "Help text.\r\n");
    std::string help = MakeMessage("asker@example.org", "HELP");
    // Refusing CAPA leaves the client without pipelining, so it reads the answer to DELE 1 before
    // it sends TOP 2. Refusing UIDL must not stop it either. The second TOP reply breaks off
    // without its closing dot, so the client waits until the time-out.
    Pop3Login(pop_)
        .Expect("STAT\r\n")
        .Send("+OK 2 400\r\n")
        .Expect("CAPA\r\n")
        .Send("-ERR unknown command\r\n")
        .Expect("UIDL 1\r\n")
        .Send("-ERR no unique ids here\r\n")
        .Expect("TOP 1 50\r\n")
        .Send(Pop3Text(help))
        .Expect("RETR 1\r\n")
        .Send(Pop3Text(help))
        .Expect("DELE 1\r\n")
        .Send("+OK marked\r\n")
        .Expect("TOP 2 50\r\n")
        .Send("+OK\r\nFrom: late@example.org\r\n")
        .Silence(1800);
    pop_.Start();
    lorrow::testing::RedirectPort(kPop3Port, pop_.Port());
    ServeSmtp();
    CLorrowDlg& dlg = Start();

    dlg.CheckMail();
    ASSERT_TRUE(pop_.WaitDone(6000));
    EXPECT_TRUE(pop_.Failures().empty());
    // No QUIT, so the DELE of message 1 never takes effect.
    EXPECT_EQ(pop_.Received().find("QUIT"), std::string::npos);
    // The reply queued for message 1 is lost with the cycle.
    EXPECT_EQ(smtp_.Connections(), 0);
    EXPECT_EQ(dialup_.calls.back(), "hangup|77|Office");
    EXPECT_FALSE(dlg.CheckMailRunning());
    EXPECT_FALSE(ui_.TimedTexts().empty());
    // One step for the status, then 80 / 2 per message examined (the log-in
    // shows its own progress first).
    auto Tail = [](std::vector<std::string> events) {
        // Takes the last three events, or all of them if there are fewer, so the start of the
        // range cannot fall before the beginning.
        return std::vector<std::string>(events.end() - std::min<size_t>(events.size(), 3), events.end());
    };
    EXPECT_EQ(Tail(ui_.EventsStartingWith("status|")),
              (std::vector<std::string>{"status|Getting message status..", "status|Getting message 1",
                                        "status|Getting message 2"}));
    // With two messages a step is 80 / 2 = 40, so the 10 of the status step is followed by 50 and
    // 90.
    EXPECT_EQ(Tail(ui_.EventsStartingWith("percent|")),
              (std::vector<std::string>{"percent|10%", "percent|50%", "percent|90%"}));
}

TEST_F(CheckMailCycleTest, APipeliningServerGetsEachDeleWithTheNextTopAndARefusedDeleStillEndsTheCycle) {
    // The script reads TOP 2 before it answers DELE 1: a client that waited
    // for the answer first would stall until the time-out.
    struct Case {
        // The refused answer comes second, when the folder already holds the posts of the first
        // case.
        const char* deleAnswer;
        bool committed;
    } cases[] = {{"+OK marked\r\n", true}, {"-ERR cannot delete\r\n", false}};
    Option("Logging", 1);
    ServeSmtp();
    const std::string first = MakeMessage("ann@example.org", "First post");
    const std::string second = MakeMessage("bob@example.org", "Second post");
    // Before the first post is filed there is no such file, which counts as 0 posts.
    auto filedPosts = [] { return fs::exists("LRWMsg.dat") ? CountMessages("LRWMsg.dat", kCountMark) : 0; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleAnswer);
        CScriptedPeer pop;
        // CAPA offers PIPELINING, so the client may send DELE 1 and TOP 2 together. The script
        // then answers both in one piece, which also tests that the client splits the two replies
        // correctly.
        Pop3Login(pop)
            .Expect("STAT\r\n")
            .Send("+OK 2 400\r\n")
            .Expect("CAPA\r\n")
            .Send("+OK\r\nTOP\r\nPIPELINING\r\n.\r\n")
            .Expect("UIDL 1\r\n")
            .Send("-ERR no unique ids here\r\n")
            .Expect("TOP 1 50\r\n")
            .Send(Pop3Text(first))
            .Expect("RETR 1\r\n")
            .Send(Pop3Text(first))
            .Expect("DELE 1\r\n")
            .Expect("TOP 2 50\r\n")
            .Send(c.deleAnswer + Pop3Text(second));
        // If DELE 1 is refused the script ends after the joint reply, as the client must give up
        // there.
        if (c.committed) {
            // The last DELE has no TOP to go with it.
            pop.Expect("RETR 2\r\n")
                .Send(Pop3Text(second))
                .Expect("DELE 2\r\n")
                .Send("+OK marked\r\n")
                .Expect("QUIT\r\n")
                .Send("+OK bye\r\n");
        }
        pop.Start();
        lorrow::testing::RedirectPort(kPop3Port, pop.Port());
        CLorrowDlg& dlg = Start();
        ui_.events.clear();
        // The cases share one folder, so the count is taken before each cycle: it goes from 0 to 2
        // in the first case and has to stay at 2 in the second.
        const long long filed = filedPosts();
        dlg.CheckMail();
        ASSERT_TRUE(pop.WaitDone(6000));
        EXPECT_TRUE(pop.Failures().empty());
        if (c.committed) {
            EXPECT_EQ(filedPosts(), filed + 2);
            EXPECT_TRUE(ui_.TimedTexts().empty());
            // Logged as if each command had gone alone.
            std::string log = Log();
            // The replies arrive together, but the log must show the answer to DELE 1 before the
            // command that follows it. A missing answer fails as well, because npos is larger than
            // any position.
            EXPECT_LT(log.find("Reply: +OK marked"), log.find("TOP 2 50"));
        } else {
            // Given up without QUIT, so the server keeps both messages and
            // nothing of the cycle stands; the unread TOP reply is no matter.
            EXPECT_EQ(pop.Received().find("QUIT"), std::string::npos);
            EXPECT_EQ(filedPosts(), filed);
            EXPECT_FALSE(fs::exists("LRWTemp1.txt"));
            EXPECT_EQ(ui_.TimedTexts(), std::vector<std::string>{"Error on reply: -ERR cannot delete\r\n"});
        }
        EXPECT_FALSE(dlg.CheckMailRunning());
    }
}

TEST_F(CheckMailCycleTest, AFailedDeliveryLeavesTheRestForTheNextCycleAndNobodyGetsAPostTwice) {
    // More than one transaction can hold: 150 members are served as 100 and then 50.
    std::vector<std::string> members = Members("m", 150);
    ServeMailbox({MakeMessage("m0@example.org", "First post"), MakeMessage("m1@example.org", "Second post")});
    // The first post's first transaction goes through; the server dies in
    // the second.
    CScriptedPeer failing;
    // Greeting, then replies to the hello and to the sender command; the loop below accepts the
    // 100 recipients of the first transaction.
    failing.Send("220 ready\r\n").ExpectAny().Send("250 hello\r\n").ExpectAny().Send("250 ok\r\n");
    for (int i = 0; i < 100; ++i) {
        failing.ExpectAny().Send("250 ok\r\n");
    }
    failing.ExpectAny().Send("354 go on\r\n").ReadUntil("\r\n.\r\n").Send("250 queued\r\n");
    // The second transaction gets its sender accepted and loses the connection at its first
    // recipient, so none of the remaining 50 members has the post.
    failing.ExpectAny().Send("250 ok\r\n").ExpectAny().Close();
    failing.Start();
    lorrow::testing::RedirectPort(kSmtpPort, failing.Port());
    CLorrowDlg& dlg = Start();
    AddListMembers(members);

    dlg.CheckMail();
    ASSERT_TRUE(failing.WaitDone());
    EXPECT_EQ(failing.Connections(), 1);  // the second post was not tried
    EXPECT_TRUE(fs::exists("LRWTemp1.txt"));
    EXPECT_TRUE(fs::exists("LRWTemp2.txt"));
    // The stored index is the number of members served, so the next cycle resumes with the member
    // at index 100.
    EXPECT_EQ(CListDistributor::ReadListIndex("LRWTemp1.txt"), 100);
    EXPECT_EQ(pop_.Mailbox().size(), 0u);  // both were filed and deleted

    ServeSmtp();
    dlg.CheckMail();
    // A multiset keeps repeated recipients, so a member who got the same post twice would show up
    // with a count of 2.
    std::map<std::string, std::multiset<std::string>> received;  // subject -> recipients
    // The first 100 deliveries went to the failing peer and are missing from the other peer's
    // transactions, so they are entered by hand.
    for (int i = 0; i < 100; ++i) {
        received["First post"].insert("<" + members[i] + ">");
    }
    for (const CReceivedTransaction& t : smtp_.Transactions()) {
        std::string subject = t.data.find("First post") != std::string::npos ? "First post" : "Second post";
        received[subject].insert(t.recipients.begin(), t.recipients.end());
    }
    for (const char* subject : {"First post", "Second post"}) {
        // For the first post this is 100 + 50, for the second all 150 from the later cycle.
        EXPECT_EQ(received[subject].size(), 150u) << subject;
        for (const std::string& member : members) {
            EXPECT_EQ(received[subject].count("<" + member + ">"), 1u) << subject << " " << member;
        }
    }
    EXPECT_FALSE(fs::exists("LRWTemp1.txt"));
    EXPECT_FALSE(fs::exists("LRWTemp2.txt"));
    // The index file must go with its post; a leftover would make the next post under that name
    // skip its first members.
    EXPECT_FALSE(fs::exists("LRWTemp1.LI"));
}

TEST_F(CheckMailCycleTest, ATimerTickDuringACycleOnlyLogsThatOneIsRunning) {
    ServeMailbox({MakeMessage("m1@example.org", "A post")});
    ServeSmtp();
    CLorrowDlg& dlg = Start();
    AddListMembers({"m1@example.org", "m2@example.org"});
    int ticks = 0;
    // Called while the cycle waits and lets events through, which is where a real timer would
    // strike. The counter lets only the first call tick.
    ui_.onDispatch = [&] {
        if (ticks++ == 0) {
            dlg.OnCheckTimer();
        }
    };

    dlg.CheckMail();
    // The handler refers to a local variable of this test, so it is taken out as soon as the cycle
    // is over.
    ui_.onDispatch = nullptr;
    std::string log = Log();
    EXPECT_EQ(Occurrences(log, kHalted), 1);
    // The bar in front and the line end behind keep the halted line, which contains the same
    // words, out of this count.
    EXPECT_EQ(Occurrences(log, "| Begin Checkmail\r\n"), 1);
    // The running cycle went on undisturbed.
    EXPECT_EQ(pop_.Mailbox().size(), 0u);
    ASSERT_EQ(smtp_.Transactions().size(), 1u);
    EXPECT_EQ(smtp_.Transactions()[0].recipients.size(), 2u);
    EXPECT_FALSE(dlg.Context().window.nextCheckText.empty());
    EXPECT_FALSE(dlg.CheckMailRunning());
}

// With the main window minimised nothing disables it during a cycle, so its
// buttons and pages can be used from inside the cycle's waits: each is
// refused, and the cycle's connection, watchdog and lists stay its own.
TEST_F(CheckMailCycleTest, WhileACycleRunsUnseenTheOperatorsOtherOperationsAreRefused) {
    WriteFile("LRWDgst.dat",
              "\r\n<LRW>\r\nDate: x\r\nTo: y\r\nFrom: a@example.org\r\nSubject:  Digest item\r\n\r\n\r\n"
              "Body\r\n");
    // The count matches the one record in the file, so the digest could be sent; the refusal can
    // come from nothing but the running check.
    ProfileWriteInt(folder_.Ini(), kCurrentSection, "Digest", 1);
    ServeMailbox({MakeMessage("m1@example.org", "A post")});
    // Slow enough that the cycle's waits dispatch events; nothing else
    // would, with the progress window quiet.
    smtp_.AutoSmtp().AnswerSlowly(40);
    smtp_.Start();
    lorrow::testing::RedirectPort(kSmtpPort, smtp_.Port());
    ui_.minimised = true;
    CLorrowDlg& dlg = Start();
    AddListMembers({"a@example.org"});
    AddMember(dlg.Lists().digest, "reader@example.org", kStatusActive);

    const std::string busy = "A mail check is running. ";
    auto lastTimed = [&] { return ui_.TimedTexts().empty() ? std::string() : ui_.TimedTexts().back(); };
    struct Case {
        const char* name;
        // Returns what the operation itself returned and hands over the text it showed, so four
        // different operations can be checked in one loop.
        std::function<bool(std::string& shown)> action;
        std::string shown;
    } const cases[] = {
        {"Compile/Send Digest Now",
         [&](std::string& shown) {
             bool done = dlg.CompileAndSendDigest();
             shown = lastTimed();
             return done;
         },
         busy + "Digest not started."},
        {"Test Settings",
         [&](std::string& shown) {
             ServerCheckResult result;
             bool done = dlg.TestSettings(dlg.Context().settings, result);
             // A refused test reports a single step with the reason. With another number of steps
             // the count is shown, which makes the comparison fail readably.
             shown =
                 result.steps.size() == 1 ? result.steps[0] : "steps: " + std::to_string(result.steps.size());
             return done;
         },
         busy + "Test Settings not started."},
        {"a page's Add New",
         [&](std::string& shown) {
             // The change is passed in as a function and must not be run at all; the search for
             // the late member after the cycle confirms this.
             bool done = dlg.ChangeLists([&] {
                 AddMember(dlg.Lists().list, "late@example.org", kStatusActive);
                 return true;
             });
             shown = lastTimed();
             return done;
         },
         busy + "The member lists were not changed."},
        {"the folder lock itself", [&](std::string& shown) { return dlg.FolderLock().Take(shown); },
         "The list folder is in use by " + std::string(program_invocation_short_name) + " (pid " +
             std::to_string(::getpid()) + ")."},
    };
    std::vector<std::string> shown(std::size(cases));
    // Here -1 means not tried, 0 refused and 1 carried out. If the cycle never let events through,
    // the values would stay at -1 and the checks below would fail.
    std::vector<int> done(std::size(cases), -1);
    ui_.onDispatch = [&] {
        // Waits for the first event inside the cycle and then tries all four in a row; later
        // events find the first entry set and do nothing.
        if (done[0] == -1 && dlg.CheckMailRunning()) {
            for (size_t i = 0; i < std::size(cases); ++i) {
                done[i] = cases[i].action(shown[i]) ? 1 : 0;
            }
        }
    };
    EXPECT_TRUE(dlg.CheckMail());
    ui_.onDispatch = nullptr;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(done[i], 0);
        EXPECT_EQ(shown[i], cases[i].shown);
    }
    // The cycle went on undisturbed: the post went out, no digest, nobody
    // added under it.
    EXPECT_TRUE(pop_.Mailbox().empty());
    ASSERT_EQ(smtp_.Transactions().size(), 1u);
    EXPECT_NE(smtp_.Transactions()[0].data.find("A post"), std::string::npos);
    // The list in memory is looked at, since that is what the cycle was sending from.
    EXPECT_EQ(FindMember(dlg.Lists().list, "late@example.org"), nullptr);

    // Afterwards each runs.
    EXPECT_TRUE(dlg.CompileAndSendDigest());
    // The post of the cycle and now the digest, which shows that the refusal ended with the check.
    EXPECT_EQ(smtp_.Transactions().size(), 2u);
}

TEST_F(CheckMailCycleTest, ATimerTickWhileTheDigestIsSentIsTurnedAway) {
    WriteFile("LRWDgst.dat",
              "\r\n<LRW>\r\nDate: x\r\nTo: y\r\nFrom: a@example.org\r\nSubject:  Digest item\r\n\r\n\r\n"
              "Body\r\n");
    ProfileWriteInt(folder_.Ini(), kCurrentSection, "Digest", 1);
    // A post is waiting in the mailbox, so a tick that got through during the sending would
    // connect and take it.
    ServeMailbox({MakeMessage("m1@example.org", "A post")});
    ServeSmtp();
    CLorrowDlg& dlg = Start();
    AddMember(dlg.Lists().digest, "reader@example.org", kStatusActive);
    int ticks = 0;
    ui_.onDispatch = [&] {
        // The first event let through while the digest is being sent plays the timer; further
        // events pass without a tick.
        if (ticks++ == 0) {
            dlg.OnCheckTimer();
        }
    };

    dlg.CompileAndSendDigest();
    ui_.onDispatch = nullptr;
    EXPECT_EQ(Occurrences(Log(), "Begin Checkmail - HALTED - Digest being sent!"), 1);
    // The tick was turned away before a connection was made, so the mailbox is untouched until the
    // tick below.
    EXPECT_EQ(pop_.Connections(), 0);
    auto sent = smtp_.Transactions();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].data.find("Subject: QKDigest #1"), std::string::npos);
    EXPECT_NE(sent[0].data.find("Digest item"), std::string::npos);

    // Once the digest is out, the next tick checks the mailbox.
    dlg.OnCheckTimer();
    EXPECT_EQ(pop_.Connections(), 1);
    EXPECT_TRUE(pop_.Mailbox().empty());
}

}  // namespace
}  // namespace lorrow::test
