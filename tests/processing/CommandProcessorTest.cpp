/*
 * Checks how the subject, sender and text of one incoming mail lead to a filing, a queued reply, a
 * changed member list or a post for the list. Most tests fill the member lists, send mails through
 * Run, and then compare the lists, the reply queue, the filer's record, the counts and the texts
 * shown. The processor works on the fixture's own objects, so the effects of one Run are still
 * there for the next, and the order of calls within a test matters. The WHO report is written by a
 * separate call and checked as a file.
 */
#include "processing/CommandProcessor.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/Files.h"
#include "tests/processing/ProcessingFixture.h"

namespace lorrow {
namespace {

using test::ProcessingTest;
using test::ReadFile;
using test::WriteFile;

// Several subjects fit more than one rule, and these cases fix the order. "HELP ME UNSUBSCRIBE" is
// Help, and "UNSUBSCRIBE DIGEST" must not become Subscribe although it contains that word.
TEST(CommandMatchTest, FirstMatchingRuleDecides) {
    struct Case {
        const char* upperSubject;
        const char* prefix;
        CommandMatch match;
    };
    // Words match inside longer ones: "THE WHOLE STORY" is Who. The phrases of returned mail match
    // without the prefix, whereas commands need it once it is set. The prefix is compared letter
    // by letter, so "list-" does not fit the upper-case subject.
    const Case cases[] = {
        {"RETURNED MAIL: SEE TRANSCRIPT", "", CommandMatch::ReturnedMail},
        {"RETURNED MAIL: SUBSCRIBE", "LIST-", CommandMatch::ReturnedMail},
        {"MAIL UNDELIVERABLE", "LIST-", CommandMatch::Undeliverable},
        {"WARNING: COULD NOT SEND MESSAGE FOR 4 HOURS", "", CommandMatch::CouldNotSend},
        {"HELP WANTED", "", CommandMatch::Help},
        {"THE WHOLE STORY", "", CommandMatch::Who},
        {"PRIVATE NOTE", "", CommandMatch::Private},
        {"UNSUBSCRIBE DIGEST", "", CommandMatch::Unsubscribe},
        {"SUBSCRIBE DIGEST", "", CommandMatch::Subscribe},
        {"HELP ME UNSUBSCRIBE", "", CommandMatch::Help},
        {"LIST-SUBSCRIBE", "LIST-", CommandMatch::Subscribe},
        {"SUBSCRIBE", "LIST-", CommandMatch::None},
        {"LIST-SUBSCRIBE", "list-", CommandMatch::None},
        {"HELLO EVERYONE", "", CommandMatch::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CCommandProcessor::MatchCommand(c.upperSubject, c.prefix), c.match)
            << c.upperSubject << " / " << c.prefix;
    }
}

// Stands in for the real filer and keeps a record of each request, so a test can see which message
// was filed under which kind without any message file.
class CFakeFiler : public CMessageFiler {
public:
    // The request is recorded before the result is given, so a filing that is made to fail still
    // shows in `filed`.
    bool FileMessage(const std::string& number, MessageKind target) override {
        filed.push_back(number + ":" + KindInfo(target).tag);
        return succeeds;
    }
    // The view points into `text`, so that string must not change while a caller still holds the
    // view.
    std::string_view FiledText() const override { return text; }
    std::vector<std::string> filed;
    bool succeeds = true;
    std::string text;  // what FiledText gives
};

// Every test gets a fresh fixture, so lists, queue and filer start empty each time.
class CommandProcessorTest : public ProcessingTest {
protected:
    // These cases act at once, as with confirmation switched off.
    CommandProcessorTest() { context_.settings.confirmRequests = 0; }
    // Both fields are set on each call because ProcessCommand may overwrite the subject, as a
    // refused WHO does. Subjects are passed with a leading space, which the expected replies do
    // not have. The "3" is the message number seen again in "3:PRIVATE".
    CommandResult Run(const std::string& subject, const std::string& from = "ann@example.org") {
        context_.message.msgSubject = subject;
        context_.message.msgFrom = from;
        return processor_.ProcessCommand("3");
    }
    // Puts the member straight into the list without touching the window's counts, so a test that
    // checks a count must set its starting value or begin from zero. The date "old" makes a new
    // time stamp visible.
    void AddTo(CMembers& members, const std::string& address, const char* status) {
        members.members.push_back(CMember{address, "Name", status, "old"});
    }
    OutgoingItem Reply(const std::string& file, const std::string& subject,
                       const std::string& to = "ann@example.org") {
        return OutgoingItem{kReply, to, file, subject};
    }

    CMemberLists lists_{ui_};
    CFakeFiler filer_;
    OutgoingQueue queue_;
    // Declared after the lists, the filer and the queue it is given: members are built in this
    // order and destroyed in reverse, so those objects outlive the processor.
    CCommandProcessor processor_{context_, lists_, filer_, queue_};
    // The stamp a known member gets when a request touches its entry. A newly added member has the
    // same time without the zone.
    const std::string longNow_ = "Tue, Jan 07, 1997 09:05 UTC";
};

// The subject contains HELP, which would otherwise queue a reply. A loop reason comes before any
// command, so two automatic systems cannot keep answering each other.
TEST_F(CommandProcessorTest, AutomaticMailIsFiledPrivatelyNotAnsweredNorPosted) {
    context_.message.msgLoopReason = "Auto-Submitted: auto-replied";
    EXPECT_EQ(Run(" Out of office: HELP"), CommandResult::Handled);
    EXPECT_EQ(filer_.filed, std::vector<std::string>{"3:PRIVATE"});
    EXPECT_TRUE(queue_.empty());
    EXPECT_NE(Log().find("Not posted or answered, filed in Private: Auto-Submitted: auto-replied"),
              std::string::npos);
    EXPECT_TRUE(ui_.TimedTexts().empty());
}

TEST_F(CommandProcessorTest, ReturnedAndPrivateMailIsFiledPrivately) {
    context_.settings.useCommandPrefix = 1;
    context_.settings.commandPrefix = "LIST-";
    EXPECT_EQ(Run(" Returned mail: see transcript"), CommandResult::Handled);
    EXPECT_EQ(Run(" LIST-private"), CommandResult::Handled);
    // From here filing fails, but the result must still be Handled: otherwise the returned mail
    // would go on to the list as a post.
    filer_.succeeds = false;
    EXPECT_EQ(Run(" Undeliverable"), CommandResult::Handled);
    EXPECT_EQ(filer_.filed, (std::vector<std::string>{"3:PRIVATE", "3:PRIVATE", "3:PRIVATE"}));
    // A failed filing was reported by the filer; no notice of its own.
    EXPECT_EQ(ui_.TimedTexts(), (std::vector<std::string>{
                                    "Returned Mail saved in Private and Command Message files.",
                                    "Private message saved in Private and Command Message files.",
                                }));
    EXPECT_TRUE(queue_.empty());
    EXPECT_EQ(Run(" Hello all"), CommandResult::Post);
}

// Ann is only on the digest and Bob only on the list, so the check for WHO has to look at both.
// "Active PO" is enough to be answered, "InActive" is not.
TEST_F(CommandProcessorTest, HelpAndWhoQueueTheirReplies) {
    AddTo(lists_.digest, "ann@example.org", kStatusPostOnly);
    AddTo(lists_.list, "bob@example.org", kStatusInactive);
    Run(" help");
    Run(" who", "ANN@example.org");  // found in any letter case
    EXPECT_TRUE(processor_.whoRequested);
    Run(" who", "bob@example.org");
    // The refusal replaces the subject of the message, and the same text is the subject of the
    // queued reply.
    EXPECT_EQ(context_.message.msgSubject, "WHO restricted to active list members.");
    context_.settings.ignoreWho = 1;
    Run(" who");
    EXPECT_EQ(context_.message.msgSubject, "WHO command disabled.");
    // Comparing the whole queue also checks the order of the replies and that no further one was
    // added.
    EXPECT_EQ(queue_, (OutgoingQueue{
                          Reply("LRWHelp.txt", "RE: HELP"),
                          Reply("LRWWho.txt", "RE: WHO", "ANN@example.org"),
                          Reply("LRWRefuse.txt", "WHO restricted to active list members.", "bob@example.org"),
                          Reply("LRWRefuse.txt", "WHO command disabled."),
                      }));
}

TEST_F(CommandProcessorTest, SubscribeAddsANewMemberAndWelcomesIt) {
    context_.window.listMemberCount = 4;
    Run(" Subscribe");
    // In this mode the new digest member gets "Active RO" and not "Active".
    context_.settings.newsLetterMode = 1;
    Run(" subscribe digest", "carl@example.org");
    ASSERT_EQ(lists_.list.members.size(), 1u);
    EXPECT_EQ(lists_.list.members[0], (CMember{"ann@example.org", "", "Active", "Tue, Jan 07, 1997 09:05"}));
    ASSERT_EQ(lists_.digest.members.size(), 1u);
    EXPECT_EQ(lists_.digest.members[0].status, "Active RO");
    // Each new member raises only the count of its own list: 4 becomes 5 for Ann, and the digest
    // goes from 0 to 1 for Carl.
    EXPECT_EQ(context_.window.listMemberCount, 5);
    EXPECT_EQ(context_.window.digestMemberCount, 1);
    EXPECT_EQ(ui_.EventsStartingWith("refresh").size(), 2u);
    // The reply subjects have a fixed wording and do not echo the mail: " subscribe digest" is
    // answered with "RE: Subscribe Digest".
    EXPECT_EQ(queue_, (OutgoingQueue{
                          Reply("LRWListWelcome.txt", "RE: Subscribe"),
                          Reply("LRWDigestWelcome.txt", "RE: Subscribe Digest", "carl@example.org"),
                      }));
}

// All three entries get a new time stamp, but only the inactive one changes status. That is why
// the count ends at 1, and a ban cannot be lifted by subscribing again.
TEST_F(CommandProcessorTest, SubscribeFromAKnownMemberOnlyReactivates) {
    AddTo(lists_.list, "ann@example.org", kStatusActive);
    AddTo(lists_.list, "ina@example.org", kStatusInactive);
    AddTo(lists_.list, "ban@example.org", kStatusBanned);
    Run(" subscribe");
    Run(" subscribe", "ina@example.org");
    Run(" subscribe", "ban@example.org");
    EXPECT_EQ(lists_.list.members[0], (CMember{"ann@example.org", "Name", "Active", longNow_}));
    EXPECT_EQ(lists_.list.members[1], (CMember{"ina@example.org", "Name", "Active", longNow_}));
    EXPECT_EQ(lists_.list.members[2], (CMember{"ban@example.org", "Name", "Banned", longNow_}));
    EXPECT_EQ(context_.window.listMemberCount, 1);
    EXPECT_TRUE(queue_.empty());
}

TEST_F(CommandProcessorTest, AReportIsReturnedMailAndAConfirmedSubscribeEndsTheHoldBack) {
    AddTo(lists_.list, "ann@example.org", kStatusPostOnly);
    AddTo(lists_.list, "bob@example.org", kStatusActive);
    // Sets up by hand what the scorer leaves behind when it holds a member back: the list says
    // "Active PO", while the record keeps the earlier status.
    CBounceEntry& held = processor_.bounces.Record().Get(kBounceListName, "ann@example.org");
    held.score = 5;
    held.disabledDay = held.lastDay = 10000;
    held.keptStatus = kStatusActive;
    // Recognised by its type, whatever its subject says.
    const std::string report =
        "From: mail system <MAILER-DAEMON@mx.example.org>\r\nSubject: Delivery Status\r\nMIME-Version: "
        "1.0\r\n"
        "Content-Type: multipart/report; report-type=delivery-status; boundary=B\r\n\r\n--B\r\n"
        "Content-Type: message/delivery-status\r\n\r\nReporting-MTA: dns; mx\r\n\r\n"
        "Final-Recipient: rfc822; bob@example.org\r\nAction: failed\r\nStatus: 5.2.1\r\n\r\n--B--\r\n";
    // The same report is given as the filed text and as the argument of ProcessCommand, so both
    // sources agree. Run cannot be used here because it passes no text.
    filer_.text = report;
    context_.message.msgSubject = " Delivery Status";
    context_.message.msgFrom = "MAILER-DAEMON@mx.example.org";
    EXPECT_EQ(processor_.ProcessCommand("3", report), CommandResult::Handled);
    EXPECT_EQ(filer_.filed, std::vector<std::string>{"3:PRIVATE"});
    EXPECT_TRUE(queue_.empty());
    // Reading the report only notes the failure; the score appears when the cycle is applied, so
    // this call has to come before the checks.
    processor_.bounces.ApplyCycle();
    ASSERT_NE(processor_.bounces.Record().Find(kBounceListName, "bob@example.org"), nullptr);
    EXPECT_EQ(processor_.bounces.Record().Find(kBounceListName, "bob@example.org")->score, 1);

    // A SUBSCRIBE from the held-back member gives it its kept status back.
    Run(" subscribe");
    EXPECT_EQ(lists_.list.members[0].status, kStatusActive);
    EXPECT_EQ(processor_.bounces.Record().Find(kBounceListName, "ann@example.org"), nullptr);
    EXPECT_NE(Log().find("Bounce: ann@example.org (list) receives again: \"Active PO\" -> \"Active\"."),
              std::string::npos);
}

// "Unknown" in place of an address means there is nobody to add or to answer, so the refusal goes
// only to the screen and the log.
TEST_F(CommandProcessorTest, SubscribeFromAnUnknownSenderIsRefused) {
    Run(" subscribe", "Unknown");
    EXPECT_TRUE(lists_.list.members.empty());
    EXPECT_TRUE(queue_.empty());
    EXPECT_EQ(ui_.TimedTexts(),
              std::vector<std::string>{"Unable to subscribe, message originator is unknown."});
    EXPECT_NE(Log().find("Unable to subscribe, message originator is unknown."), std::string::npos);
}

// The second request differs only in letter case and must find the entry made by the first. Were
// it added again, the unsubscribe below would deactivate one entry and leave the other receiving
// mail.
TEST_F(CommandProcessorTest, AnAddressIsNeverAddedTwiceAlsoOnANewListFile) {
    lists_.listFileNew = true;
    Run(" subscribe");
    Run(" subscribe", "ANN@example.org");
    EXPECT_EQ(lists_.list.members.size(), 1u);
    EXPECT_EQ(queue_, OutgoingQueue{Reply("LRWListWelcome.txt", "RE: Subscribe")});
    Run(" unsubscribe");
    EXPECT_EQ(lists_.list.members[0].status, "InActive");
}

TEST_F(CommandProcessorTest, RunModeDecidesWhichListARequestActsOn) {
    struct Case {
        int runMode;
        const char* subject;
        bool onDigest;
    };
    // In mode 0 the word "digest" in the subject decides. Mode 1 acts on the list even when the
    // digest is named, and mode 2 acts on the digest even when it is not.
    const Case cases[] = {
        {0, " unsubscribe digest", true}, {1, " unsubscribe digest", false}, {2, " unsubscribe", true},
        {1, " subscribe digest", false},  {2, " subscribe", true},           {0, " subscribe", false},
    };
    for (const Case& c : cases) {
        lists_.list.members.clear();
        lists_.digest.members.clear();
        context_.settings.runMode = c.runMode;
        // "unsubscribe" contains "subscribe", so the test looks for the part that only the former
        // has.
        bool subscribe = std::string(c.subject).find("unsub") == std::string::npos;
        if (!subscribe) {
            AddTo(lists_.list, "ann@example.org", kStatusActive);
            AddTo(lists_.digest, "ann@example.org", kStatusActive);
        }
        Run(c.subject);
        // The cast gives both branches one common type, so the reference is bound to the list
        // itself.
        CMembers& acted = c.onDigest ? static_cast<CMembers&>(lists_.digest) : lists_.list;
        CMembers& other = c.onDigest ? static_cast<CMembers&>(lists_.list) : lists_.digest;
        std::string name = std::to_string(c.runMode) + c.subject;
        if (subscribe) {
            EXPECT_EQ(acted.members.size(), 1u) << name;
            EXPECT_TRUE(other.members.empty()) << name;
        } else {
            EXPECT_EQ(acted.members[0].status, "InActive") << name;
            EXPECT_EQ(other.members[0].status, "Active") << name;
        }
    }
}

// Only Ann's change lowers a count, the digest's from 2 to 1; a banned member was not counted, so
// the list stays at 1. The banned member is still answered, although its status does not change.
TEST_F(CommandProcessorTest, UnsubscribeDeactivatesAndAnswers) {
    context_.window.digestMemberCount = 2;
    context_.window.listMemberCount = 1;
    AddTo(lists_.digest, "ann@example.org", kStatusReceiveOnly);
    AddTo(lists_.list, "ban@example.org", kStatusBanned);
    Run(" Unsubscribe digest");
    Run(" unsubscribe", "ban@example.org");
    Run(" unsubscribe", "nobody@example.org");  // not a member: nothing, no answer
    EXPECT_EQ(lists_.digest.members[0], (CMember{"ann@example.org", "Name", "InActive", longNow_}));
    EXPECT_EQ(lists_.list.members[0].status, "Banned");
    EXPECT_EQ(context_.window.digestMemberCount, 1);
    EXPECT_EQ(context_.window.listMemberCount, 1);
    EXPECT_EQ(queue_, (OutgoingQueue{
                          Reply("UnSubscribe.txt", "RE: Unsubscribe Digest"),
                          Reply("UnSubscribe.txt", "RE: Unsubscribe", "ban@example.org"),
                      }));
    // A banned member who subscribes again stays banned.
    Run(" subscribe", "ban@example.org");
    EXPECT_EQ(lists_.list.members[0].status, "Banned");
}

// The digest is filled first to show that the order in the file does not follow the order of
// adding. Both limited forms, "Active PO" and "Active RO", are reported, while inactive and banned
// members are left out.
TEST_F(CommandProcessorTest, WhoReportListsActiveMembersListFirst) {
    AddTo(lists_.digest, "dan@example.org", kStatusActive);
    AddTo(lists_.list, "ann@example.org", kStatusPostOnly);
    AddTo(lists_.list, "ina@example.org", kStatusInactive);
    AddTo(lists_.list, "ban@example.org", kStatusBanned);
    AddTo(lists_.list, "bob@example.org", kStatusReceiveOnly);
    ASSERT_TRUE(processor_.WriteWhoReport(lists_.list, lists_.digest));
    EXPECT_EQ(ReadFile("LRWWho.txt"),
              "'Who' as of Tue 07-Jan-97 09:05:03\r\n"
              "List\tann@example.org  Name\r\n"
              "List\tbob@example.org  Name\r\n"
              "Digest\tdan@example.org  Name\r\n");
}

// With both lists empty the call succeeds and leaves the old file alone. With a member to report
// and a full disk it fails, and the old content must survive that as well.
TEST_F(CommandProcessorTest, WhoReportIsKeptWhenThereIsNothingOrItCannotBeWritten) {
    WriteFile("LRWWho.txt", "old report");
    EXPECT_TRUE(processor_.WriteWhoReport(lists_.list, lists_.digest));
    AddTo(lists_.list, "ann@example.org", kStatusActive);
    testing::FailWritesAfter(0, ENOSPC);
    EXPECT_FALSE(processor_.WriteWhoReport(lists_.list, lists_.digest));
    // Ends the forced failure, which is set by a free function and not on the fixture, so that it
    // does not reach later writes.
    testing::FailWritesAfter(-1, 0);
    EXPECT_EQ(ReadFile("LRWWho.txt"), "old report");
    // One text only, since the call with empty lists reports nothing. Its number is the value of
    // FileError::DiskFull, to which ENOSPC is translated, and not the system's error number.
    EXPECT_EQ(ui_.TimedTexts(),
              std::vector<std::string>{"Unable to create who file: " +
                                       std::to_string(static_cast<int>(FileError::DiskFull))});
}

}  // namespace
}  // namespace lorrow
