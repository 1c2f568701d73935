// Crash test: a cycle with posts and commands is stopped dead at every fault
// point in turn (before and after each file write, sync, rename, truncate,
// removal and socket send), with a power loss that drops what was not
// synced; then the program starts again and runs to the end. Whatever the
// point, every post is filed once and reaches every member, each command is
// applied and answered, nothing accepted is lost, and at most the one
// transaction in flight at the crash goes out twice. The same holds for a
// delivery in small batches with a member deferred part-way: the deferred
// member is never lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "engine/CycleJournal.h"
#include "mail/ReplyJudge.h"
#include "platform/FaultPoints.h"
#include "processing/HeldRecord.h"
#include "store/BounceRecord.h"
#include "store/ListFile.h"
#include "store/MemberLists.h"
#include "tests/engine/CycleFixture.h"
#include "tests/support/ScriptedPeer.h"

namespace lorrow::test {
namespace {

namespace fs = std::filesystem;

// Thrown at the chosen fault point: the program stops there.
struct CPowerLoss {};

const std::vector<std::string> kMembers = {"m0@example.org", "m1@example.org", "m2@example.org",
                                           "m3@example.org"};

std::vector<std::string> Mailbox() {
    return {
        MakeMessage("m0@example.org", "Post A", "post-A body\r\n"),
        MakeMessage("new@example.org", "subscribe"),
        MakeMessage("m1@example.org", "help"),
        MakeMessage("m3@example.org", "Post B", "post-B body\r\n"),
        MakeMessage("m2@example.org", "unsubscribe"),
        // Returned mail: a report that m3's mailbox is gone.
        "Return-Path: <>\r\nFrom: MAILER-DAEMON@mx.example.org\r\nTo: list@example.org\r\n"
        "Subject: Undelivered Mail Returned to Sender\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/report; report-type=delivery-status; boundary=\"R\"\r\n\r\n"
        "--R\r\nContent-Type: message/delivery-status\r\n\r\nReporting-MTA: dns; mx.example.org\r\n\r\n"
        "Final-Recipient: rfc822; m3@example.org\r\nAction: failed\r\nStatus: 5.1.1\r\n\r\n--R--\r\n",
    };
}

// One delivery as the SMTP peer saw it: the subject and one recipient.
using Delivery = std::pair<std::string, std::string>;

std::string SubjectOf(const std::string& data) {
    size_t at = data.find("Subject: ");
    if (at == std::string::npos) {
        return {};
    }
    size_t end = data.find("\r\n", at);
    return data.substr(at + 9, end - at - 9);
}

class CrashTest : public CycleTest {
protected:
    CrashTest() { lorrow::testing::SetModelledSyncs(true); }
    ~CrashTest() override {
        lorrow::testing::SetFaultHandler({});
        lorrow::testing::SetModelledSyncs(false);
    }

    void PrepareFolder() {
        WriteFile("LRWHelp.txt", "Help text.\r\n");
        WriteFile("LRWListWelcome.txt", "Welcome.\r\n");
        CMemberList list;
        for (const std::string& address : kMembers) {
            list.members.push_back({address, "", kStatusActive, "Wed, Mar 05, 1997 14:03"});
        }
        WriteFile(kListFileName, EncodeListFile(list));
        WriteFile(kDigestFileName, EncodeListFile(CDigestList{}));
        WriteFile("LRWMsg.dat", "\r\n<LRW>\r\nan older post");
        // m3 bounced once yesterday.
        const std::string yesterday = std::to_string(BounceDay(std::time(nullptr)) - 1);
        WriteFile(kBounceFileName, "LRWBounce 1\nW\t0\t0\nM\tlist\tm3@example.org\t1\t" + yesterday + "\t" +
                                       yesterday + "\t0\t0\t0\t\n");
        ProfileWriteInt(folder_.Ini(), kCurrentSection, "Master", 1);
        // The (un)subscriptions act in the cycle, without confirmation.
        ProfileWriteInt(folder_.Ini(), kOptionsSection, "Confirm Requests", 0);
    }

    // RunCycle - one start-up and cycle, stopped dead at point `stopAt`
    // (0: never). True when it was stopped.
    bool RunCycle(int stopAt) {
        bool stopped = false;
        {
            CLorrowDlg dlg(folder_.Ini(), ui_, dialup_);
            dlg.StartUp();
            lorrow::testing::SetFaultHandler(
                [this, stopAt](int index, FaultOp op, bool after, std::string_view what) {
                    if (index == stopAt) {
                        pointName_ = std::string(after ? "after " : "before ") +
                                     lorrow::testing::FaultOpName(op) + " " + std::string(what);
                        lorrow::testing::DropUnsyncedData();
                        throw CPowerLoss{};
                    }
                });
            try {
                dlg.CheckMail();
            } catch (const CPowerLoss&) {
                stopped = true;
            }
            lastPoints_ = lorrow::testing::FaultPointsPassed();
            lorrow::testing::SetFaultHandler({});
        }
        pop_->WaitDone(2000);
        return stopped;
    }

    // The invariants after the run to the end; `point` names the case.
    void CheckInvariants(const std::string& point) {
        SCOPED_TRACE(point);
        EXPECT_TRUE(pop_->Mailbox().empty()) << "messages left on the server";
        std::string master = ReadFile("LRWMsg.dat");
        EXPECT_EQ(Occurrences(master, "an older post"), 1);
        EXPECT_EQ(Occurrences(master, "post-A body"), 1);
        EXPECT_EQ(Occurrences(master, "post-B body"), 1);
        std::string digest = ReadFile("LRWDgst.dat");
        EXPECT_EQ(Occurrences(digest, "post-A body"), 1);
        EXPECT_EQ(Occurrences(digest, "post-B body"), 1);
        std::string commands = ReadFile("LRWCmd.dat");
        EXPECT_EQ(Occurrences(commands, "<LRW>"), 4);
        EXPECT_EQ(ProfileReadInt(folder_.Ini(), kCurrentSection, "Master", -1), 3);
        EXPECT_EQ(ProfileReadInt(folder_.Ini(), kCurrentSection, "Digest", -1), 2);
        EXPECT_EQ(ProfileReadInt(folder_.Ini(), kCurrentSection, "Command", -1), 4);
        EXPECT_EQ(ProfileReadInt(folder_.Ini(), kCurrentSection, "Private", -1), 1);
        // The bounce was scored exactly once, with the cycle that deleted it.
        CBounceRecord record;
        std::string why;
        ASSERT_TRUE(CBounceRecord::Decode(ReadFile(kBounceFileName), record, why)) << why;
        ASSERT_NE(record.Find(kBounceListName, "m3@example.org"), nullptr);
        EXPECT_EQ(record.Find(kBounceListName, "m3@example.org")->score, 2);

        CMemberList list;
        std::string error;
        ASSERT_TRUE(ReadListFile(kListFileName, list, error, nullptr)) << error;
        std::map<std::string, std::string> status;
        for (const CMember& member : list.members) {
            EXPECT_EQ(status.count(member.address), 0u) << member.address << " twice";
            status[member.address] = member.status;
        }
        EXPECT_EQ(status.size(), 5u);
        EXPECT_EQ(status["new@example.org"], kStatusActive);
        EXPECT_EQ(status["m2@example.org"], kStatusInactive);

        // Every delivery at least once; repeats only within one transaction.
        std::set<Delivery> wanted = {{"RE: Subscribe", "new@example.org"},
                                     {"RE: HELP", "m1@example.org"},
                                     {"RE: Unsubscribe", "m2@example.org"}};
        for (const char* post : {"Post A", "Post B"}) {
            for (const char* to : {"m0@example.org", "m1@example.org", "m3@example.org", "new@example.org"}) {
                wanted.insert({post, to});
            }
        }
        CheckDeliveries(wanted);

        for (const auto& entry : fs::directory_iterator(".")) {
            std::string name = entry.path().filename().string();
            EXPECT_EQ(name.rfind("LRWTemp", 0), std::string::npos) << name << " left";
            EXPECT_EQ(name.rfind(kStagePrefix, 0), std::string::npos) << name << " left";
            EXPECT_NE(name, kJournalFile);
        }
    }

    // CheckDeliveries - every delivery is wanted and made at least once;
    // repeats only within one transaction.
    void CheckDeliveries(const std::set<Delivery>& wanted) {
        std::map<Delivery, int> got;
        int repeatingTransactions = 0;
        for (const CReceivedTransaction& t : smtp_->Transactions()) {
            bool repeats = false;
            for (std::string to : t.recipients) {
                to.erase(std::remove_if(to.begin(), to.end(), [](char c) { return c == '<' || c == '>'; }),
                         to.end());
                Delivery delivery{SubjectOf(t.data), to};
                EXPECT_EQ(wanted.count(delivery), 1u) << delivery.first << " to " << delivery.second;
                repeats = ++got[delivery] > 1 || repeats;
            }
            repeatingTransactions += repeats ? 1 : 0;
        }
        for (const Delivery& delivery : wanted) {
            EXPECT_GE(got[delivery], 1) << delivery.first << " never reached " << delivery.second;
        }
        EXPECT_LE(repeatingTransactions, 1);
    }

    void StartServers(const std::vector<std::string>& mailbox = Mailbox(),
                      const std::function<void(CScriptedPeer&)>& smtpSetUp = {}) {
        smtp_.reset();
        pop_.reset();
        pop_ = std::make_unique<CScriptedPeer>();
        pop_->AutoPop3(mailbox).OfferUidl();
        if (pipelining_) {
            pop_->OfferPipelining();
        }
        pop_->Start();
        smtp_ = std::make_unique<CScriptedPeer>();
        smtp_->AutoSmtp();
        if (smtpSetUp) {
            smtpSetUp(*smtp_);
        }
        smtp_->Start();
        lorrow::testing::RedirectPort(kPop3Port, pop_->Port());
        lorrow::testing::RedirectPort(kSmtpPort, smtp_->Port());
    }

    static bool PostsWaiting() {
        for (const auto& entry : fs::directory_iterator(".")) {
            if (entry.path().filename().string().rfind("LRWTemp", 0) == 0) {
                return true;
            }
        }
        return false;
    }

    std::unique_ptr<CScriptedPeer> pop_;
    std::unique_ptr<CScriptedPeer> smtp_;
    int lastPoints_ = 0;
    std::string pointName_;
    // Whether the mailbox pipelines (each DELE goes with the next TOP).
    bool pipelining_ = false;
};

TEST_F(CrashTest, EveryFaultPointOfACycleEndsWithEachPostAndCommandHandledOnce) {
    // As the servers users have do: the intake's DELEs go with the next TOP.
    pipelining_ = true;
    const std::string ini = ReadFile(folder_.Ini());
    int stopAt = 1;
    for (;; ++stopAt) {
        // A fresh folder and fresh servers for each point.
        for (const auto& entry : fs::directory_iterator(".")) {
            fs::remove_all(entry.path());
        }
        WriteFile(folder_.Ini(), ini);
        PrepareFolder();
        StartServers();

        if (!RunCycle(stopAt)) {
            break;  // ran to the end: every point has been tried
        }
        // Started again: the interrupted cycle is finished or undone, and
        // the cycles that follow handle the rest.
        for (int again = 0; again < 3 && (!pop_->Mailbox().empty() || PostsWaiting()); ++again) {
            RunCycle(0);
        }
        CheckInvariants("stopped at point " + std::to_string(stopAt) + " (" + pointName_ + ")");
        if (HasFailure()) {
            break;
        }
    }
    // The run without a stop passed every point: all were tried.
    EXPECT_GT(stopAt, 100);
    EXPECT_EQ(stopAt, lastPoints_ + 1);
}

// An approving cycle of a list moderated by mail: post A was approved by
// mail before it, post B waits with its moderator mailed, and the
// moderator's approval of B comes in this cycle. Stopped at every point and
// started again, A and B each reach every member, are filed once, and the
// reply is filed once and never posted: no decision is lost, and nothing
// goes twice but the one transaction in flight.
TEST_F(CrashTest, EveryFaultPointOfAnApprovingCycleKeepsItsDecisionsAndPostsOnce) {
    const std::string ini = ReadFile(folder_.Ini());
    const std::string tokenA = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    const std::string tokenB = "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB";
    CHeldRecord record;
    for (const std::string& token : {tokenA, tokenB}) {
        CHeldEntry entry;
        entry.token = token;
        entry.key = token == tokenA ? "U:id-1" : "U:id-2";
        entry.held = std::time(nullptr);  // within "Hold Days"
        entry.mailed = entry.held;
        entry.from = "m0@example.org";
        entry.subject = token == tokenA ? "Post A" : "Post B";
        if (token == tokenA) {
            entry.decision = HeldDecision::Approve;
            entry.decided = entry.held;
            entry.decidedBy = "mod@example.org";
        }
        record.entries.push_back(entry);
    }
    const std::vector<std::string> mailbox = {
        MakeMessage("m0@example.org", "Post A", "post-A body\r\n"),
        MakeMessage("m3@example.org", "Post B", "post-B body\r\n"),
        MakeMessage("mod@example.org", "Re: MODERATE " + tokenB + " Post B", "Approve\r\n"),
    };
    int stopAt = 1;
    for (;; ++stopAt) {
        for (const auto& entry : fs::directory_iterator(".")) {
            fs::remove_all(entry.path());
        }
        WriteFile(folder_.Ini(), ini);
        PrepareFolder();
        ProfileWriteInt(folder_.Ini(), kOptionsSection, "Moderated List", 1);
        ProfileWriteInt(folder_.Ini(), kOptionsSection, "Moderate By Mail", 1);
        ProfileWriteString(folder_.Ini(), kOptionsSection, "Moderator Address", "mod@example.org");
        WriteFile(kHeldRecordFile, CHeldRecord::Encode(record));
        ui_.previewAnswers.assign(20, PreviewAnswer::Ignore);
        StartServers(mailbox);

        if (!RunCycle(stopAt)) {
            break;
        }
        for (int again = 0; again < 3 && (!pop_->Mailbox().empty() || PostsWaiting()); ++again) {
            RunCycle(0);
        }
        SCOPED_TRACE("stopped at point " + std::to_string(stopAt) + " (" + pointName_ + ")");
        EXPECT_TRUE(pop_->Mailbox().empty()) << "messages left on the server";
        std::string master = ReadFile("LRWMsg.dat");
        EXPECT_EQ(Occurrences(master, "post-A body"), 1);
        EXPECT_EQ(Occurrences(master, "post-B body"), 1);
        EXPECT_EQ(Occurrences(ReadFile("LRWCmd.dat"), "<LRW>"), 1) << "the reply, filed once";
        std::set<Delivery> wanted;
        for (const char* post : {"Post A", "Post B"}) {
            for (const std::string& member : kMembers) {
                wanted.insert({post, member});
            }
        }
        CheckDeliveries(wanted);
        CHeldRecord after;
        std::string error;
        ASSERT_TRUE(CHeldRecord::Decode(ReadFile(kHeldRecordFile), after, error)) << error;
        ASSERT_EQ(after.entries.size(), 2u);
        for (const CHeldEntry& entry : after.entries) {
            EXPECT_EQ(entry.decision, HeldDecision::Approve) << entry.subject;
            EXPECT_NE(entry.used, 0) << entry.subject << " not carried out";
        }
        for (const auto& entry : fs::directory_iterator(".")) {
            std::string name = entry.path().filename().string();
            EXPECT_EQ(name.rfind(kStagePrefix, 0), std::string::npos) << name << " left";
            EXPECT_NE(name, kJournalFile);
        }
        if (HasFailure()) {
            break;
        }
    }
    EXPECT_GT(stopAt, 50);
    EXPECT_EQ(stopAt, lastPoints_ + 1);
}

TEST_F(CrashTest, EveryFaultPointOfABatchWithADeferralKeepsTheDeferredMember) {
    // Six members in batches of two; m2's server refuses it for now once,
    // so the delivery defers it in its second batch and the next check sends
    // it the post alone.
    const std::vector<std::string> members = {"m0@example.org", "m1@example.org", "m2@example.org",
                                              "m3@example.org", "m4@example.org", "m5@example.org"};
    Option("Batch Size", 2);
    const std::string ini = ReadFile(folder_.Ini());
    const std::vector<std::string> mailbox = {MakeMessage("m0@example.org", "Post A", "post-A body\r\n")};
    int stopAt = 1;
    for (;; ++stopAt) {
        for (const auto& entry : fs::directory_iterator(".")) {
            fs::remove_all(entry.path());
        }
        WriteFile(folder_.Ini(), ini);
        CMemberList list;
        for (const std::string& address : members) {
            list.members.push_back({address, "", kStatusActive, "Wed, Mar 05, 1997 14:03"});
        }
        WriteFile(kListFileName, EncodeListFile(list));
        WriteFile(kDigestFileName, EncodeListFile(CDigestList{}));
        StartServers(mailbox, [](CScriptedPeer& smtp) {
            smtp.AnswerRecipient("m2@example.org", "450 4.2.0 Greylisted, try again later\r\n", 1);
        });
        if (!RunCycle(stopAt)) {
            break;
        }
        for (int again = 0; again < 3 && (!pop_->Mailbox().empty() || PostsWaiting()); ++again) {
            RunCycle(0);
        }
        SCOPED_TRACE("stopped at point " + std::to_string(stopAt) + " (" + pointName_ + ")");
        EXPECT_TRUE(pop_->Mailbox().empty());
        EXPECT_FALSE(PostsWaiting());
        std::map<std::string, int> got;
        int repeatingTransactions = 0;
        for (const CReceivedTransaction& t : smtp_->Transactions()) {
            bool repeats = false;
            for (const std::string& to : t.recipients) {
                EXPECT_EQ(SubjectOf(t.data), "Post A");
                repeats = ++got[to] > 1 || repeats;
            }
            repeatingTransactions += repeats ? 1 : 0;
        }
        for (const std::string& member : members) {
            EXPECT_GE(got["<" + member + ">"], 1) << member << " never got the post";
        }
        EXPECT_LE(repeatingTransactions, 1);
        if (HasFailure()) {
            break;
        }
    }
    EXPECT_EQ(stopAt, lastPoints_ + 1);
}

}  // namespace
}  // namespace lorrow::test
