// The check-mail cycle as a transaction, against scripted servers: a cycle
// that gives up leaves every file as it was, a QUIT that never took effect
// leads to no second filing or sending where the server offers UIDL, a list
// whose file did not load takes no command, and start-up finishes or undoes
// an interrupted cycle with one log line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "engine/CycleJournal.h"
#include "mail/ReplyJudge.h"
#include "platform/FaultPoints.h"
#include "platform/Files.h"
#include "store/ListFile.h"
#include "store/MemberLists.h"
#include "tests/engine/CycleFixture.h"
#include "tests/support/ScriptedPeer.h"

namespace lorrow::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kOtherFiles[] = {"LRWMsg.dat",     "LRWDgst.dat", "LRWCmd.dat",
                                       "LRWPrivate.dat", kListFileName, kDigestFileName};

std::string ListWith(const std::vector<std::string>& addresses) {
    CMemberList list;
    for (const std::string& address : addresses) {
        list.members.push_back({address, "", kStatusActive, "Wed, Mar 05, 1997 14:03"});
    }
    return EncodeListFile(list);
}

std::vector<std::string> Posts(int count) {
    std::vector<std::string> posts;
    for (int i = 1; i <= count; ++i) {
        posts.push_back(MakeMessage("m0@example.org", "Post " + std::to_string(i),
                                    "body of post " + std::to_string(i) + "\r\n"));
    }
    return posts;
}

class TransactionTest : public CycleTest {
protected:
    TransactionTest() {
        WriteFile(kListFileName, ListWith({"m0@example.org", "m1@example.org"}));
        WriteFile(kDigestFileName, EncodeListFile(CDigestList{}));
        WriteFile("LRWMsg.dat", "\r\n<LRW>\r\nan older post");
        WriteFile("LRWHelp.txt", "Help text.\r\n");
        smtp_.AutoSmtp();
        smtp_.Start();
        lorrow::testing::RedirectPort(kSmtpPort, smtp_.Port());
    }
    ~TransactionTest() override { lorrow::testing::SetFaultHandler({}); }

    void ServeMailbox(std::vector<std::string> messages) {
        pop_.AutoPop3(std::move(messages));
        pop_.Start();
        lorrow::testing::RedirectPort(kPop3Port, pop_.Port());
    }
    // Deliveries of `subject` (one per recipient) the SMTP server took.
    int Deliveries(const std::string& subject) {
        int count = 0;
        for (const CReceivedTransaction& t : smtp_.Transactions()) {
            if (t.data.find("Subject: " + subject + "\r\n") != std::string::npos) {
                count += static_cast<int>(t.recipients.size());
            }
        }
        return count;
    }
    std::map<std::string, std::string> Snapshot() {
        std::map<std::string, std::string> files;
        for (const char* name : kOtherFiles) {
            files[name] = fs::exists(name) ? ReadFile(name) : "(missing)";
        }
        files["Lorrow.ini"] = ReadFile(folder_.Ini());
        return files;
    }
    static std::vector<std::string> Leftovers() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(".")) {
            std::string name = entry.path().filename().string();
            if (name.rfind("LRWTemp", 0) == 0 || name.rfind(kStagePrefix, 0) == 0 || name == kJournalFile) {
                names.push_back(name);
            }
        }
        return names;
    }

    CScriptedPeer pop_;
    CScriptedPeer smtp_;
};

TEST_F(TransactionTest, ACycleCutAfterTheThirdOfSixMessagesChangesNothingAndTheNextHandlesEachOnce) {
    ServeMailbox(Posts(6));
    pop_.DropAfterRetrievals(3);
    CLorrowDlg& dlg = Start();
    std::map<std::string, std::string> before = Snapshot();
    int masterBefore = dlg.Context().settings.masterCount;

    dlg.CheckMail();
    pop_.WaitDone();
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    EXPECT_EQ(dlg.Context().settings.masterCount, masterBefore);
    EXPECT_EQ(smtp_.Connections(), 0);
    EXPECT_EQ(pop_.Mailbox().size(), 6u);
    EXPECT_EQ(Occurrences(Log(), "Checkmail given up: its changes were undone (5 file(s))."), 1) << Log();

    pop_.DropAfterRetrievals(-1);
    dlg.CheckMail();
    pop_.WaitDone();
    EXPECT_TRUE(pop_.Mailbox().empty());
    std::string master = ReadFile("LRWMsg.dat");
    std::string digest = ReadFile("LRWDgst.dat");
    for (int i = 1; i <= 6; ++i) {
        std::string body = "body of post " + std::to_string(i);
        EXPECT_EQ(Occurrences(master, body), 1) << body;
        EXPECT_EQ(Occurrences(digest, body), 1) << body;
        EXPECT_EQ(Deliveries("Post " + std::to_string(i)), 2) << body;
    }
    EXPECT_EQ(ProfileReadInt(folder_.Ini(), kCurrentSection, "Master", -1), masterBefore + 6);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// A server that fails anywhere before the commit (a cut connection, one that
// goes silent) gives a check that sends nothing, changes nothing and reports
// the fault once; the next check handles each message once. Failed after the
// commit (QUIT lost), the check has delivered, and with UIDL the next one
// deletes without handling again.
struct CServerFault {
    const char* name;
    const char* command;  // the command the server fails at
    CScriptedPeer::Fault fault;
    bool uidl;
    bool helpLast;   // the third message is a HELP command instead of a post
    bool committed;  // whether the failed check still commits and delivers
};

void PrintTo(const CServerFault& c, std::ostream* os) {
    *os << c.name;
}

class ServerFaultTest : public TransactionTest, public ::testing::WithParamInterface<CServerFault> {};

TEST_P(ServerFaultTest, UndoesTheCheckUnlessItHadCommitted) {
    const CServerFault& c = GetParam();
    std::vector<std::string> messages = Posts(3);
    // The subjects that reach the SMTP server, each to this many recipients.
    std::vector<std::pair<std::string, int>> sent = {{"Post 1", 2}, {"Post 2", 2}, {"Post 3", 2}};
    if (c.helpLast) {
        messages[2] = MakeMessage("m1@example.org", "help");
        sent[2] = {"RE: HELP", 1};
    }
    ServeMailbox(messages);
    if (c.uidl) {
        pop_.OfferUidl();
    }
    pop_.FailAt(c.command, c.fault);
    CLorrowDlg& dlg = Start();
    std::map<std::string, std::string> before = Snapshot();
    ui_.events.clear();

    dlg.CheckMail();
    pop_.WaitDone();
    EXPECT_EQ(pop_.Mailbox().size(), 3u);
    for (const auto& [subject, recipients] : sent) {
        EXPECT_EQ(Deliveries(subject), c.committed ? recipients : 0) << subject;
    }
    if (!c.committed) {
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
        EXPECT_EQ(Occurrences(Log(), "Checkmail given up: its changes were undone"), 1) << Log();
        // One fault, one report: nothing more is asked of a closed connection.
        EXPECT_EQ(ui_.EventsStartingWith("timed|").size(), 1u)
            << ::testing::PrintToString(ui_.EventsStartingWith("timed|"));
    }

    // The next check handles each message once.
    dlg.CheckMail();
    pop_.WaitDone();
    EXPECT_TRUE(pop_.Mailbox().empty());
    for (const auto& [subject, recipients] : sent) {
        EXPECT_EQ(Deliveries(subject), recipients) << subject;
    }
    std::string master = ReadFile("LRWMsg.dat");
    EXPECT_EQ(Occurrences(master, "body of post 1") + Occurrences(master, "body of post 2") +
                  Occurrences(master, "body of post 3") + Occurrences(ReadFile("LRWCmd.dat"), "<LRW>"),
              3);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

using Fault = CScriptedPeer::Fault;
INSTANTIATE_TEST_SUITE_P(
    , ServerFaultTest,
    ::testing::Values(CServerFault{"CutAtTheFirstRetr", "RETR 1", Fault::Cut, false, false, false},
                      CServerFault{"CutAtTheMiddleRetr", "RETR 2", Fault::Cut, false, false, false},
                      CServerFault{"CutAtTheLastRetr", "RETR 3", Fault::Cut, false, false, false},
                      CServerFault{"CutInTheLastRetrReply", "RETR 3", Fault::CutInReply, false, false, false},
                      CServerFault{"CutInTheLastRetrReplyWithUidl", "RETR 3", Fault::CutInReply, true, false,
                                   false},
                      CServerFault{"CutAtTheRetrOfALastCommand", "RETR 3", Fault::Cut, false, true, false},
                      CServerFault{"SilentAtTheLastRetr", "RETR 3", Fault::Silent, false, false, false},
                      CServerFault{"CutAtTheLastDele", "DELE 3", Fault::Cut, false, false, false},
                      CServerFault{"CutAtQuitAfterTheCommit", "QUIT", Fault::Cut, true, false, true}),
    [](const ::testing::TestParamInfo<CServerFault>& info) { return std::string(info.param.name); });

TEST_F(TransactionTest, AQuitThatNeverTookEffectLeadsToNoSecondFilingOrSending) {
    ServeMailbox({MakeMessage("m1@example.org", "Post 1", "body of post 1\r\n"),
                  MakeMessage("m1@example.org", "help")});
    pop_.OfferUidl().DropAtQuit();
    CLorrowDlg& dlg = Start();

    dlg.CheckMail();
    pop_.WaitDone();
    ASSERT_EQ(pop_.Mailbox().size(), 2u);  // the server kept both
    pop_.DropAtQuit(false);
    dlg.CheckMail();
    pop_.WaitDone();

    EXPECT_TRUE(pop_.Mailbox().empty());
    EXPECT_EQ(Occurrences(ReadFile("LRWMsg.dat"), "body of post 1"), 1);
    EXPECT_EQ(Occurrences(ReadFile("LRWCmd.dat"), "<LRW>"), 1);
    EXPECT_EQ(Deliveries("Post 1"), 2);
    EXPECT_EQ(Deliveries("RE: HELP"), 1);
    EXPECT_EQ(Occurrences(Log(),
                          "(unique id id-1) was handled by an earlier check; deleted without handling it "
                          "again."),
              1)
        << Log();
    EXPECT_EQ(Occurrences(Log(), "was handled by an earlier check"), 2);
    // Ids no longer on the server are dropped from the record.
    EXPECT_EQ(ReadFile("LRWUidl.dat"), "id-1\nid-2\n");
    dlg.CheckMail();
    EXPECT_EQ(ReadFile("LRWUidl.dat"), "");
}

TEST_F(TransactionTest, WithoutUidlTheCycleSaysSoOnce) {
    ServeMailbox(Posts(2));
    CLorrowDlg& dlg = Start();
    dlg.CheckMail();
    EXPECT_EQ(Occurrences(Log(), "The POP3 server offers no UIDL"), 1) << Log();
    EXPECT_EQ(Occurrences(ReadFile("LRWMsg.dat"), "body of post"), 2);
    EXPECT_TRUE(pop_.Mailbox().empty());
}

TEST_F(TransactionTest, ADamagedListTakesNoCommandAndItsPostsWait) {
    std::string damaged = ListWith({"m0@example.org", "m1@example.org", "m2@example.org"});
    damaged[17] = 2;  // the count lowered by hand: the 3rd entry would be lost
    WriteFile(kListFileName, damaged);
    WriteFile("LRWDigestWelcome.txt", "Welcome to the digest.\r\n");
    WriteFile("LRWListWelcome.txt", "Welcome to the list.\r\n");
    Option("Confirm Requests", 0);  // the subscriptions act in the cycle
    ServeMailbox({MakeMessage("new@example.org", "subscribe"),
                  MakeMessage("m0@example.org", "Post 1", "body of post 1\r\n"),
                  MakeMessage("new@example.org", "subscribe digest")});
    CLorrowDlg& dlg = Start();
    ASSERT_EQ(ui_.EventsStartingWith("box|").size(), 1u);
    dlg.CheckMail();

    // The list's command stays on the server; the digest's is taken.
    ASSERT_EQ(pop_.Mailbox().size(), 1u);
    EXPECT_NE(pop_.Mailbox()[0].find("Subject: subscribe\r\n"), std::string::npos);
    EXPECT_EQ(dlg.Lists().digest.members.size(), 1u);
    EXPECT_EQ(ReadFile(kListFileName), damaged);
    // The post is filed and waits for the list to be repaired.
    EXPECT_EQ(Occurrences(ReadFile("LRWMsg.dat"), "body of post 1"), 1);
    EXPECT_TRUE(fs::exists("LRWTemp1.txt"));
    EXPECT_EQ(Deliveries("Post 1"), 0);
    EXPECT_EQ(Deliveries("RE: Subscribe Digest"), 1);

    // Repaired: the next cycle takes the command and sends the post.
    WriteFile(kListFileName, ListWith({"m0@example.org", "m1@example.org", "m2@example.org"}));
    dlg.CheckMail();
    EXPECT_TRUE(pop_.Mailbox().empty());
    EXPECT_EQ(dlg.Lists().list.members.size(), 4u);
    EXPECT_EQ(Deliveries("Post 1"), 4);
    EXPECT_FALSE(fs::exists("LRWTemp1.txt"));
}

// A list file another program saved while the cycle ran (a program that
// takes no folder lock, a hand edit) is never written over: the cycle's own
// change is merged into it, or, when both touched one member, refused with
// the message left on the server for the next cycle.
TEST_F(TransactionTest, AListSavedElsewhereDuringTheCycleIsMergedOrTheCycleRefused) {
    Option(kConfirmRequestsKey.data(), 0);
    struct Case {
        const char* name;
        std::vector<std::string> saved;  // the other program's list, written during the cycle
        std::vector<std::string> after;  // the list file after the cycle
        size_t left;                     // messages left on the server
        const char* logged;
    } const cases[] = {
        {"another member added",
         {"m0@example.org", "m1@example.org", "other@example.org"},
         {"m0@example.org", "m1@example.org", "other@example.org", "new@example.org"},
         0,
         "QKMList.dat was changed by another program during this check: this check's changes were merged "
         "into it."},
        {"a member removed",
         {"m1@example.org"},
         {"m1@example.org", "new@example.org"},
         0,
         "this check's changes were merged into it."},
        {"the same member added",
         {"m0@example.org", "m1@example.org", "new@example.org"},
         {"m0@example.org", "m1@example.org", "new@example.org"},
         1,
         "QKMList.dat was changed by another program during this check, in a way that conflicts with this "
         "check's change of new@example.org: the check was given up, and its messages stay on the server "
         "for the next one."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(kListFileName, ListWith({"m0@example.org", "m1@example.org"}));
        CScriptedPeer pop;
        pop.AutoPop3({MakeMessage("new@example.org", "SUBSCRIBE")});
        pop.Start();
        lorrow::testing::RedirectPort(kPop3Port, pop.Port());
        CLorrowDlg dlg(folder_.Ini(), ui_, dialup_);
        dlg.StartUp();
        size_t logBefore = Log().size();
        bool written = false;
        lorrow::testing::SetFaultHandler(
            [&](int, FaultOp op, bool after, std::string_view what) {
                if (!written && op == FaultOp::Send && !after && what.rfind("DELE", 0) == 0) {
                    written = true;
                    ReplaceFileAtomically(kListFileName, ListWith(c.saved));
                }
            },
            false);
        dlg.CheckMail();
        lorrow::testing::SetFaultHandler({});
        pop.WaitDone();
        ASSERT_TRUE(written);
        CMemberList file;
        std::string error;
        int reason = 0;
        ASSERT_TRUE(ReadListFile(kListFileName, file, error, &reason)) << error;
        std::vector<std::string> after;
        for (const CMember& member : file.members) {
            after.push_back(member.address);
        }
        EXPECT_EQ(after, c.after);
        if (c.left == 0) {
            EXPECT_EQ(dlg.Lists().list.members, file.members) << "memory holds what was written";
        }
        EXPECT_EQ(pop.Mailbox().size(), c.left);
        EXPECT_NE(Log().find(c.logged, logBefore), std::string::npos) << Log().substr(logBefore);
        if (c.left != 0) {
            // The next cycle takes the message on the file as it is now.
            dlg.CheckMail();
            pop.WaitDone();
            EXPECT_TRUE(pop.Mailbox().empty());
            ASSERT_TRUE(ReadListFile(kListFileName, file, error, &reason)) << error;
            EXPECT_EQ(file.members.size(), c.after.size()) << "no second record of the member";
        }
    }
}

TEST_F(TransactionTest, StartUpUndoesOrFinishesAnInterruptedCycleWithOneLogLine) {
    struct Case {
        const char* name;
        const char* stopBefore;  // the first point whose text starts so
        const char* logLine;
    } cases[] = {
        {"before the commit", "before send TOP 2",
         "Rolled back a check-mail cycle that was interrupted: 3 file(s)"},
        {"after the commit record", "before rename QKMList.dat",
         "Finished the commit of a check-mail cycle that was interrupted."},
    };
    ServeMailbox(Posts(2));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            CLorrowDlg dlg(folder_.Ini(), ui_, dialup_);
            dlg.StartUp();
            bool stopped = false;
            lorrow::testing::SetFaultHandler([&](int, FaultOp op, bool after, std::string_view what) {
                std::string point = std::string(after ? "after " : "before ") +
                                    lorrow::testing::FaultOpName(op) + " " + std::string(what);
                if (!stopped && point.rfind(c.stopBefore, 0) == 0) {
                    stopped = true;
                    throw 1;
                }
            });
            EXPECT_THROW(dlg.CheckMail(), int);
            lorrow::testing::SetFaultHandler({});
        }
        pop_.WaitDone();
        ASSERT_TRUE(fs::exists(kJournalFile));
        std::string logBefore = Log();
        CLorrowDlg restarted(folder_.Ini(), ui_, dialup_);
        // The second restart reads its settings first, as the program's
        // window does while it is made: the recovery is still told once.
        if (&c != &cases[0]) {
            restarted.OpenSettings();
        }
        restarted.StartUp();
        std::string added = Log().substr(logBefore.size());
        EXPECT_EQ(Occurrences(added, c.logLine), 1) << added;
        EXPECT_EQ(Leftovers().size(), c.name[0] == 'b' ? 0u : 2u);  // the committed posts wait
        EXPECT_FALSE(fs::exists(kJournalFile));
    }
}

// The operator archives LRWMsg.dat by renaming it and a new one is made
// under its name: a rollback, in the cycle or at the next start, cuts back
// only the file it recorded and leaves the new one alone with a log line. A
// journal of the earlier version (lengths only) is still rolled back by name.
TEST_F(TransactionTest, ARollBackLeavesALRWMsgDatThatIsNotTheOneItRecorded) {
    const std::string older = ReadFile("LRWMsg.dat");
    const std::string fresh = "\r\n<LRW>\r\nthe operator's new file, longer than the old one";
    const std::string note =
        "LRWMsg.dat was left as it is: it is not the file the check-mail cycle appended to";
    auto archive = [&] {
        fs::rename("LRWMsg.dat", "LRWMsg-old.dat");
        WriteFile("LRWMsg.dat", fresh);
    };
    // Stops the cycle dead (a kill) at the first point that starts so.
    auto killAt = [&](const char* stopBefore) {
        CLorrowDlg dlg(folder_.Ini(), ui_, dialup_);
        dlg.StartUp();
        bool stopped = false;
        lorrow::testing::SetFaultHandler([&](int, FaultOp op, bool after, std::string_view what) {
            std::string point = std::string(after ? "after " : "before ") + lorrow::testing::FaultOpName(op) +
                                " " + std::string(what);
            if (!stopped && point.rfind(stopBefore, 0) == 0) {
                stopped = true;
                throw 1;
            }
        });
        EXPECT_THROW(dlg.CheckMail(), int);
        lorrow::testing::SetFaultHandler({});
    };
    struct Case {
        const char* name;
        std::function<void()> run;  // leaves a rollback done
        std::string master;         // LRWMsg.dat afterwards; empty: starts with `fresh`
        bool noted;
    } cases[] = {
        {"renamed during the cycle, which gives up",
         [&] {
             pop_.DropAfterRetrievals(3);
             CLorrowDlg& dlg = Start();
             lorrow::testing::SetFaultHandler([&](int, FaultOp op, bool after, std::string_view what) {
                 if (!after && op == FaultOp::Send && what.rfind("TOP 1", 0) == 0) {
                     archive();
                 }
             });
             dlg.CheckMail();
             lorrow::testing::SetFaultHandler({});
             pop_.DropAfterRetrievals(-1);
         },
         "", true},
        {"renamed after a kill, before the next start",
         [&] {
             killAt("before send TOP 2");
             archive();
             CLorrowDlg restarted(folder_.Ini(), ui_, dialup_);
             restarted.StartUp();
         },
         fresh, true},
        {"a journal of the earlier version",
         [&] {
             killAt("before send TOP 2");
             WriteFile(kJournalFile,
                       "Lorrow cycle journal\nlength\tLRWMsg.dat\t" + std::to_string(older.size()) + "\n");
             CLorrowDlg restarted(folder_.Ini(), ui_, dialup_);
             restarted.StartUp();
         },
         older, false},
    };
    ServeMailbox(Posts(6));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("LRWMsg.dat", older);
        fs::remove("LRWMsg-old.dat");
        std::string logBefore = Log();
        c.run();
        pop_.WaitDone();
        std::string added = Log().substr(logBefore.size());
        std::string master = ReadFile("LRWMsg.dat");
        if (c.master.empty()) {
            EXPECT_EQ(master.substr(0, fresh.size()), fresh) << "not cut at the old file's length";
        } else {
            EXPECT_EQ(master, c.master);
        }
        if (c.noted) {
            EXPECT_EQ(ReadFile("LRWMsg-old.dat").substr(0, older.size()), older);
        }
        EXPECT_EQ(Occurrences(added, note), c.noted ? 1 : 0) << added;
        EXPECT_FALSE(fs::exists(kJournalFile));
        EXPECT_EQ(pop_.Mailbox().size(), 6u);
    }
}

TEST_F(TransactionTest, ThePostsOfACycleAreSyncedOnceAndLorrowIniIsWrittenOnceOwnerOnly) {
    ::chmod(folder_.Ini().c_str(), 0644);
    ServeMailbox(Posts(5));
    CLorrowDlg& dlg = Start();
    std::vector<std::string> syncs;  // up to QUIT: the intake
    bool quitSent = false;
    int iniWrites = 0;
    lorrow::testing::SetFaultHandler([&](int, FaultOp op, bool after, std::string_view what) {
        if (!after && op == FaultOp::Sync && !quitSent) {
            syncs.emplace_back(what);
        }
        if (!after && op == FaultOp::Send && what.rfind("QUIT", 0) == 0) {
            quitSent = true;
        }
        if (!after && op == FaultOp::Rename && std::string(what) == folder_.Ini()) {
            ++iniWrites;
        }
    });
    dlg.CheckMail();
    lorrow::testing::SetFaultHandler({});
    EXPECT_TRUE(quitSent);
    EXPECT_EQ(Occurrences(ReadFile("LRWMsg.dat"), "body of post"), 5);
    EXPECT_EQ(iniWrites, 1);
    struct stat st {};
    ASSERT_EQ(::stat(folder_.Ini().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The journal (its file and folder), the one sync of everything the
    // cycle wrote, the commit record, the folder after the renames.
    EXPECT_EQ(syncs.size(), 5u) << ::testing::PrintToString(syncs);
}

}  // namespace
}  // namespace lorrow::test
