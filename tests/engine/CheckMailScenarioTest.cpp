// The check-mail cycle end to end against private Dovecot and Postfix
// servers: mail sent to the list's address through Postfix lands in the
// list's Dovecot mailbox, one CheckMail files it, and the members' mailboxes
// receive what they should. One stack serves every scenario.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "platform/Socket.h"
#include "processing/ListDistributor.h"
#include "store/MemberLists.h"
#include "tests/engine/StackCycleFixture.h"
#include "tests/support/CuttingProxy.h"
#include "tests/support/MailStack.h"

namespace lorrow::test {
namespace {

namespace fs = std::filesystem;

std::string At(const std::string& local) {
    return CMailStack::Address(local);
}

// A plain, case-sensitive substring search, so checks such as "Subject: RE: WHO" depend on the
// exact spelling and spacing, and a match may sit in the header or the body.
bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Runs each scenario on a fresh fixture object but on mail accounts that outlive it. A scenario
// first creates its members' mailboxes, then calls SetUpList, and uses dlg_ only after that. It
// then alternates Send and CheckMail, looking at mailboxes, the working folder's files and the
// dialog's counters. Send's counts assume the list's mailbox was empty before a batch, so mail
// left on the server by a cycle must be counted in or cleared away.
class CheckMailScenarioTest : public StackCycleTest {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once, so nothing below touches the stack when there is
        // a reason to skip.
        if (!skipReason_.empty()) {
            GTEST_SKIP() << skipReason_;
        }
        UseStack(kList);
        // Clears what earlier scenarios left in any mailbox, the list's own included. Some
        // scenarios end with mail still waiting for the list, which would otherwise throw off the
        // next one's counts.
        for (const std::string& address : used_) {
            stack_->EmptyMailbox(address);
        }
    }

    // Mailbox - an empty mailbox for `local`, emptied again before every
    // scenario.
    std::string Mailbox(const std::string& local) {
        std::string address = At(local);
        // An account is created once per test process. A name that a later scenario uses again is
        // only emptied.
        if (std::find(used_.begin(), used_.end(), address) == used_.end()) {
            // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
            // returning void.
            EXPECT_TRUE(stack_->CreateMailbox(address)) << address;
            used_.push_back(address);
        }
        stack_->EmptyMailbox(address);
        return address;
    }
    // Send - mails the list through Postfix and waits until the list's
    // mailbox holds `waiting` messages, so messages keep their order.
    void Send(const std::string& from, const std::string& subject, size_t waiting,
              const std::string& body = "Hello list.\r\n") {
        std::string refused = stack_->Deliver(from, {kList}, MakeMessage(from, subject, body));
        ASSERT_EQ(refused, "") << stack_->Logs();
        ASSERT_EQ(stack_->WaitForMessages(kList, waiting).size(), waiting) << stack_->Logs();
    }
    // Received - the mailbox's messages once it holds `count` (or what came
    // within the wait).
    std::vector<std::string> Received(const std::string& address, size_t count) {
        return stack_->WaitForMessages(address, count);
    }
    size_t Waiting() const { return stack_->Messages(kList).size(); }

    // Opens the lists afresh in a separate object, so the checks see what was saved and not what
    // dlg_ holds in memory.
    CMemberLists SavedLists() {
        CMemberLists saved(ui_);
        saved.OpenLists();
        return saved;
    }

    // The list's mailbox has to exist before Start and the first Send. Reply files and options
    // that a scenario wants in place from the beginning are written before this call.
    void SetUpList() {
        Mailbox("list");
        Start();
    }

    static inline const std::string kList = At("list");
    // Static because gtest builds a new fixture object for each scenario, while the accounts stay
    // on the server. It records which ones exist and need emptying.
    static inline std::vector<std::string> used_;
};

// Uses one member of each status on the main list plus one on the digest list. Active and
// receive-only members get the post; post-only, inactive and banned members get nothing, and the
// digest member waits for the digest.
TEST_F(CheckMailScenarioTest, APostReachesEveryReceivingMemberIsFiledAndGoesOutInTheDigest) {
    std::string full = Mailbox("full"), reader = Mailbox("reader"), poster = Mailbox("poster"),
                gone = Mailbox("gone"), banned = Mailbox("banned"), digester = Mailbox("digester");
    SetUpList();
    CLorrowDlg& dlg = *dlg_;
    AddMember(dlg.Lists().list, full, kStatusActive);
    AddMember(dlg.Lists().list, reader, kStatusReceiveOnly);
    AddMember(dlg.Lists().list, poster, kStatusPostOnly);
    AddMember(dlg.Lists().list, gone, kStatusInactive);
    AddMember(dlg.Lists().list, banned, kStatusBanned);
    AddMember(dlg.Lists().digest, digester, kStatusActive);
    Send(poster, "Spring meeting", 1, "We meet on Friday.\r\n");

    dlg.CheckMail();
    for (const std::string& member : {full, reader}) {
        auto got = Received(member, 1);
        ASSERT_EQ(got.size(), 1u) << member << stack_->Logs();
        EXPECT_TRUE(Holds(got[0], "Subject: Spring meeting")) << got[0];
        EXPECT_TRUE(Holds(got[0], "We meet on Friday.")) << got[0];
    }
    // Absence cannot be waited for, so this check comes after both expected deliveries have been
    // seen.
    for (const std::string& member : {poster, gone, banned, digester}) {
        EXPECT_TRUE(stack_->Messages(member).empty()) << member;
    }
    EXPECT_EQ(Waiting(), 0u);
    EXPECT_EQ(dlg.Context().settings.masterCount, 1);
    EXPECT_EQ(dlg.Context().settings.digestCount, 1);
    // The count is checked in memory above and in the INI file here, since a restart would have
    // only the file to go by.
    EXPECT_EQ(ProfileReadInt(folder_.Ini(), kCurrentSection, "Master", 0), 1);
    EXPECT_TRUE(Holds(ReadFile("LRWMsg.dat"), "\r\n<LRW>\r\nDate: "));
    EXPECT_TRUE(Holds(ReadFile("LRWMsg.dat"), "We meet on Friday."));
    // The post is filed in the same form for the master and the digest. They part only when the
    // digest is sent, which removes LRWDgst.dat.
    EXPECT_EQ(ReadFile("LRWMsg.dat"), ReadFile("LRWDgst.dat"));
    EXPECT_FALSE(fs::exists("LRWTemp1.txt"));

    // The digest goes to the digest member only, numbered, with the post.
    dlg.CompileAndSendDigest();
    auto digest = Received(digester, 1);
    ASSERT_EQ(digest.size(), 1u) << stack_->Logs();
    EXPECT_TRUE(Holds(digest[0], "Subject: QKDigest #1")) << digest[0];
    EXPECT_TRUE(Holds(digest[0], "Spring meeting"));
    EXPECT_TRUE(Holds(digest[0], "We meet on Friday."));
    // Still the single message from the check above: the digest did not go to the main list.
    EXPECT_EQ(stack_->Messages(full).size(), 1u);
    // The stored number is the one for the next digest: the digest just sent was #1, so the file
    // now says 2.
    EXPECT_EQ(ProfileReadInt(folder_.Ini(), kOptionsSection, "Digest Number", 0), 2);
    EXPECT_EQ(dlg.Context().settings.digestCount, 0);
    EXPECT_FALSE(fs::exists("LRWDgst.dat"));
}

// Three posts have been fetched when the connection drops. The cycle must then act as if it had
// never begun, because the next check fetches all six again and anything already sent or filed
// would appear twice.
TEST_F(CheckMailScenarioTest, ACutAfterTheThirdOfSixPostsLeavesNothingHalfDoneAndTheNextCheckSendsEachOnce) {
    std::string ann = Mailbox("ann"), bob = Mailbox("bob");
    SetUpList();
    CLorrowDlg& dlg = *dlg_;
    AddMember(dlg.Lists().list, ann, kStatusActive);
    AddMember(dlg.Lists().list, bob, kStatusActive);
    for (int i = 1; i <= 6; ++i) {
        Send(ann, "Post " + std::to_string(i), static_cast<size_t>(i),
             "Text of post " + std::to_string(i) + ".\r\n");
    }
    {
        // The connection is cut as the 4th message is asked for.
        CCuttingProxy proxy(CMailStack::Host(), kPop3Port, "RETR ", 4);
        lorrow::testing::RedirectPort(kPop3Port, proxy.Port());
        dlg.CheckMail();
        // Cleared before the ASSERT, which leaves the test on failure and would otherwise keep
        // later connections pointed at the proxy's port.
        lorrow::testing::RedirectPort(kPop3Port, 0);
        // Without this the checks below could pass for the wrong reason: a cycle that never
        // connected would also leave six messages waiting and nothing filed.
        ASSERT_TRUE(proxy.Cut());
    }
    // POP3 carries out deletions only when the session ends with QUIT, so a dropped connection
    // removes nothing from the server.
    EXPECT_EQ(Waiting(), 6u);
    EXPECT_FALSE(fs::exists("LRWMsg.dat"));
    EXPECT_FALSE(fs::exists("LRWTemp1.txt"));
    EXPECT_EQ(ProfileReadInt(folder_.Ini(), kCurrentSection, "Master", 0), 0);
    EXPECT_TRUE(stack_->Messages(bob).empty());

    dlg.CheckMail();
    EXPECT_EQ(Waiting(), 0u);
    std::string master = ReadFile("LRWMsg.dat");
    // Ann wrote the posts and is also an active member, so she is sent her own posts just as Bob
    // is.
    for (const std::string& member : {ann, bob}) {
        std::vector<std::string> got = Received(member, 6);
        ASSERT_EQ(got.size(), 6u) << member << stack_->Logs();
        for (int i = 1; i <= 6; ++i) {
            std::string text = "Text of post " + std::to_string(i) + ".";
            // With exactly six messages in the mailbox and each of the six texts found in one of
            // them, no post was lost, doubled or merged with another.
            int copies = static_cast<int>(
                std::count_if(got.begin(), got.end(), [&](const std::string& m) { return Holds(m, text); }));
            EXPECT_EQ(copies, 1) << member << ": " << text;
        }
    }
    for (int i = 1; i <= 6; ++i) {
        std::string text = "Text of post " + std::to_string(i) + ".";
        // Equal first and last positions mean the text does not occur twice. They are also equal,
        // both npos, when the text is absent, which is why the next check is needed.
        EXPECT_EQ(master.find(text), master.rfind(text)) << text;
        EXPECT_NE(master.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(ProfileReadInt(folder_.Ini(), kCurrentSection, "Master", 0), 6);
}

// A reply whose file the operator removed is logged and left out; the
// check's post still reaches the members.
TEST_F(CheckMailScenarioTest, AMissingReplyFileHoldsNoPostBack) {
    std::string full = Mailbox("full"), asker = Mailbox("asker");
    SetUpList();
    CLorrowDlg& dlg = *dlg_;
    AddMember(dlg.Lists().list, full, kStatusActive);
    AddMember(dlg.Lists().list, asker, kStatusActive);
    ASSERT_TRUE(fs::exists("LRWHelp.txt"));
    // Removed after the start-up, which has the file in place, and before the check that needs it.
    fs::remove("LRWHelp.txt");
    // The HELP request goes first, so its failed reply comes up ahead of the post that must still
    // get through.
    Send(asker, "HELP", 1);
    Send(asker, "Spring meeting", 2);

    dlg.CheckMail();
    auto got = Received(full, 1);
    ASSERT_EQ(got.size(), 1u) << stack_->Logs();
    EXPECT_TRUE(Holds(got[0], "Subject: Spring meeting"));
    // The HELP request is taken off the server too, although it got no answer, so it does not fail
    // again in each later cycle.
    EXPECT_EQ(Waiting(), 0u);
    EXPECT_TRUE(Holds(ReadFile("QKLog.txt"),
                      "No reply \"RE: HELP\" to " + asker + ": the reply file LRWHelp.txt does not exist."))
        << ReadFile("QKLog.txt");
}

TEST_F(CheckMailScenarioTest, SubscriptionsChangeTheMemberFilesAndAreAnswered) {
    std::string ann = Mailbox("ann"), bob = Mailbox("bob"), cy = Mailbox("cy"), di = Mailbox("di");
    WriteFile("LRWListWelcome.txt", "Welcome to the list.\r\n");
    WriteFile("LRWDigestWelcome.txt", "Welcome to the digest.\r\n");
    // Makes a subscribe take effect in the same cycle. With confirmation on, the sender would
    // first get a CONFIRM message and not be a member yet.
    Option("Confirm Requests", 0);
    SetUpList();
    Send(ann, "subscribe", 1);
    Send(bob, "Subscribe Digest", 2);
    dlg_->CheckMail();

    auto annGot = Received(ann, 1);
    auto bobGot = Received(bob, 1);
    ASSERT_EQ(annGot.size(), 1u) << stack_->Logs();
    ASSERT_EQ(bobGot.size(), 1u) << stack_->Logs();
    // The reply's subject uses the command's own spelling: Ann wrote "subscribe" and is answered
    // with "RE: Subscribe".
    EXPECT_TRUE(Holds(annGot[0], "Subject: RE: Subscribe") && Holds(annGot[0], "Welcome to the list."));
    EXPECT_TRUE(Holds(bobGot[0], "Subject: RE: Subscribe Digest") &&
                Holds(bobGot[0], "Welcome to the digest."));
    {
        CMemberLists saved = SavedLists();
        ASSERT_EQ(saved.list.members.size(), 1u);
        EXPECT_TRUE(Holds(saved.list.members[0].address, ann));
        EXPECT_EQ(saved.list.members[0].status, kStatusActive);
        ASSERT_EQ(saved.digest.members.size(), 1u);
        EXPECT_TRUE(Holds(saved.digest.members[0].address, bob));
    }
    EXPECT_EQ(dlg_->Context().settings.commandCount, 2);
    EXPECT_EQ(Waiting(), 0u);

    // Unsubscribing is answered with the start-up's reply file.
    Send(ann, "unsubscribe", 1);
    Send(bob, "unsubscribe digest", 2);
    dlg_->CheckMail();
    // The mailbox still holds the welcome from the first cycle, so two messages are awaited and
    // the new answer is at index 1.
    annGot = Received(ann, 2);
    bobGot = Received(bob, 2);
    ASSERT_EQ(annGot.size(), 2u);
    ASSERT_EQ(bobGot.size(), 2u);
    EXPECT_TRUE(Holds(annGot[1], "Subject: RE: Unsubscribe") && Holds(annGot[1], "Unsubscribe successful!"));
    EXPECT_TRUE(Holds(bobGot[1], "Subject: RE: Unsubscribe Digest"));
    {
        CMemberLists saved = SavedLists();
        // Unsubscribing keeps the entry and marks it inactive. Ann and Bob therefore stay at index
        // 0, and the members who join below are found at index 1 of lists with two entries.
        EXPECT_EQ(saved.list.members[0].status, kStatusInactive);
        EXPECT_EQ(saved.digest.members[0].status, kStatusInactive);
    }

    // The run modes decide the list whatever the request says.
    Option("Run Mode", 1);
    Send(cy, "subscribe digest", 1);
    dlg_->CheckMail();
    Option("Run Mode", 2);
    Send(di, "subscribe", 1);
    dlg_->CheckMail();
    ASSERT_EQ(Received(cy, 1).size(), 1u);
    ASSERT_EQ(Received(di, 1).size(), 1u);
    EXPECT_TRUE(Holds(Received(cy, 1)[0], "Welcome to the list."));
    EXPECT_TRUE(Holds(Received(di, 1)[0], "Welcome to the digest."));
    CMemberLists saved = SavedLists();
    ASSERT_EQ(saved.list.members.size(), 2u);
    EXPECT_TRUE(Holds(saved.list.members[1].address, cy));
    ASSERT_EQ(saved.digest.members.size(), 2u);
    EXPECT_TRUE(Holds(saved.digest.members[1].address, di));
}

// Confirmation is left at its default here. A subscribe becomes a pending request, at most 20
// confirmation mails go out per cycle, and an address joins only once its owner sends the token
// back.
TEST_F(CheckMailScenarioTest, AFloodOfForgedSubscribesMailsABoundedTrickleAndOnlyAnOwnerJoins) {
    std::vector<std::string> victims;
    for (int i = 0; i < 100; ++i) {
        victims.push_back(Mailbox("victim" + std::to_string(i)));
    }
    WriteFile("LRWListWelcome.txt", "Welcome to the list.\r\n");
    SetUpList();
    EXPECT_TRUE(Holds(ReadFile("LRWConfirm.txt"), "confirm"));
    for (const std::string& victim : victims) {
        // Placed straight into the list's mailbox, without Send's delivery through Postfix and its
        // wait for each message.
        ASSERT_TRUE(stack_->PlaceMessage(kList, MakeMessage(victim, "subscribe")));
    }
    // A repeat from the first address in other letter case, the 101st message. It must add neither
    // a second mail to that address nor a second pending request.
    ASSERT_TRUE(stack_->PlaceMessage(kList, MakeMessage(victims[0], "SUBSCRIBE")));
    dlg_->CheckMail();

    // One confirmation request each to the first 20, nothing to the rest,
    // and nobody joined.
    std::string token;
    for (int i = 0; i < 20; ++i) {
        auto got = Received(victims[static_cast<size_t>(i)], 1);
        ASSERT_EQ(got.size(), 1u) << i << stack_->Logs();
        EXPECT_TRUE(Holds(got[0], "Subject: CONFIRM ")) << got[0];
        EXPECT_TRUE(Holds(got[0], "Request to confirm: SUBSCRIBE for " + victims[static_cast<size_t>(i)]));
        if (i == 5) {
            // 17 is the length of "Subject: CONFIRM ", so `at` points to the first of the token's
            // 32 characters. The sixth address is the one that confirms later.
            size_t at = got[0].find("Subject: CONFIRM ") + 17;
            token = got[0].substr(at, 32);
        }
    }
    // Counts over all 100 mailboxes, so mail to an address outside the expected group shows up in
    // the total.
    auto mailedSoFar = [&] {
        size_t total = 0;
        for (const std::string& victim : victims) {
            total += stack_->Messages(victim).size();
        }
        return total;
    };
    EXPECT_EQ(mailedSoFar(), 20u);
    // 100 pending requests less the 20 mailed leave 80 put off, each logged once.
    EXPECT_EQ(Occurrences(Log(), "left for a later cycle"), 80);
    EXPECT_TRUE(dlg_->Lists().list.members.empty());
    EXPECT_TRUE(SavedLists().list.members.empty());
    EXPECT_EQ(Waiting(), 0u);
    // 101 messages give 100 requests, one per address. They have left the server, so the later
    // mails are sent from this store.
    EXPECT_EQ(dlg_->PendingRequests().requests.size(), 100u);

    // The next cycle, with nothing new waiting, mails the next 20.
    dlg_->CheckMail();
    for (int i = 20; i < 40; ++i) {
        ASSERT_EQ(Received(victims[static_cast<size_t>(i)], 1).size(), 1u) << i << stack_->Logs();
    }
    // 20 from each cycle. A higher total would mean that some of the first 20 had been asked
    // again.
    EXPECT_EQ(mailedSoFar(), 40u);

    // The owner's reply keeps the subject; only that address joins, welcomed.
    // It needs no list prefix.
    Option("Use List Prefix", 1);
    Option("List Prefix", "[Club]");
    Send(victims[5], "Re: CONFIRM " + token, 1);
    dlg_->CheckMail();
    auto welcome = Received(victims[5], 2);
    ASSERT_EQ(welcome.size(), 2u) << stack_->Logs();
    EXPECT_TRUE(Holds(welcome[1], "Subject: RE: Subscribe") && Holds(welcome[1], "Welcome to the list."));
    CMemberLists saved = SavedLists();
    ASSERT_EQ(saved.list.members.size(), 1u);
    EXPECT_EQ(saved.list.members[0].address, victims[5]);
    EXPECT_EQ(saved.list.members[0].status, kStatusActive);
    // The confirmed request is dropped from the 100; the others stay pending.
    EXPECT_EQ(dlg_->PendingRequests().requests.size(), 99u);
    EXPECT_EQ(Waiting(), 0u);
}

TEST_F(CheckMailScenarioTest, WhoReturnedMailAndPrivateAreHandledAndRemoved) {
    std::string member = Mailbox("member"), stranger = Mailbox("stranger"), bouncer = Mailbox("bouncer"),
                secret = Mailbox("secret");
    WriteFile("LRWRefuse.txt", "Not for you.\r\n");
    SetUpList();
    AddMember(dlg_->Lists().list, member, kStatusActive);
    // This address gets no mailbox, as nothing is sent to it. It is there to show that WHO also
    // lists digest members, even one who may only post.
    AddMember(dlg_->Lists().digest, At("digestonly"), kStatusPostOnly);
    Send(member, "who", 1);
    Send(stranger, "WHO", 2);
    Send(bouncer, "Returned mail: see transcript", 3);
    Send(secret, "private: for the owner", 4);
    dlg_->CheckMail();

    auto answered = Received(member, 1);
    ASSERT_EQ(answered.size(), 1u) << stack_->Logs();
    EXPECT_TRUE(Holds(answered[0], "Subject: RE: WHO"));
    EXPECT_TRUE(Holds(answered[0], "'Who' as of "));
    EXPECT_TRUE(Holds(answered[0], "List\t" + member));
    EXPECT_TRUE(Holds(answered[0], "Digest\t" + At("digestonly")));
    auto refused = Received(stranger, 1);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_TRUE(Holds(refused[0], "Subject: WHO restricted to active list members."));
    EXPECT_TRUE(Holds(refused[0], "Not for you."));
    // Returned and private mail are kept privately and answered by nobody.
    EXPECT_TRUE(stack_->Messages(bouncer).empty());
    EXPECT_TRUE(stack_->Messages(secret).empty());
    EXPECT_EQ(dlg_->Context().settings.privateCount, 2);
    // The four messages all count as commands: the two WHO requests and also the returned and the
    // private mail, which are counted as private as well.
    EXPECT_EQ(dlg_->Context().settings.commandCount, 4);
    EXPECT_TRUE(Holds(ReadFile("LRWPrivate.dat"), "Returned mail: see transcript"));
    EXPECT_EQ(Waiting(), 0u);

    Option("Ignore Who", 1);
    Send(member, "who", 1);
    dlg_->CheckMail();
    auto disabled = Received(member, 2);
    ASSERT_EQ(disabled.size(), 2u);
    EXPECT_TRUE(Holds(disabled[1], "Subject: WHO command disabled."));
}

// Mail that the rules refuse is neither answered nor deleted. It stays in the list's mailbox, so
// Waiting counts the refused messages here.
TEST_F(CheckMailScenarioTest, PostingRulesAndThePrefixLeaveRefusedMailOnTheServer) {
    std::string reader = Mailbox("ro"), poster = Mailbox("po"), dposter = Mailbox("dpo"),
                full = Mailbox("fullmember");
    SetUpList();
    AddMember(dlg_->Lists().list, reader, kStatusReceiveOnly);
    AddMember(dlg_->Lists().list, poster, kStatusPostOnly);
    AddMember(dlg_->Lists().list, full, kStatusActive);
    AddMember(dlg_->Lists().digest, dposter, kStatusPostOnly);
    Option("Post Member Message Only", 1);
    Send(reader, "From a reader", 1);
    Send(poster, "From a poster", 2);
    // A member of the digest list alone may post to the main list too, so two of the three posts
    // go through.
    Send(dposter, "From a digest poster", 3);
    dlg_->CheckMail();

    auto got = Received(full, 2);
    ASSERT_EQ(got.size(), 2u) << stack_->Logs();
    // The two texts are joined because the posts may arrive in either order.
    EXPECT_TRUE(Holds(got[0] + got[1], "Subject: From a poster"));
    EXPECT_TRUE(Holds(got[0] + got[1], "Subject: From a digest poster"));
    ASSERT_EQ(Waiting(), 1u);
    EXPECT_TRUE(Holds(stack_->Messages(kList)[0], "From a reader"));
    EXPECT_EQ(dlg_->Context().settings.masterCount, 2);

    // With the prefix, even a command without it stays untouched.
    stack_->EmptyMailbox(kList);
    Option("Post Member Message Only", 0);
    Option("Use List Prefix", 1);
    Option("List Prefix", "[Club]");
    Send(At("newcomer"), "subscribe", 1);
    Send(full, "[Club] Tonight", 2);
    dlg_->CheckMail();
    // The second cycle shows that the skipped request stays where it is and that the post already
    // sent is not sent again: the member ends with 2 + 1 = 3 messages.
    dlg_->CheckMail();
    got = Received(full, 3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(Holds(got[2], "Subject: [Club] Tonight"));
    ASSERT_EQ(Waiting(), 1u);
    EXPECT_TRUE(Holds(stack_->Messages(kList)[0], "Subject: subscribe"));
    EXPECT_EQ(dlg_->Lists().list.members.size(), 3u);
}

// The three answers leave different traces: an accepted post is sent and filed, a rejected one is
// deleted without either, and an ignored one stays on the server.
TEST_F(CheckMailScenarioTest, ModerationAcceptsRejectsOrIgnoresEachPost) {
    std::string full = Mailbox("moderated");
    SetUpList();
    AddMember(dlg_->Lists().list, full, kStatusActive);
    Option("Moderated List", 1);
    std::string longBody;
    for (int line = 1; line <= 80; ++line) {
        longBody += "line " + std::to_string(line) + "\r\n";
    }
    Send(full, "Accept me", 1, longBody);
    Send(full, "Reject me", 2);
    Send(full, "Ignore me", 3);
    // The answers are used in the order of the posts, which Send keeps by waiting for each one to
    // arrive.
    ui_.previewAnswers = {PreviewAnswer::Accept, PreviewAnswer::Reject, PreviewAnswer::Ignore};
    dlg_->CheckMail();

    auto previews = ui_.EventsStartingWith("preview|");
    ASSERT_EQ(previews.size(), 3u);
    // The preview is the TOP text: the header and 50 lines of the body.
    EXPECT_TRUE(Holds(previews[0], "Subject: Accept me"));
    EXPECT_TRUE(Holds(previews[0], "line 50\r\n"));
    EXPECT_FALSE(Holds(previews[0], "line 51\r\n"));
    auto got = Received(full, 1);
    ASSERT_EQ(got.size(), 1u) << stack_->Logs();
    EXPECT_TRUE(Holds(got[0], "Subject: Accept me"));
    EXPECT_TRUE(Holds(got[0], "line 80"));
    EXPECT_FALSE(Holds(ReadFile("LRWMsg.dat"), "Reject me"));
    EXPECT_EQ(dlg_->Context().settings.masterCount, 1);
    // Of three posts one is left, so the rejected one was removed from the server along with the
    // accepted one.
    ASSERT_EQ(Waiting(), 1u);
    EXPECT_TRUE(Holds(stack_->Messages(kList)[0], "Ignore me"));

    // The ignored post is shown again by the next cycle.
    ui_.events.clear();
    ui_.previewAnswers = {PreviewAnswer::Ignore};
    dlg_->CheckMail();
    previews = ui_.EventsStartingWith("preview|");
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_TRUE(Holds(previews[0], "Subject: Ignore me"));
    EXPECT_EQ(Waiting(), 1u);
}

}  // namespace
}  // namespace lorrow::test
