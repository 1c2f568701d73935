/*
 * Drives list posts, single replies and digests through SendMsg against a scripted SMTP peer on
 * the local machine, and checks who is addressed, in which transactions and with which header. A
 * test scripts a peer, lets Serve redirect the SMTP port to it, sends, and waits for the peer to
 * finish before it looks at what was received. The thread through most tests is the list index
 * stored beside the message file: it moves on as batches are completed, survives a failure so that
 * the next run resumes there, and returns to 0 when the delivery is done.
 */
#include "processing/ListDistributor.h"

#include "processing/OutgoingQueue.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Socket.h"
#include "tests/processing/ProcessingFixture.h"
#include "tests/support/FixedTime.h"
#include "tests/support/MessageIds.h"
#include "tests/support/ScriptedPeer.h"

namespace lorrow {
namespace {

using test::CScriptedPeer;
using test::ProcessingTest;
using test::ReadFile;
using test::WriteFile;

std::string Member(int i) {
    return "m" + std::to_string(i) + "@example.org";
}

// Holds the distributor with the objects it works on. smtp_ takes connection_, and distributor_
// takes lists_ and smtp_, so the order of declaration has to stay as it is.
class ListDistributorTest : public ProcessingTest {
protected:
    ListDistributorTest() {
        context_.settings.smtpServer = "127.0.0.1";
        context_.settings.emailAddress = "list@example.org";
        context_.settings.timeOut = 5;
        // The first line ends in a bare LF on purpose of the check in the batch test, which
        // expects it on the wire as "*****" with CR LF.
        WriteFile("LRWTemp1.txt", "*****\nDate:  d\r\nSubject: Hello\r\n\r\nbody\r\n");
    }
    // The redirect outlives the fixture object; without this the next test would connect to the
    // port of a peer that is gone.
    ~ListDistributorTest() override { lorrow::testing::ClearPortRedirects(); }

    // The peer is started before its port is asked for. Calling Serve again sends later
    // connections to the new peer, which the resume test relies on.
    void Serve(CScriptedPeer& peer) {
        peer.Start();
        lorrow::testing::RedirectPort(kSmtpPort, peer.Port());
    }
    // Appends to what is there and numbers from 0, so a test that fills the same list twice has to
    // clear it first.
    void FillList(CMembers& members, int count, const char* status = kStatusActive) {
        for (int i = 0; i < count; ++i) {
            members.members.push_back(CMember{Member(i), "", status, ""});
        }
    }
    bool Send(int kind = kListPost, const std::string& recipient = "") {
        return distributor_.SendMsg(kind, recipient, "LRWTemp1.txt", " Hello", "");
    }
    static std::vector<std::string> Bracketed(int from, int to) {
        std::vector<std::string> addresses;
        for (int i = from; i < to; ++i) {
            addresses.push_back("<" + Member(i) + ">");
        }
        return addresses;
    }
    // Every command line the peer received outside DATA, by its verb.
    static std::vector<std::string> Verbs(const std::string& received) {
        std::vector<std::string> verbs;
        bool inData = false;
        size_t start = 0;
        while (start < received.size()) {
            size_t end = received.find("\r\n", start);
            std::string line =
                received.substr(start, end == std::string::npos ? std::string::npos : end - start);
            start = end == std::string::npos ? received.size() : end + 2;
            // Message text is passed over up to the line with a single dot, so a body line that
            // looks like a command is not counted. This takes for granted that the peer accepted
            // DATA; after a refusal the commands that follow would be skipped as text.
            if (inData) {
                inData = line != ".";
                continue;
            }
            // "MAIL FROM:<a@b>" is cut at the blank and gives MAIL. QUIT has neither blank nor
            // colon, and substr then returns the whole line.
            std::string verb = line.substr(0, line.find_first_of(" :"));
            if (verb == "DATA") {
                inData = true;
            }
            // RCPT is left out so that the expected sequences stay short and do not depend on the
            // number of members.
            if (verb != "RCPT") {
                verbs.push_back(verb);
            }
        }
        return verbs;
    }

    CMemberLists lists_{ui_};
    CServerConnection connection_{context_};
    CSmtpTransaction smtp_{context_, connection_};
    CListDistributor distributor_{context_, lists_, smtp_};
};

// With 250 members the batches are 0 to 99, 100 to 199 and 200 to 249, all over one connection.
TEST_F(ListDistributorTest, ListGoesOutInBatchesOfAHundredOnOneConversation) {
    CScriptedPeer peer;
    peer.AutoSmtp();
    Serve(peer);
    FillList(lists_.list, 250);
    // The blanks must be gone from the RCPT command and, as checked further down, from the stored
    // member as well.
    lists_.list.members[7].address = "  " + Member(7);
    // The resume position as it stands whenever the delivery waits; the final
    // 0 is written just before QUIT. A clock that runs fast lets every step
    // dispatch.
    long long milliseconds = 0;
    lorrow::testing::CProgressMilliseconds fastClock(
        [&] { return milliseconds += CProgressWindow::kDispatchMilliseconds; });
    std::vector<std::string> positions;
    ui_.onDispatch = [&] {
        std::string index = ReadFile(CListDistributor::ListIndexFile("LRWTemp1.txt"));
        // The index file may not exist yet at the first dispatches, and many dispatches see the
        // same content. Dropping empty and repeated readings leaves the sequence of changes.
        if (!index.empty() && (positions.empty() || positions.back() != index)) {
            positions.push_back(index);
        }
    };
    ASSERT_TRUE(Send());
    peer.WaitDone();
    EXPECT_EQ(peer.Connections(), 1);
    auto transactions = peer.Transactions();
    ASSERT_EQ(transactions.size(), 3u);
    EXPECT_EQ(transactions[0].recipients, Bracketed(0, 100));
    EXPECT_EQ(transactions[1].recipients, Bracketed(100, 200));
    EXPECT_EQ(transactions[2].recipients, Bracketed(200, 250));
    EXPECT_EQ(lists_.list.members[7].address, Member(7));
    EXPECT_EQ(positions,
              (std::vector<std::string>{"[List Index]\r\nCount=100\r\n", "[List Index]\r\nCount=200\r\n"}));
    EXPECT_EQ(CListDistributor::ReadListIndex("LRWTemp1.txt"), 0);
    // One message in three transactions: one Message-ID on the list's domain.
    std::vector<std::string> ids;
    for (const auto& transaction : transactions) {
        // MaskMessageIds also appends the id it replaced to ids, one for each transaction, which
        // is why three are expected below.
        EXPECT_NE(test::MaskMessageIds(transaction.data, &ids)
                      .find("Subject:  Hello\r\nTo: Lorrow <list@example.org>\r\nMessage-ID: <id>\r\n"
                            "X-Loop: list@example.org\r\n*****\r\nDate:  d\r\n"),
                  std::string::npos)
            << transaction.data.substr(0, 300);
    }
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], ids[2]);
    EXPECT_EQ(ids[0].rfind("<lorrow."), 0u);
    // "@example.org>" is 13 characters long, so this compares the end of the id.
    EXPECT_EQ(ids[0].substr(ids[0].size() - 13), "@example.org>");
    std::string log = Log();
    EXPECT_NE(log.find(" | --------------------------------"), std::string::npos);
    EXPECT_NE(log.find("Begin SendMsg"), std::string::npos);
    // The counter shown to the user starts at 1 while Member starts at 0: Member(249) is number
    // 250 of 250.
    EXPECT_NE(log.find("Sending: (250 of 250)RCPT TO:<" + Member(249) + ">"), std::string::npos);
    EXPECT_FALSE(ui_.EventsStartingWith("status|(1 of 250) RCPT TO:<" + Member(0) + ">").empty());
    EXPECT_TRUE(ui_.TimedTexts().empty());
}

TEST_F(ListDistributorTest, AFailedBatchIsResumedWithoutSecondCopies) {
    FillList(lists_.list, 250);
    {
        // The second transaction's DATA is refused.
        CScriptedPeer peer;
        // The greeting, then one command of any kind, the HELO, and its answer.
        peer.Send("220 ready\r\n").ExpectAny().Send("250 hello\r\n");
        for (int batch = 0; batch < 2; ++batch) {
            peer.ExpectAny().Send("250 ok\r\n");
            // The count has to match the batch size exactly. After MAIL and 100 recipients the
            // next line must be DATA, so a batch of another size shows up as a failure of the
            // script.
            for (int i = 0; i < 100; ++i) {
                peer.ExpectAny().Send("250 ok\r\n");
            }
            peer.Expect("DATA\r\n");
            if (batch == 1) {
                // By now the server has accepted recipients 100 to 199 but has not taken the
                // message for them, so none of them may count as served.
                peer.Send("451 4.3.0 try again later\r\n");
                break;
            }
            peer.Send("354 go ahead\r\n").ReadUntil("\r\n.\r\n").Send("250 queued\r\n");
        }
        Serve(peer);
        EXPECT_FALSE(Send());
        peer.WaitDone();
        EXPECT_TRUE(peer.Failures().empty());
    }
    // The position moves when a batch is queued, not when its recipients are accepted. It
    // therefore still points at the first member of the refused batch.
    EXPECT_EQ(CListDistributor::ReadListIndex("LRWTemp1.txt"), 100);
    CScriptedPeer peer;
    peer.AutoSmtp();
    Serve(peer);
    ASSERT_TRUE(Send());
    peer.WaitDone();
    auto transactions = peer.Transactions();
    ASSERT_EQ(transactions.size(), 2u);
    // The second run starts at 100 and has 150 members left, so it needs two transactions; members
    // 0 to 99 do not appear again.
    EXPECT_EQ(transactions[0].recipients, Bracketed(100, 200));
    EXPECT_EQ(transactions[1].recipients, Bracketed(200, 250));
    EXPECT_EQ(CListDistributor::ReadListIndex("LRWTemp1.txt"), 0);
}

// A refused recipient does not end the batch: members 0, 2 and 4 still share the one transaction.
TEST_F(ListDistributorTest, RefusedRecipientsAreSkippedAndCounted) {
    CScriptedPeer peer;
    peer.AutoSmtp().RefuseRecipient(Member(1)).RefuseRecipient(Member(3));
    Serve(peer);
    FillList(lists_.list, 5);
    ASSERT_TRUE(Send());
    peer.WaitDone();
    auto transactions = peer.Transactions();
    ASSERT_EQ(transactions.size(), 1u);
    EXPECT_EQ(
        transactions[0].recipients,
        (std::vector<std::string>{"<" + Member(0) + ">", "<" + Member(2) + ">", "<" + Member(4) + ">"}));
    EXPECT_NE(Log().find("Error on reply: 550 5.1.1 <" + Member(3) + ">"), std::string::npos);
    auto notices = ui_.TimedTexts();
    // The refusals are summed up in one notice at the end instead of one notice for each address.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind("The server refused 2 recipient(s) of LRWTemp1.txt.", 0), 0u);
    // Refused members do not hold the position back, otherwise the delivery would be repeated for
    // those already served.
    EXPECT_EQ(CListDistributor::ReadListIndex("LRWTemp1.txt"), 0);
}

// Without an accepted recipient there is nobody to send DATA for, so the open transaction is
// dropped with RSET. When no member is left to visit, not even MAIL is sent.
TEST_F(ListDistributorTest, ABatchWithoutAcceptedRecipientsIsResetInsteadOfSent) {
    struct Case {
        const char* name;
        int members;
        int storedPosition;
        std::vector<std::string> verbs;
    };
    const std::vector<Case> cases = {
        // 101 members, the last InActive: the second batch has no recipient.
        {"trailing inactive member", 101, 0, {"HELO", "MAIL", "DATA", "MAIL", "RSET", "QUIT"}},
        // Members removed after an interruption: nothing is left to visit.
        {"stored position at the end", 3, 3, {"HELO", "QUIT"}},
        {"every recipient refused", 2, 0, {"HELO", "MAIL", "RSET", "QUIT"}},
    };
    for (const Case& c : cases) {
        lists_.list.members.clear();
        FillList(lists_.list, c.members);
        // Together with the refused Member(0) this shapes the rows. With 101 members, 1 to 99 are
        // accepted and the second batch holds just the inactive one; with 2 members, one is
        // refused and the other inactive.
        lists_.list.members.back().status = kStatusInactive;
        CScriptedPeer peer;
        peer.AutoSmtp().RefuseRecipient(Member(0));
        Serve(peer);
        // Written before the delivery, since SendMsg reads its starting point from this file.
        // Position 3 of 3 members means that all have been visited.
        CListDistributor::WriteListIndex("LRWTemp1.txt", c.storedPosition);
        EXPECT_TRUE(Send()) << c.name;
        peer.WaitDone();
        std::vector<std::string> verbs = Verbs(peer.Received());
        EXPECT_EQ(verbs, c.verbs) << c.name;
        EXPECT_EQ(CListDistributor::ReadListIndex("LRWTemp1.txt"), 0) << c.name;
    }
}

// Position 7 in a list of 3 lies past the end, not merely at it. This raises the notice, but the
// delivery still counts as done and the position returns to 0, so the same file does not fail
// again on the next run.
TEST_F(ListDistributorTest, AStoredPositionBeyondTheListCompletesTheDelivery) {
    CScriptedPeer peer;
    peer.AutoSmtp();
    Serve(peer);
    FillList(lists_.list, 3);
    CListDistributor::WriteListIndex("LRWTemp1.txt", 7);
    EXPECT_TRUE(Send());
    peer.WaitDone();
    EXPECT_TRUE(peer.Transactions().empty());
    EXPECT_EQ(ui_.EventsStartingWith("timed|"),
              std::vector<std::string>{
                  "timed|Fatal Error|Fatal error, list index count from file was larger than list"});
    EXPECT_EQ(CListDistributor::ReadListIndex("LRWTemp1.txt"), 0);
}

TEST_F(ListDistributorTest, ReplyGoesToItsOneRecipient) {
    WriteFile("LRWHelp.txt", "How to use the list.\r\n");
    CScriptedPeer peer;
    peer.AutoSmtp().RefuseRecipient("gone@example.org");
    Serve(peer);
    FillList(lists_.list, 3);  // not consulted
    ASSERT_TRUE(distributor_.SendMsg(kReply, "ann@example.org", "LRWHelp.txt", "RE: HELP", ""));
    // A refused reply counts as done.
    ASSERT_TRUE(distributor_.SendMsg(kReply, "gone@example.org", "LRWHelp.txt", "RE: HELP", ""));
    peer.WaitDone();
    auto transactions = peer.Transactions();
    // Two replies were sent but one transaction is recorded, since the refused one never got as
    // far as its message text.
    ASSERT_EQ(transactions.size(), 1u);
    EXPECT_EQ(transactions[0].recipients, std::vector<std::string>{"<ann@example.org>"});
    // Dated when sent, and marked as an automatic reply.
    EXPECT_EQ(test::MaskMessageIds(transactions[0].data)
                  .rfind("Date: Tue, 07 Jan 1997 09:05:03 +0000\r\nFrom: <list@example.org>\r\n"
                         "Subject: RE: HELP\r\nTo: <ann@example.org>\r\nMessage-ID: <id>\r\n"
                         "X-Loop: list@example.org\r\nAuto-Submitted: auto-replied\r\nHow to use",
                         0),
              0u)
        << transactions[0].data;
    // A reply also leaves an index file, named after the message file with the extension LI:
    // LRWHelp.txt gives LRWHelp.LI.
    EXPECT_EQ(ReadFile("LRWHelp.LI"), "[List Index]\r\nCount=0\r\n");
    // The single notice belongs to the refused address; the accepted reply adds none.
    EXPECT_EQ(ui_.TimedTexts().size(), 1u);
}

TEST_F(ListDistributorTest, DigestGoesToReceivingDigestMembersWithItsContents) {
    CScriptedPeer peer;
    peer.AutoSmtp();
    Serve(peer);
    FillList(lists_.list, 2);
    // Of the six only the first two may receive. The last differs from the Active status in case
    // alone and is still passed over, so the comparison of statuses is exact.
    const char* statuses[] = {kStatusActive,   kStatusReceiveOnly, kStatusPostOnly,
                              kStatusInactive, kStatusBanned,      "active"};
    for (int i = 0; i < 6; ++i) {
        lists_.digest.members.push_back(
            CMember{"d" + std::to_string(i) + "@example.org", "", statuses[i], ""});
    }
    context_.settings.digestName = "";
    WriteFile("LRWDgst.tmp", "posts");
    ASSERT_TRUE(distributor_.SendMsg(kDigest, "", "LRWDgst.tmp", "QKDigest #12", "CONTENTS"));
    peer.WaitDone();
    auto transactions = peer.Transactions();
    ASSERT_EQ(transactions.size(), 1u);
    // The members of lists_.list are absent too: a digest goes to the digest list alone.
    EXPECT_EQ(transactions[0].recipients, (std::vector<std::string>{"<d0@example.org>", "<d1@example.org>"}));
    // The contents text is followed directly by the file, with no line break added, so a caller
    // has to end the contents with one if it wants it.
    EXPECT_NE(test::MaskMessageIds(transactions[0].data)
                  .find("Subject: QKDigest #12\r\nTo: <list@example.org>\r\nMessage-ID: <id>\r\n"
                        "X-Loop: list@example.org\r\n\r\n\r\nCONTENTSposts"),
              std::string::npos)
        << transactions[0].data;
}

TEST_F(ListDistributorTest, AnUnreachableServerLeavesTheListIndexAlone) {
    CScriptedPeer peer;
    // The peer refuses in its greeting, before a single command has been sent.
    peer.Send("554 go away\r\n");
    Serve(peer);
    FillList(lists_.list, 3);
    CListDistributor::WriteListIndex("LRWTemp1.txt", 2);
    EXPECT_FALSE(Send());
    // No batch was completed, so the position stays at 2 and a later run can go on from there.
    EXPECT_EQ(CListDistributor::ReadListIndex("LRWTemp1.txt"), 2);
}

// A message without a Date of its own is dated when its delivery starts, and
// every transaction of the delivery carries that one date.
TEST_F(ListDistributorTest, AnEmptyDateIsFilledOnceForTheWholeDelivery) {
    test::CUtcClockScope clock(test::UtcTime(1997, 1, 5, 6, 14));
    // An empty date is what the parser leaves for a message without a Date: header.
    context_.message.msgDate.clear();
    CScriptedPeer peer;
    peer.AutoSmtp();
    Serve(peer);
    // More than one batch is needed to show that the date is shared: 150 members give two
    // transactions.
    FillList(lists_.list, 150);
    ASSERT_TRUE(Send());
    peer.WaitDone();
    const std::string date = "Sun, 05 Jan 1997 06:14:00 +0000";
    // The date is written back to the context without a leading blank, so the header line has one
    // blank behind the colon where a parsed date gives two.
    EXPECT_EQ(context_.message.msgDate, date);
    auto transactions = peer.Transactions();
    ASSERT_EQ(transactions.size(), 2u);
    for (const auto& transaction : transactions) {
        EXPECT_EQ(transaction.data.rfind("Date: " + date + "\r\n", 0), 0u) << transaction.data.substr(0, 80);
    }
}

}  // namespace
}  // namespace lorrow
