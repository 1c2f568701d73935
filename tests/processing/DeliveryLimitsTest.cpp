// Delivery against the server's rules: pipelined batches (RFC 2920), the
// day's recipient budget, replies that say the sender is over its limit,
// "too many recipients", temporary refusals that are tried again, and a
// server that refuses everyone for now.
#include <gtest/gtest.h>

#include <map>

#include "platform/Files.h"
#include "platform/Socket.h"
#include "processing/DeferredRecipients.h"
#include "processing/ListDistributor.h"
#include "processing/OutgoingQueue.h"
#include "processing/PostFiles.h"
#include "tests/processing/ProcessingFixture.h"
#include "tests/support/ScriptedPeer.h"

namespace lorrow {
namespace {

using test::CScriptedPeer;
using test::ReadFile;
using test::WriteFile;

constexpr std::time_t kDay = 24 * 60 * 60;

// FillList puts Member(i) at position i, so a saved list index reads directly as a member: 150
// means that m150 is the next one to be served.
std::string Member(int i) {
    return "m" + std::to_string(i) + "@example.org";
}

// The distributor talks to a scripted SMTP server on the local machine. Progress is kept in files
// beside the post, LRWTemp1.LI for the position in the list and LRWTemp1.DF for deferred members,
// so a second Send goes on where the first stopped. Tests that use several deliveries add up the
// recipients in copies_, to show that nobody is left out or served twice.
class DeliveryLimitsTest : public test::ProcessingTest {
protected:
    DeliveryLimitsTest() {
        context_.settings.smtpServer = "127.0.0.1";
        context_.settings.emailAddress = "list@example.org";
        context_.settings.timeOut = 5;
        WriteFile("LRWTemp1.txt", "*****\nDate:  d\r\nSubject: Hello\r\n\r\nbody\r\n");
    }
    // The redirect is set through a free function and would outlast the fixture, leaving a later
    // test connected to the port of a peer that is gone.
    ~DeliveryLimitsTest() override { lorrow::testing::ClearPortRedirects(); }

    // The script has to be complete before this call, which starts the peer and then sends
    // connections for the SMTP port to it. Each further peer in a test must be served anew, or the
    // distributor would still connect to the previous one.
    void Serve(CScriptedPeer& peer) {
        peer.Start();
        lorrow::testing::RedirectPort(kSmtpPort, peer.Port());
    }
    void FillList(int count) {
        lists_.list.members.clear();
        for (int i = 0; i < count; ++i) {
            lists_.list.members.push_back(CMember{Member(i), "", kStatusActive, ""});
        }
    }
    // True means that the walk through the list reached its end, even if members were refused or
    // deferred on the way; false means that the delivery stopped early.
    bool Send() { return distributor_.SendMsg(kListPost, "", "LRWTemp1.txt", " Hello", ""); }

    // Every recipient of every transaction so far, counted.
    void Count(const CScriptedPeer& peer) {
        for (const test::CReceivedTransaction& transaction : peer.Transactions()) {
            for (const std::string& recipient : transaction.recipients) {
                ++copies_[recipient];
            }
        }
    }
    // Every member got exactly one copy.
    void ExpectOneCopyEach(int members) {
        // The size is checked separately because the loop sees only recipients that got something;
        // a member left out would otherwise go unnoticed.
        EXPECT_EQ(copies_.size(), static_cast<size_t>(members));
        for (const auto& [recipient, copies] : copies_) {
            EXPECT_EQ(copies, 1) << recipient;
        }
    }
    // One entry per transaction the peer completed, with the number of recipients it accepted.
    // Refused recipients are not in the number, and a transaction ended by RSET has no entry.
    static std::vector<std::string> Sizes(const CScriptedPeer& peer) {
        std::vector<std::string> sizes;
        for (const test::CReceivedTransaction& transaction : peer.Transactions()) {
            sizes.push_back(std::to_string(transaction.recipients.size()));
        }
        return sizes;
    }
    // The command verbs the peer received outside DATA, without the RCPTs.
    static std::string Verbs(const std::string& received) {
        // Walks the received bytes line by line and keeps the first word of each command. RCPTs
        // are left out so that the result shows the course of the conversation whatever the number
        // of members, as in "EHLO MAIL DATA QUIT".
        std::string verbs;
        bool inData = false;
        size_t start = 0;
        while (start < received.size()) {
            size_t end = received.find("\r\n", start);
            std::string line =
                received.substr(start, end == std::string::npos ? std::string::npos : end - start);
            // A last line without a line end is taken as it is, and start moves to the end of the
            // text so that the loop finishes.
            start = end == std::string::npos ? received.size() : end + 2;
            // A refused DATA is followed by the next command, not the text.
            if (inData && (line == "RSET" || line == "QUIT" || line.rfind("MAIL FROM:", 0) == 0)) {
                inData = false;
            }
            // Inside the message text a line with a single dot ends it; the other lines are
            // skipped so that words of the post are not taken for commands.
            if (inData) {
                inData = line != ".";
                continue;
            }
            // "MAIL FROM:<...>" is cut at the space. A command without space or colon, such as
            // "DATA", is kept whole, because substr accepts npos as a length.
            std::string verb = line.substr(0, line.find_first_of(" :"));
            if (verb == "RCPT" || verb.empty()) {
                continue;
            }
            // Set as soon as DATA is seen, without knowing the server's answer; the check above
            // takes it back when a command follows in place of text.
            inData = verb == "DATA";
            verbs += (verbs.empty() ? "" : " ") + verb;
        }
        return verbs;
    }

    // The order of these members matters: the connection goes into the transaction, and that with
    // the lists into the distributor, so each must exist before the next.
    CMemberLists lists_{ui_};
    CServerConnection connection_{context_};
    CSmtpTransaction smtp_{context_, connection_};
    CListDistributor distributor_{context_, lists_, smtp_};
    std::map<std::string, int> copies_;
};

TEST_F(DeliveryLimitsTest, APipelinedBatchGoesOutAsOneGroupAndRepliesMatchByPosition) {
    context_.settings.pipelining = 1;
    CScriptedPeer peer;
    peer.AutoSmtp().OfferPipelining().ExpectPipelinedGroups().RefuseRecipient(Member(3)).RefuseRecipient(
        Member(150));
    Serve(peer);
    FillList(250);
    // m7 keeps its position in the list but gets no RCPT, so its batch is one short.
    lists_.list.members[7].status = kStatusInactive;
    ASSERT_TRUE(Send());
    peer.WaitDone();
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(peer.Failures().empty()) << peer.Failures().front();
    // MAIL, the RCPTs and DATA of the first batch, byte for byte in one piece.
    std::string group = "MAIL FROM: <list@example.org>\r\n";
    for (int i = 0; i < 100; ++i) {
        // A batch is 100 positions of the list, not 100 recipients: with m7 inactive the first
        // group holds 99 RCPTs.
        group += i == 7 ? "" : "RCPT TO:<" + Member(i) + ">\r\n";
    }
    group += "DATA\r\n";
    EXPECT_NE(peer.Received().find("EHLO 127.0.0.1\r\n" + group), std::string::npos);
    // Positions 0 to 99 less the inactive m7 and the refused m3 give 98, positions 100 to 199 less
    // the refused m150 give 99, and the remaining 50 are all accepted.
    EXPECT_EQ(Sizes(peer), (std::vector<std::string>{"98", "99", "50"}));
    Count(peer);
    EXPECT_EQ(copies_.count("<" + Member(3) + ">"), 0u);
    EXPECT_EQ(copies_.count("<" + Member(4) + ">"), 1u);
    EXPECT_EQ(Verbs(peer.Received()), "EHLO MAIL DATA MAIL DATA MAIL DATA QUIT");
    std::string log = Log();
    // The count in the log is the position in the list, so it ends at 250 although one member was
    // skipped.
    EXPECT_NE(log.find("Sending: (250 of 250)RCPT TO:<" + Member(249) + ">"), std::string::npos);
    EXPECT_NE(log.find("Error on reply: 550 5.1.1 <" + Member(150) + ">"), std::string::npos);
    ASSERT_EQ(ui_.TimedTexts().size(), 1u);
    // The two refusals fall in different batches and are still reported in a single box. Here
    // rfind with position 0 tests whether the text starts with these words.
    EXPECT_EQ(ui_.TimedTexts()[0].rfind("The server refused 2 recipient(s)", 0), 0u);
    EXPECT_EQ(CListDistributor::ReadListIndex("LRWTemp1.txt"), 0);
}

TEST_F(DeliveryLimitsTest, TheConversationFollowsWhatTheServerOffersAndAnswers) {
    struct Case {
        const char* name;
        bool pipelining;
        std::function<void(CScriptedPeer&)> setUp;
        int members;
        bool sent;
        std::string verbs;
        std::vector<std::string> sizes;
    };
    // The verbs tell the cases apart. With pipelining the DATA has already gone out with the group
    // when the refusals arrive, so a transaction without recipients, or with a refused MAIL, shows
    // DATA followed by RSET. Refusing all recipients still counts as sent; the refused MAIL is the
    // one case that does not.
    const Case cases[] = {
        {"pipelining off speaks HELO as always",
         false,
         [](CScriptedPeer&) {},
         3,
         true,
         "HELO MAIL DATA QUIT",
         {"3"}},
        {"no PIPELINING offered: one command at a time",
         true,
         [](CScriptedPeer&) {},
         3,
         true,
         "EHLO MAIL DATA QUIT",
         {"3"}},
        {"EHLO refused: HELO",
         true,
         [](CScriptedPeer& p) { p.RefuseEhlo(); },
         3,
         true,
         "EHLO HELO MAIL DATA QUIT",
         {"3"}},
        {"every recipient refused: RSET",
         true,
         [](CScriptedPeer& p) {
             // Both members of the list are refused, so no transaction is completed and the
             // expected sizes are empty.
             p.OfferPipelining().ExpectPipelinedGroups().RefuseRecipient(Member(0)).RefuseRecipient(
                 Member(1));
         },
         2,
         true,
         "EHLO MAIL DATA RSET QUIT",
         {}},
        {"refused MAIL stops the delivery",
         true,
         [](CScriptedPeer& p) { p.OfferPipelining().AnswerMail("554 5.7.1 Sender refused\r\n"); },
         3,
         false,
         "EHLO MAIL DATA RSET QUIT",
         {}},
        {"452 part-way, pipelined",
         true,
         [](CScriptedPeer& p) {
             // The server takes 40 recipients per transaction, so 100 members need three: 40, 40
             // and 20. Those refused with this reply are carried over to the next transaction and
             // not treated as bad addresses.
             p.OfferPipelining().ExpectPipelinedGroups().LimitRecipients(40,
                                                                         "452 4.5.3 Too many recipients\r\n");
         },
         100,
         true,
         "EHLO MAIL DATA MAIL DATA MAIL DATA QUIT",
         {"40", "40", "20"}},
        {"452 part-way, one at a time",
         false,
         [](CScriptedPeer& p) { p.LimitRecipients(40, "452 4.5.3 Too many recipients\r\n"); },
         100,
         true,
         "HELO MAIL DATA MAIL DATA MAIL DATA QUIT",
         {"40", "40", "20"}},
        // 1,000 RCPTs are about 30 KB: written a window ahead of the
        // replies, read as they come, so neither side's buffers fill up.
        {"a group larger than the window",
         true,
         [&](CScriptedPeer& p) {
             p.OfferPipelining();
             // setUp runs after the loop has set the batch size to 100, so this value holds for
             // the delivery of this case and is reset for the next.
             context_.settings.batchSize = 1000;
         },
         1000,
         true,
         "EHLO MAIL DATA QUIT",
         {"1000"}},
        {"slow answers",
         true,
         [](CScriptedPeer& p) { p.OfferPipelining().ExpectPipelinedGroups().AnswerSlowly(20); },
         5,
         true,
         "EHLO MAIL DATA QUIT",
         {"5"}},
    };
    // The order in the loop matters: settings and list first, then the script of the case on top
    // of the automatic answers, and Serve last, since it starts the peer.
    for (const Case& c : cases) {
        context_.settings.batchSize = 100;
        context_.settings.pipelining = c.pipelining ? 1 : 0;
        FillList(c.members);
        ui_.events.clear();
        CScriptedPeer peer;
        peer.AutoSmtp();
        c.setUp(peer);
        Serve(peer);
        EXPECT_EQ(Send(), c.sent) << c.name;
        peer.WaitDone();
        EXPECT_TRUE(peer.Failures().empty()) << c.name << ": " << peer.Failures().front();
        EXPECT_EQ(Verbs(peer.Received()), c.verbs) << c.name;
        EXPECT_EQ(Sizes(peer), c.sizes) << c.name;
        EXPECT_EQ(CListDistributor::ReadListIndex("LRWTemp1.txt"), 0) << c.name;
        // Removed so that the next case begins at the first member and finds no position file from
        // this one.
        lorrow::RemoveFile(CListDistributor::ListIndexFile("LRWTemp1.txt"));
    }
    EXPECT_NE(Log().find("Error on reply: 554 5.7.1 Sender refused"), std::string::npos);
}

TEST_F(DeliveryLimitsTest, ARateLimitReplyStopsTheDeliveryWhichResumesNextCycle) {
    struct Case {
        const char* name;
        bool pipelining;
        std::function<void(CScriptedPeer&)> limit;
        int resumeAt;
    };
    // Each case stops in the second batch of 100. With a limit at m150, m100 to m149 were accepted
    // and get the post, so the position left is 150. In the 421 case the first MAIL is answered
    // normally and the second is not, so 100 members are served and the position is 100.
    const Case cases[] = {
        {"5.4.5 to a RCPT", false,
         [](CScriptedPeer& p) {
             p.AnswerRecipient(Member(150), "550 5.4.5 Daily user sending limit exceeded\r\n", 1);
         },
         150},
        {"4.4.5 to a RCPT, pipelined", true,
         [](CScriptedPeer& p) {
             // Once over its limit, the server refuses the rest of the group.
             p.OfferPipelining().ExpectPipelinedGroups();
             // The refusals run to the end of the group, so the accepted recipients are exactly
             // those before m150 and the transaction can be completed for them. Had later ones
             // been accepted, one position could not describe who was served.
             for (int i = 150; i < 200; ++i) {
                 p.AnswerRecipient(Member(i), "451 4.4.5 Sending rate exceeded\r\n", 1);
             }
         },
         150},
        {"421 to MAIL", false,
         [](CScriptedPeer& p) { p.AnswerMail("250 ok\r\n").AnswerMail("421 4.7.0 Too many messages\r\n"); },
         100},
    };
    for (const Case& c : cases) {
        context_.settings.pipelining = c.pipelining ? 1 : 0;
        FillList(250);
        // Cleared per case and not between the two peers, because the copies of the stopped and
        // the resumed delivery are to be added up.
        copies_.clear();
        ui_.events.clear();
        {
            // The inner block ends the first peer before the second one takes over the redirected
            // port.
            CScriptedPeer peer;
            peer.AutoSmtp();
            c.limit(peer);
            Serve(peer);
            EXPECT_FALSE(Send()) << c.name;
            peer.WaitDone();
            Count(peer);
        }
        EXPECT_EQ(CListDistributor::ReadListIndex("LRWTemp1.txt"), c.resumeAt) << c.name;
        EXPECT_TRUE(ui_.TimedTexts().empty()) << c.name << ": no box for a limit";
        EXPECT_NE(Log().find("the delivery of LRWTemp1.txt goes on at the next check"), std::string::npos);
        CScriptedPeer peer;
        peer.AutoSmtp();
        Serve(peer);
        EXPECT_TRUE(Send()) << c.name;
        peer.WaitDone();
        Count(peer);
        // Stopping and resuming must neither skip nor repeat a member, so the two deliveries
        // together give 250 single copies.
        ExpectOneCopyEach(250);
    }
}

TEST_F(DeliveryLimitsTest, TheDailyLimitStopsTheDeliveryUntilTheNextDay) {
    context_.settings.dailyLimit = 120;
    FillList(250);
    lists_.list.members[5].status = kStatusInactive;  // visited, not counted
    struct Cycle {
        std::time_t at;
        bool sent;
        int connections;
        std::vector<std::string> sizes;
        int listIndex;
        // What the front end was told of the stop (the day it renews).
        std::vector<std::string> reported;
    };
    const std::time_t day1 = clock_.Now();
    // The budget renews at midnight and not 24 hours after it was used up. These texts are fixed,
    // so they hold only while the fixture's clock starts on the day before the first of them.
    const std::string renewsDay2 = "daily-limit|120|Wednesday, January 08, 1997 00:00";
    const std::string renewsDay3 = "daily-limit|120|Thursday, January 09, 1997 00:00";
    // Day 1: positions 0 to 99 hold 99 active members, and 21 more make 120, so m120 is the last
    // and the index is 121. Day 2: 100 from positions 121 to 220 and 20 more reach 241. Day 3: the
    // last 9, after which the index is back at 0.
    const Cycle cycles[] = {
        {day1, false, 1, {"99", "21"}, 121, {renewsDay2}},
        // The same day: not even a connection.
        {day1 + 3600, false, 0, {}, 121, {renewsDay2}},
        {day1 + kDay, false, 1, {"100", "20"}, 241, {renewsDay3}},
        {day1 + 2 * kDay, true, 1, {"9"}, 0, {}},
    };
    for (const Cycle& cycle : cycles) {
        SCOPED_TRACE(cycle.at - day1);
        // Events are not cleared between cycles, so the earlier ones are counted here and skipped
        // in the comparison below.
        const size_t before = ui_.EventsStartingWith("daily-limit|").size();
        clock_.Set(cycle.at);
        CScriptedPeer peer;
        peer.AutoSmtp();
        Serve(peer);
        EXPECT_EQ(Send(), cycle.sent);
        // Where the budget is already used up no connection is made, and there is no conversation
        // to wait for.
        if (cycle.connections > 0) {
            peer.WaitDone();
        }
        EXPECT_EQ(peer.Connections(), cycle.connections);
        EXPECT_EQ(Sizes(peer), cycle.sizes);
        EXPECT_EQ(CListDistributor::ReadListIndex("LRWTemp1.txt"), cycle.listIndex);
        const std::vector<std::string> reported = ui_.EventsStartingWith("daily-limit|");
        EXPECT_EQ(
            std::vector<std::string>(reported.begin() + static_cast<std::ptrdiff_t>(before), reported.end()),
            cycle.reported);
        Count(peer);
    }
    // 250 members less the inactive m5.
    ExpectOneCopyEach(249);
    EXPECT_NE(Log().find("Daily Limit of 120 recipients reached; the delivery of LRWTemp1.txt goes on after "
                         "Wednesday, January 08, 1997 00:00"),
              std::string::npos);
    EXPECT_FALSE(ui_.EventsStartingWith("status|Daily Limit of 120 recipients reached").empty());
}

TEST_F(DeliveryLimitsTest, TemporarilyRefusedMembersAreTriedAloneLaterAndDroppedAfterThreeDays) {
    FillList(8);
    const std::time_t start = clock_.Now();
    // One peer serves all the deliveries of this test, so its answers carry on: m2 is put off once
    // and then accepted, m4 is put off each time it is asked, and m6 is put off once and then
    // refused for good.
    CScriptedPeer peer;
    peer.AutoSmtp()
        .AnswerRecipient(Member(2), "450 4.2.0 Greylisted, try again\r\n", 1)
        .AnswerRecipient(Member(4), "450 4.2.0 Mailbox busy\r\n")
        .AnswerRecipient(Member(6), "451 4.3.0 Try again\r\n", 1)
        .RefuseRecipient(Member(6));
    Serve(peer);
    // The delivery counts as finished although three members are missing; they wait in the
    // deferred file and not in the list position.
    ASSERT_TRUE(Send());
    EXPECT_TRUE(CListDistributor::HasDeferred("LRWTemp1.txt"));
    CDeferredRecipients deferred(CPostFiles::Resolve("LRWTemp1.txt").DeferredFile());
    ASSERT_TRUE(deferred.Load());
    ASSERT_EQ(deferred.Count(), 3);
    EXPECT_EQ(deferred.Entries()[0].address, Member(2));
    // The time of the first refusal is stored because the three days are counted from it, not from
    // the latest try.
    EXPECT_EQ(deferred.Entries()[0].firstFailure, start);
    EXPECT_TRUE(ui_.TimedTexts().empty()) << "a deferral is no refusal";

    // An hour later: the deferred alone; m2 gets it, m6 is refused for good.
    clock_.Set(start + 3600);
    ASSERT_TRUE(Send());
    EXPECT_TRUE(CListDistributor::HasDeferred("LRWTemp1.txt"));
    // Three days after the first refusal: m4 is dropped without a try.
    clock_.Set(start + 3 * kDay);
    // Exactly three days after the first refusal is already too late for m4. As it was the last
    // one waiting, the deferred file goes away too.
    ASSERT_TRUE(Send());
    peer.WaitDone();
    EXPECT_FALSE(CListDistributor::HasDeferred("LRWTemp1.txt"));
    EXPECT_FALSE(FileExists("LRWTemp1.DF"));
    EXPECT_EQ(CListDistributor::ReadListIndex("LRWTemp1.txt"), 0);

    // 8 members less the 3 deferred give 5, then m2 alone gives 1. There is no entry for the third
    // delivery, which had nobody left to serve.
    EXPECT_EQ(Sizes(peer), (std::vector<std::string>{"5", "1"}));
    Count(peer);
    EXPECT_EQ(copies_.count("<" + Member(2) + ">"), 1u);
    EXPECT_EQ(copies_.count("<" + Member(4) + ">"), 0u);
    std::string log = Log();
    EXPECT_NE(log.find("Deferred recipient " + Member(6) + " of LRWTemp1.txt dropped: refused"),
              std::string::npos);
    EXPECT_NE(
        log.find("Deferred recipient " + Member(4) + " of LRWTemp1.txt dropped: still refused after 3 days"),
        std::string::npos);
    EXPECT_NE(log.find("Sending: (deferred 1 of 3)RCPT TO:<" + Member(2) + ">"), std::string::npos);
}

// One member's refusal is told by its codes: a refusal of that member defers
// or refuses it alone, the sender's limit stops the delivery with nobody
// deferred, and "the transaction is full" moves the rest to the next one.
TEST_F(DeliveryLimitsTest, OneMembersRefusalIsToldByItsCodesNotItsWords) {
    struct Case {
        const char* reply;
        bool pipelining;
        bool sent;                        // the first delivery's result
        std::vector<std::string> first;   // its transactions' sizes
        int listIndex;                    // the position it leaves
        bool deferred;                    // m2 waits in the deferred file
        std::vector<std::string> second;  // the next delivery's, to the end
    };
    // m2 is the third of six members. When it is deferred, the other 5 get the post and the index
    // is 6. When the sender's limit is met one at a time, m0 and m1 are served and the index is 2.
    // The plain 452 and the 452 4.5.3 have nearly the same words but end differently: without the
    // second code just m2 is deferred, with it m2 to m5 follow in a second transaction.
    const Case cases[] = {
        // Deferred alone: the walk is over (6) and m2 gets it at the next check.
        {"452 4.2.2 Mailbox over quota\r\n", false, true, {"5"}, 6, true, {"1"}},
        {"450 4.2.1 receiving mail at a rate that prevents additional messages\r\n",
         false,
         true,
         {"5"},
         6,
         true,
         {"1"}},
        {"451 4.7.1 Greylisted, try again later\r\n", false, true, {"5"}, 6, true, {"1"}},
        {"451 4.7.1 Greylisted, try again later\r\n", true, true, {"5"}, 6, true, {"1"}},
        {"452 Too many recipients\r\n", false, true, {"5"}, 6, true, {"1"}},
        {"452 Too many recipients\r\n", true, true, {"5"}, 6, true, {"1"}},
        // The sender's limit: those before it have the post, nobody is
        // deferred, the next check goes on at m2.
        {"550 5.4.5 Daily user sending limit exceeded\r\n", false, false, {"2"}, 2, false, {"4"}},
        // Pipelined, m3 to m5 were accepted after it: the transaction is given
        // up, nobody had it.
        {"550 5.4.5 Daily user sending limit exceeded\r\n", true, false, {}, 0, false, {"6"}},
        // 421: the server closes; nothing of the transaction counts.
        {"421 4.7.0 Try again later, closing connection\r\n", false, false, {}, 0, false, {"6"}},
        {"421 4.7.0 Try again later, closing connection\r\n", true, false, {}, 0, false, {"6"}},
        // Full: the rest go in the next transaction at once.
        {"452 4.5.3 Error: too many recipients\r\n", false, true, {"2", "4"}, 0, false, {}},
    };
    for (const Case& c : cases) {
        std::string name = std::string(c.pipelining ? "pipelined " : "") + c.reply;
        context_.settings.pipelining = c.pipelining ? 1 : 0;
        FillList(6);
        copies_.clear();
        ui_.events.clear();
        // Each case has to start its walk at m0, whatever position the last one left behind.
        lorrow::RemoveFile("LRWTemp1.LI");
        {
            CScriptedPeer peer;
            // The reply is given once. This matters for the full transaction, where the same peer
            // is asked about m2 again and must then accept it.
            peer.AutoSmtp().AnswerRecipient(Member(2), c.reply, 1);
            if (c.pipelining) {
                peer.OfferPipelining().ExpectPipelinedGroups();
            }
            Serve(peer);
            EXPECT_EQ(Send(), c.sent) << name;
            peer.WaitDone();
            EXPECT_TRUE(peer.Failures().empty()) << name;
            EXPECT_EQ(Sizes(peer), c.first) << name;
            Count(peer);
        }
        // An index of 6, the length of the list, says that the walk is over and the deferred
        // member alone remains; 0 says that the next walk begins at the top.
        EXPECT_EQ(CListDistributor::ReadListIndex("LRWTemp1.txt"), c.listIndex) << name;
        EXPECT_EQ(CListDistributor::HasDeferred("LRWTemp1.txt"), c.deferred) << name;
        EXPECT_EQ(FileExists("LRWTemp1.DF"), c.deferred) << name;
        EXPECT_TRUE(ui_.TimedTexts().empty()) << name << ": no box";
        // A case that was sent with nobody deferred has nothing left, so a second delivery would
        // start the whole list over and spoil the count.
        if (!c.sent || c.deferred) {
            CScriptedPeer peer;
            peer.AutoSmtp();
            Serve(peer);
            EXPECT_TRUE(Send()) << name;
            peer.WaitDone();
            EXPECT_EQ(Sizes(peer), c.second) << name;
            Count(peer);
        }
        SCOPED_TRACE(name);
        // Whichever way the refusal was handled, the one or two deliveries together must reach all
        // six members once.
        ExpectOneCopyEach(6);
        EXPECT_FALSE(FileExists("LRWTemp1.DF"));
    }
}

// A server that refuses everyone for now is not asked about every member:
// after 10 deferrals in a row (across transactions) the delivery stops, the
// 10 deferred and the rest untouched, and goes on at the next check.
TEST_F(DeliveryLimitsTest, TenDeferralsInARowStopTheDelivery) {
    for (bool pipelining : {false, true}) {
        SCOPED_TRACE(pipelining ? "pipelined" : "one at a time");
        context_.settings.pipelining = pipelining ? 1 : 0;
        // With batches of 8 the run of deferrals crosses a transaction: m5 to m7 are 3 in the
        // first, m8 to m14 are 7 in the second. A count started anew per transaction would not
        // reach 10 there.
        context_.settings.batchSize = 8;
        FillList(30);
        copies_.clear();
        lorrow::RemoveFile("LRWTemp1.LI");
        {
            CScriptedPeer peer;
            peer.AutoSmtp();
            if (pipelining) {
                peer.OfferPipelining().ExpectPipelinedGroups();
            }
            for (int i = 5; i < 30; ++i) {
                peer.AnswerRecipient(Member(i), "450 4.3.2 Service currently unavailable\r\n", 1);
            }
            Serve(peer);
            EXPECT_FALSE(Send());
            peer.WaitDone();
            EXPECT_TRUE(peer.Failures().empty());
            // m0-m4 accepted, m5-m14 deferred, the second transaction reset.
            EXPECT_EQ(Sizes(peer), std::vector<std::string>{"5"});
            // Both ways the second transaction has no accepted recipient and is reset. Pipelined,
            // its DATA had already gone out with the group; one at a time, RSET comes in its
            // place.
            EXPECT_EQ(Verbs(peer.Received()),
                      pipelining ? "EHLO MAIL DATA MAIL DATA RSET QUIT" : "HELO MAIL DATA MAIL RSET QUIT");
            // Pipelined, m15 is part of the group m8 to m15 and has been asked before the tenth
            // deferral is read, so this check holds for single commands alone.
            if (!pipelining) {
                EXPECT_EQ(peer.Received().find("RCPT TO:<" + Member(15) + ">"), std::string::npos);
            }
            Count(peer);
        }
        // m15 is the first member not yet dealt with. Even where the pipelined server answered for
        // it, it is not deferred but left to the walk.
        EXPECT_EQ(CListDistributor::ReadListIndex("LRWTemp1.txt"), 15);
        CDeferredRecipients deferred(CPostFiles::Resolve("LRWTemp1.txt").DeferredFile());
        ASSERT_TRUE(deferred.Load());
        ASSERT_EQ(deferred.Count(), 10);
        EXPECT_EQ(deferred.Entries().front().address, Member(5));
        EXPECT_EQ(deferred.Entries().back().address, Member(14));
        EXPECT_NE(Log().find("The server refused 10 recipients in a row for now (450 4.3.2 Service currently "
                             "unavailable); the delivery of LRWTemp1.txt goes on at the next check"),
                  std::string::npos);

        CScriptedPeer peer;
        peer.AutoSmtp();
        Serve(peer);
        // The 10 deferred go out in batches of 8 and 2, then m15 to m29 are 15 members in batches
        // of 8 and 7.
        EXPECT_TRUE(Send());
        peer.WaitDone();
        // The 10 alone, then the walk from m15 on.
        EXPECT_EQ(Sizes(peer), (std::vector<std::string>{"8", "2", "8", "7"}));
        Count(peer);
        // 5 from the stopped delivery, 10 deferred and 15 from the resumed walk make 30.
        ExpectOneCopyEach(30);
    }
}

// A server that answers 421 closes the connection: the replies after it
// never come, and that is the server's limit, not a failure to report.
TEST_F(DeliveryLimitsTest, A421ThatClosesThePipelinedGroupStopsTheDeliveryWithoutABox) {
    context_.settings.pipelining = 1;
    FillList(3);
    CScriptedPeer peer;
    // The script is written out by hand to end in the middle of a group: MAIL and m0 are accepted,
    // m1 gets the 421, and the connection closes before m2 and DATA are answered.
    peer.Send("220 ready\r\n")
        .Expect("EHLO 127.0.0.1\r\n")
        .Send("250-mail.test\r\n250 PIPELINING\r\n")
        .ReadUntil("DATA\r\n")
        .Send("250 2.1.0 Ok\r\n250 2.1.5 Ok\r\n421 4.7.0 Too many errors, closing\r\n")
        .Close();
    Serve(peer);
    EXPECT_FALSE(Send());
    peer.WaitDone();
    EXPECT_TRUE(ui_.TimedTexts().empty());
    // The 250 for m0 does not count, since the text of the post was not sent; the next delivery
    // has to begin with m0 again.
    EXPECT_EQ(CListDistributor::ReadListIndex("LRWTemp1.txt"), 0);
    EXPECT_NE(Log().find("The server limits sending (421 4.7.0 Too many errors, closing); the delivery of "
                         "LRWTemp1.txt goes on at the next check"),
              std::string::npos)
        << Log();
}

}  // namespace
}  // namespace lorrow
