// Who counts as a member, and subscription requests that wait for their
// owner's reply: the confirmation flow, its tokens and its limits.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/Files.h"
#include "processing/CommandProcessor.h"
#include "processing/HeaderParser.h"
#include "store/PendingFile.h"
#include "tests/processing/ProcessingFixture.h"

namespace lorrow {
namespace {

using test::ReadFile;
using test::WriteFile;

std::string LowerCopy(std::string text) {
    for (char& c : text) {
        // The inner cast is needed because std::tolower is undefined for negative values other
        // than EOF, which a char above 127 becomes where char is signed.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Reports success for whatever it is given and stores nothing, so the results checked here do not
// depend on where a message would be filed.
class CNoFiler : public CMessageFiler {
public:
    bool FileMessage(const std::string&, MessageKind) override { return true; }
};

// One engine's lists, queue and command processor on the test's context.
struct CSession {
    explicit CSession(CEngineContext& context, COperatorUi& ui)
        : lists(ui), processor(context, lists, filer, queue) {}
    // Members are built in the order they are declared, so lists, filer and queue must stay above
    // processor, whose constructor is handed all three.
    CMemberLists lists;
    CNoFiler filer;
    OutgoingQueue queue;
    CCommandProcessor processor;
};

// The tests put a subject and a sender into the shared context, run one command and then look at
// the session's lists and queue, the log and the files. Settings, message, window counts and clock
// are common to the sessions of a test, while lists, queue and pending requests belong to one
// session. A second CSession therefore acts like a restart: it learns of earlier requests through
// the pending file when its cycle begins, and its member lists start empty.
class ConfirmationTest : public test::ProcessingTest {
protected:
    ConfirmationTest() { context_.settings.emailAddress = "list@example.test"; }

    // Subject and sender overwrite the fields of the previous message and stay there afterwards,
    // so the call order within a test decides what a command sees.
    CommandResult Run(CSession& session, const std::string& subject, const std::string& from) {
        context_.message.msgSubject = subject;
        context_.message.msgFrom = from;
        return session.processor.ProcessCommand("1");
    }
    CommandResult Run(const std::string& subject, const std::string& from) {
        return Run(session_, subject, from);
    }
    // NextCycle - what a new cycle does first: a fresh queue, the pending
    // requests reloaded.
    void NextCycle(CSession& session) {
        // The queue has to be emptied before BeginCycle, which may itself queue confirmation mails
        // left over from an earlier cycle; clearing afterwards would lose them.
        session.queue.clear();
        session.processor.BeginCycle();
    }
    // Gives "recipient|first 8 characters of the subject". "CONFIRM " is exactly 8 characters
    // long, so the token, which a test cannot know beforehand, is cut off; "RE: Subscribe Digest"
    // becomes "RE: Subs".
    std::vector<std::string> Subjects(const OutgoingQueue& queue) {
        std::vector<std::string> subjects;
        for (const OutgoingItem& item : queue) {
            subjects.push_back(item.recipient + "|" + item.subject.substr(0, 8));
        }
        return subjects;
    }
    // Skips the 8 characters of "CONFIRM ", so it makes sense for confirmation mails alone; a
    // subject shorter than 8 characters makes substr throw.
    static std::string TokenOf(const OutgoingItem& item) { return item.subject.substr(8); }
    // Sent - every queued mail went out, as the end of a cycle reports it.
    static void Sent(CSession& session) {
        // Mailed is called for all queued items, including those that are no confirmation, such as
        // the answer to WHO.
        for (const OutgoingItem& item : session.queue) {
            session.processor.confirmations.Mailed(item);
        }
        // Saving comes after the loop so that the next session reads the mailing times from the
        // file. A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(session.processor.confirmations.Save());
    }

    CSession session_{context_, ui_};
};

// The From line passes through the header parser before the command runs, so parsing and address
// comparison are tested together. Membership shows twice: in whether WHO is answered with the
// list, and in whether UNSUBSCRIBE changes the member's status.
TEST_F(ConfirmationTest, OnlyTheWholeAddressOfTheSenderCountsAsAMember) {
    struct Case {
        const char* name;
        const char* member;
        const char* fromLine;
        bool isMember;
    };
    const Case cases[] = {
        {"display name and angle brackets", "al@example.test", "Al Smith <al@example.test>", true},
        {"quoted display name", "al@example.test", "\"Smith, Al\" <al@example.test>", true},
        {"comment after the address", "al@example.test", "al@example.test (Al)", true},
        {"angle brackets alone", "al@example.test", "<al@example.test>", true},
        {"other letter case", "Al@Example.Test", "AL@EXAMPLE.TEST", true},
        {"longer local part", "al@example.test", "val@example.test", false},
        {"longer domain", "al@example.test", "al@example.test.evil", false},
        {"member without an address", "", "anyone@example.test", false},
        {"member of a bare domain", "@example.test", "x@example.test", false},
        {"sender of a bare domain", "@example.test", "@example.test", false},
        {"two addresses in one", "two1@example.test", "two1@example.test,two2@example.test", false},
    };
    for (const Case& c : cases) {
        // A new session per case gives an empty queue and one member, so queue[0] and members[0]
        // below belong to this case.
        CSession session(context_, ui_);
        session.lists.list.members.push_back(CMember{c.member, "", kStatusActive, "old"});
        std::string top = std::string("From: ") + c.fromLine + "\r\nSubject: who\r\n\r\n";
        CHeaderParser::ParseText(context_, top);
        session.processor.ProcessCommand("1");
        EXPECT_EQ(session.processor.whoRequested, c.isMember) << c.name;
        // The test for an empty queue comes first because queue[0] may not be read without an
        // item.
        EXPECT_EQ(!session.queue.empty() && session.queue[0].subject == "RE: WHO", c.isMember) << c.name;
        // An UNSUBSCRIBE from that sender reaches the member only when it is one.
        context_.settings.confirmRequests = 0;
        // Just the subject changes; the sender parsed from the From line is still in the context.
        // With confirmRequests at 0 the request takes effect at once, so its result can be read
        // from the list without a token.
        context_.message.msgSubject = "unsubscribe";
        session.processor.ProcessCommand("1");
        // Unsubscribing marks the member inactive and keeps the entry, which is why members[0] can
        // still be read afterwards.
        EXPECT_EQ(session.lists.list.members[0].status, c.isMember ? kStatusInactive : kStatusActive)
            << c.name;
        // The setting lives in the shared context and outlasts this case's session, so it is put
        // back for the next case.
        context_.settings.confirmRequests = 1;
    }
}

// Runs the same request in two sessions, one without confirmation and one with it, and compares
// lists, replies and window counts at the end. The loops give 4 subjects x 3 run modes x 2 news
// letter settings, 24 combinations.
TEST_F(ConfirmationTest, AConfirmedRequestEndsExactlyAsAnUnconfirmedOne) {
    const char* const subjects[] = {" subscribe", " Subscribe Digest", " unsubscribe", " unsubscribe digest"};
    const std::string ann = "ann@example.test";
    for (const char* subject : subjects) {
        for (int runMode = 0; runMode <= 2; ++runMode) {
            for (int newsLetter = 0; newsLetter <= 1; ++newsLetter) {
                std::string name = std::string(subject) + " / run mode " + std::to_string(runMode) +
                                   " / news letter " + std::to_string(newsLetter);
                context_.settings.runMode = runMode;
                context_.settings.newsLetterMode = newsLetter;
                bool unsubscribe = std::string(subject).find("unsub") != std::string::npos;
                // Both sessions count in the same context window, so it is reset before each of
                // them. For an unsubscribe the address goes on both lists, so that there is a
                // member to find whichever list the run mode selects.
                auto prepare = [&](CSession& session) {
                    context_.window = CMainWindowFields();
                    if (unsubscribe) {
                        session.lists.list.members.push_back(CMember{ann, "", kStatusActive, "old"});
                        session.lists.digest.members.push_back(CMember{ann, "", kStatusActive, "old"});
                    }
                };
                CSession direct(context_, ui_);
                prepare(direct);
                context_.settings.confirmRequests = 0;
                Run(direct, subject, ann);
                // Copied now, because preparing the second session resets the window.
                CMainWindowFields directCounts = context_.window;

                CSession confirmed(context_, ui_);
                prepare(confirmed);
                // A snapshot taken after prepare and before the request, to show that asking for
                // confirmation leaves both lists untouched until the reply comes.
                CMemberLists before(ui_);
                before.list = confirmed.lists.list;
                before.digest = confirmed.lists.digest;
                context_.settings.confirmRequests = 1;
                Run(confirmed, subject, ann);
                EXPECT_EQ(confirmed.lists.list.members, before.list.members) << name;
                EXPECT_EQ(confirmed.lists.digest.members, before.digest.members) << name;
                ASSERT_EQ(Subjects(confirmed.queue), std::vector<std::string>{ann + "|CONFIRM "}) << name;
                // A copy and not a reference, so that items the reply adds to the queue cannot
                // disturb it.
                const OutgoingItem request = confirmed.queue[0];
                EXPECT_EQ(request.bodyFile, "LRWConfirm.txt");
                EXPECT_EQ(TokenOf(request).size(), 32u);
                // The line naming the action follows the run mode.
                bool digest =
                    runMode == 2 || (runMode == 0 && std::string(subject).find("igest") != std::string::npos);
                // In run mode 0 the subject decides, and "igest" matches both "Digest" and
                // "digest". Run mode 1 ignores the word, so " Subscribe Digest" gives "SUBSCRIBE";
                // run mode 2 implies it, so " subscribe" gives "SUBSCRIBE DIGEST".
                std::string action =
                    std::string(unsubscribe ? "UNSUBSCRIBE" : "SUBSCRIBE") + (digest ? " DIGEST" : "");
                EXPECT_EQ(request.preamble, "Request to confirm: " + action + " for " + ann + "\r\n\r\n")
                    << name;

                // The reply has two stacked prefixes of different case and a sender in capitals;
                // neither may keep it from matching the request made by ann.
                EXPECT_EQ(Run(confirmed, "Re: RE: " + request.subject, "ANN@example.test"),
                          CommandResult::Handled);
                EXPECT_EQ(confirmed.lists.list.members, direct.lists.list.members) << name;
                EXPECT_EQ(confirmed.lists.digest.members, direct.lists.digest.members) << name;
                // The first item is the confirmation mail itself, which the direct session never
                // queued. What follows it must equal the direct session's whole queue.
                OutgoingQueue afterConfirmation(confirmed.queue.begin() + 1, confirmed.queue.end());
                EXPECT_EQ(afterConfirmation, direct.queue) << name;
                EXPECT_EQ(context_.window.listMemberCount, directCounts.listMemberCount) << name;
                EXPECT_EQ(context_.window.digestMemberCount, directCounts.digestMemberCount) << name;
                EXPECT_TRUE(confirmed.processor.confirmations.pending.requests.empty()) << name;
            }
        }
    }
}

TEST_F(ConfirmationTest, WrongReusedExpiredAndOtherAddressTokensConfirmNothing) {
    NextCycle(session_);
    Run(" subscribe", "ann@example.test");
    ASSERT_EQ(session_.queue.size(), 1u);
    std::string token = TokenOf(session_.queue[0]);

    // A confirmation of no pending request is no post; another subject
    // without a pending token goes through the commands as ever.
    EXPECT_EQ(Run("Re: CONFIRM " + std::string(32, '0'), "ann@example.test"), CommandResult::Handled);
    // The word "confirm" alone does not make a confirmation: without a token in the right form the
    // message is treated as a post to the list.
    EXPECT_EQ(Run("Please confirm my subscription", "ann@example.test"), CommandResult::Post);
    // Another sender's reply is handled, answered by nothing and leaves the
    // token to its owner.
    session_.queue.clear();
    // The queue was emptied just before, so finding it empty afterwards shows that this reply got
    // no answer.
    EXPECT_EQ(Run("Re: CONFIRM " + token, "mallory@example.test"), CommandResult::Handled);
    EXPECT_TRUE(session_.queue.empty());
    EXPECT_TRUE(session_.lists.list.members.empty());
    EXPECT_NE(Log().find("came from mallory@example.test; ignored."), std::string::npos);
    // The owner's reply, in any letter case, works once.
    EXPECT_EQ(Run("re: confirm " + LowerCopy(token), "ANN@example.test"), CommandResult::Handled);
    // The same token still works for ann after another sender tried it, which shows that the wrong
    // reply did not use up the request.
    ASSERT_EQ(session_.lists.list.members.size(), 1u);
    EXPECT_EQ(Subjects(session_.queue), std::vector<std::string>{"ann@example.test|RE: Subs"});
    EXPECT_EQ(Run("Re: CONFIRM " + token, "ann@example.test"), CommandResult::Handled);

    // A token expires 7 days after its request.
    Run(" subscribe", "cy@example.test");
    std::string cyToken = TokenOf(session_.queue.back());
    // The request must be in the file before the next cycle reloads it. Without this Save it would
    // simply be missing, and the check below would pass without testing the expiry.
    ASSERT_TRUE(session_.processor.confirmations.Save());
    // Exactly 7 days, 604800 seconds, and not a second more: the limit itself already counts as
    // expired.
    clock_.Set(clock_.Now() + 7 * 24 * 3600);
    NextCycle(session_);
    EXPECT_EQ(Run("Re: CONFIRM " + cyToken, "cy@example.test"), CommandResult::Handled);
    // The one member is ann, from the reply above; cy was not added.
    EXPECT_EQ(session_.lists.list.members.size(), 1u);
}

TEST_F(ConfirmationTest, RequestsAreLimitedPerAddressPerCycleAndAcrossCycles) {
    context_.settings.maxRequestsPerCycle = 3;
    NextCycle(session_);
    // The second "a" neither brings another mail nor uses up one of the 3 places, so a, b and c
    // are mailed while d and e are recorded and wait.
    for (const char* who : {"a", "b", "a", "c", "d", "e"}) {
        Run(" subscribe", std::string(who) + "@example.test");
    }
    // The answer to a stranger's WHO still goes out although the 3 confirmation mails are used up,
    // and the second WHO gets nothing.
    Run(" who", "stranger@example.test");
    Run(" who", "stranger@example.test");
    EXPECT_EQ(Subjects(session_.queue),
              (std::vector<std::string>{"a@example.test|CONFIRM ", "b@example.test|CONFIRM ",
                                        "c@example.test|CONFIRM ", "stranger@example.test|WHO rest"}));
    std::string tokenA = TokenOf(session_.queue[0]);
    EXPECT_NE(Log().find("Confirmation of SUBSCRIBE for d@example.test left for a later cycle: at most 3 "
                         "confirmation mails per cycle."),
              std::string::npos);
    // Marks a, b and c as mailed and saves; d and e are written as still unmailed, which is what
    // makes the next cycle pick them up.
    Sent(session_);

    // The next cycle mails the ones left over; a repeat within 24 hours gets
    // nothing, and neither does a second WHO that day.
    CSession next(context_, ui_);
    NextCycle(next);
    Run(next, " subscribe", "A@example.test");
    Run(next, " who", "stranger@example.test");
    EXPECT_EQ(Subjects(next.queue),
              (std::vector<std::string>{"d@example.test|CONFIRM ", "e@example.test|CONFIRM "}));
    Sent(next);

    // A day later the same request is mailed again with the same token.
    clock_.Set(clock_.Now() + 25 * 3600);
    // 25 hours is past the 24 hour pause between mails but well inside the 7 days a token lives,
    // so the request from a is still pending.
    CSession dayLater(context_, ui_);
    NextCycle(dayLater);
    Run(dayLater, " subscribe", "a@example.test");
    Run(dayLater, " who", "stranger@example.test");
    ASSERT_EQ(Subjects(dayLater.queue),
              (std::vector<std::string>{"a@example.test|CONFIRM ", "stranger@example.test|WHO rest"}));
    // Because the token stays the same, a reply to the first mail is as good as a reply to the
    // second.
    EXPECT_EQ(TokenOf(dayLater.queue[0]), tokenA);
}

TEST_F(ConfirmationTest, TheFormOfAConfirmationIsKnownWithoutItsRequest) {
    const std::string token = "0123456789ABCDEF0123456789abcdef";
    const std::string upper = "0123456789ABCDEF0123456789ABCDEF";
    struct Case {
        std::string subject;
        bool confirmation;
    };
    // Stacked "Re" prefixes pass, with a number in brackets, odd spacing or blanks at the end, but
    // not "Fwd" or "Re[x]". The token must have exactly 32 characters with nothing behind it:
    // token.substr(1) has 31 and token + "0" has 33, so both fail.
    const Case cases[] = {
        {"CONFIRM " + token, true},
        {" Re: CONFIRM " + token, true},
        {"RE: re:Re : confirm\t" + token + "  ", true},
        {"Re[2]: CONFIRM " + token, true},
        {"Fwd: CONFIRM " + token, false},
        {"Re[x]: CONFIRM " + token, false},
        {"CONFIRM " + token + " please", false},
        {"CONFIRM " + token.substr(1), false},
        {"CONFIRM " + token + "0", false},
        {"CONFIRM" + token, false},
        {"Please CONFIRM " + token, false},
        {"CONFIRMED " + token, false},
    };
    for (const Case& c : cases) {
        // ConfirmTokenOf is static and needs no session or pending request. It returns the token
        // in capitals, whatever its case in the subject, so that it can be compared directly with
        // a stored one.
        EXPECT_EQ(CCommandProcessor::ConfirmTokenOf(c.subject), c.confirmation ? upper : "") << c.subject;
    }
}

TEST_F(ConfirmationTest, ASecondOrLateReplyIsAnsweredOnceADayAndNeverPosted) {
    WriteFile(kNoRequestFile, "No such request.\r\n");
    NextCycle(session_);
    Run(" subscribe", "ann@example.test");
    const std::string token = TokenOf(session_.queue.at(0));
    ASSERT_EQ(Run("Re: CONFIRM " + token, "ann@example.test"), CommandResult::Handled);
    ASSERT_EQ(session_.lists.list.members.size(), 1u);
    const OutgoingItem answer{kReply, "ann@example.test", kNoRequestFile,
                              "No such request, or it was already confirmed."};

    struct Case {
        const char* name;
        std::string subject;
        const char* from;
        long long later;  // seconds after the last case
        bool answered;
    };
    // The cases build on each other, as the clock and the remembered answers carry over. Ann is
    // answered at hour 0, then not at hours 1 and 2, even for a different token, since the limit
    // goes by address. Bob has his own allowance. The last case comes 26 hours after ann's first
    // answer, so she is answered again.
    const Case cases[] = {
        {"second reply", "Re: CONFIRM " + token, "ann@example.test", 0, true},
        {"third reply the same day", "RE: Re: confirm " + token, "Ann@Example.test", 3600, false},
        {"an unknown token", "Re: CONFIRM " + std::string(32, 'B'), "ann@example.test", 3600, false},
        {"another address", "Re: CONFIRM " + token, "bob@example.test", 0, true},
        {"the mail system", "Re: CONFIRM " + token, "MAILER-DAEMON@example.test", 0, false},
        {"a day later", "Re[3]: CONFIRM " + token, "ann@example.test", 24 * 3600, true},
    };
    for (const Case& c : cases) {
        clock_.Set(clock_.Now() + c.later);
        session_.queue.clear();
        EXPECT_EQ(Run(c.subject, c.from), CommandResult::Handled) << c.name;
        OutgoingItem expected = answer;
        // The answer goes to the address as this message wrote it, so the expected item takes it
        // from the case.
        expected.recipient = c.from;
        EXPECT_EQ(session_.queue, c.answered ? OutgoingQueue{expected} : OutgoingQueue{}) << c.name;
        EXPECT_EQ(session_.lists.list.members.size(), 1u) << c.name;
    }
    // The day's answers are remembered with the requests.
    ASSERT_TRUE(session_.processor.confirmations.Save());
    CSession next(context_, ui_);
    // This session knows ann's last answer from the file alone. No time has passed since, so her
    // reply must go unanswered.
    NextCycle(next);
    Run(next, "Re: CONFIRM " + token, "ann@example.test");
    EXPECT_TRUE(next.queue.empty());
    EXPECT_NE(Log().find("No reply \"No such request, or it was already confirmed.\" to ann@example.test: "
                         "answered once within 24 hours."),
              std::string::npos);

    // With the request file unreadable the reply waits on the server.
    WriteFile(kPendingFileName, "damaged\r\n");
    NextCycle(next);
    // Leave and not Handled: while the requests cannot be read, nobody can tell whether the token
    // is pending, and handling the message would lose a valid reply. cy has had no answer before,
    // so the daily limit is not what keeps the queue empty.
    EXPECT_EQ(Run(next, "Re: CONFIRM " + token, "cy@example.test"), CommandResult::Leave);
    EXPECT_TRUE(next.queue.empty());
}

TEST_F(ConfirmationTest, AConfirmationCountsAsMailedOnlyOnceItWent) {
    NextCycle(session_);
    Run(" subscribe", "ann@example.test");
    ASSERT_EQ(session_.queue.size(), 1u);
    const OutgoingItem confirmation = session_.queue[0];
    // Saving without a call to Mailed leaves the file as a cycle does whose sending failed: the
    // request is recorded but not marked as mailed.
    ASSERT_TRUE(session_.processor.confirmations.Save());

    // Its sending failed: the next cycle queues it again, and a repeat of
    // the request meanwhile is not turned away as mailed.
    CSession next(context_, ui_);
    NextCycle(next);
    // The whole item is compared, so the repeated mail must carry the same token and the same line
    // naming the action.
    EXPECT_EQ(next.queue, OutgoingQueue{confirmation});
    Run(next, " subscribe", "ann@example.test");
    EXPECT_NE(Log().find("is already waiting for its confirmation mail"), std::string::npos);
    next.processor.confirmations.Mailed(confirmation);
    EXPECT_EQ(next.processor.confirmations.pending.requests.at(0).mailed, clock_.Now());

    // Mailed, and saved: a later cycle sends it no more.
    CSession later(context_, ui_);
    // No Save is called between Mailed and this reload, so the mailing time has to reach the file
    // without one.
    NextCycle(later);
    EXPECT_TRUE(later.queue.empty());
    // One still waiting from a committed cycle goes with the waiting replies.
    Run(later, " subscribe digest", "bob@example.test");
    const OutgoingQueue waiting = later.queue;
    ASSERT_TRUE(later.processor.confirmations.Save());
    CSession afterCrash(context_, ui_);
    // The queue of the interrupted cycle is handed in, and bob's confirmation is found there.
    // Queuing it again from the pending file would send him the same mail twice.
    afterCrash.processor.BeginCycle(waiting);
    EXPECT_TRUE(afterCrash.queue.empty());
}

TEST_F(ConfirmationTest, PastTheBoundANewRequestIsLoggedAndDropped) {
    CPendingRequests full;
    for (size_t i = 0; i < kMaxPendingRequests; ++i) {
        std::string token = std::to_string(i);
        // Zeros in front bring the number to kTokenLength, so the tokens are all different and
        // have the length the file format expects.
        token.insert(0, kTokenLength - token.size(), '0');
        // Both times are now, so none of these requests has expired and none is due for mailing.
        // An empty queue below then speaks for the new request too.
        full.requests.push_back({token, "m" + std::to_string(i) + "@example.test", RequestAction::Subscribe,
                                 clock_.Now(), clock_.Now()});
    }
    WriteFile(kPendingFileName, CPendingFile::Encode(full));
    NextCycle(session_);
    Run(" subscribe", "late@example.test");
    EXPECT_TRUE(session_.queue.empty());
    // Comparing the whole set shows that no older request was pushed out to make room.
    EXPECT_EQ(session_.processor.confirmations.pending, full);
    EXPECT_NE(Log().find("Request SUBSCRIBE from late@example.test dropped: 1000 requests already wait for "
                         "their confirmation."),
              std::string::npos)
        << Log();
}

TEST_F(ConfirmationTest, NothingAnswersTheMailSystemTheListItselfNobodyOrNoAddress) {
    context_.settings.userId = "list-box";
    // An automatic answer to one of these senders could come back as a new message and start a
    // loop. The rule must hold with and without confirmation, so both settings are run.
    for (const char* sender :
         {"MAILER-DAEMON@example.test", "Postmaster@example.test", "LIST@example.test", "Unknown"}) {
        for (const char* subject : {" help", " who", " subscribe", " subscribe digest"}) {
            for (int confirm = 0; confirm <= 1; ++confirm) {
                context_.settings.confirmRequests = confirm;
                Run(subject, sender);
                // The queue is not cleared between runs, so a single stray answer makes all later
                // checks fail as well; the first failure names the cause.
                EXPECT_TRUE(session_.queue.empty()) << sender << subject << confirm;
            }
        }
    }
    EXPECT_TRUE(session_.lists.list.members.empty());
    EXPECT_TRUE(session_.lists.digest.members.empty());
    EXPECT_TRUE(session_.processor.confirmations.pending.requests.empty());
}

TEST_F(ConfirmationTest, ADamagedPendingFileIsReportedAndLeftAlone) {
    const std::string damaged = "LRWPending 1\r\nR\tnot-a-token\tSUBSCRIBE\t1\t0\ta@example.test\r\n";
    WriteFile(kPendingFileName, damaged);
    NextCycle(session_);
    ASSERT_EQ(ui_.TimedTexts().size(), 1u);
    EXPECT_EQ(
        ui_.TimedTexts()[0],
        "Pending-request file LRWPending.txt is damaged (line 2 cannot be read); it was left as it is and "
        "no request is confirmed until it reads again.");
    Run(" subscribe", "ann@example.test");
    EXPECT_TRUE(session_.queue.empty());
    EXPECT_TRUE(session_.lists.list.members.empty());
    EXPECT_NE(Log().find("Request SUBSCRIBE from ann@example.test not recorded"), std::string::npos);
    // Save must refuse here: writing the requests in memory would replace the damaged file and
    // destroy what the operator might still recover from it.
    EXPECT_FALSE(session_.processor.confirmations.Save());
    EXPECT_EQ(ReadFile(kPendingFileName), damaged);

    // Once the operator has dealt with the file, requests are kept again.
    std::remove(kPendingFileName);
    // Removing the file is not enough by itself; the state changes when a new cycle reads the
    // requests again. A missing file counts as no requests, not as damage.
    NextCycle(session_);
    Run(" subscribe", "ann@example.test");
    EXPECT_EQ(session_.queue.size(), 1u);
    EXPECT_TRUE(session_.processor.confirmations.Save());
}

TEST_F(ConfirmationTest, AnApprovalAppliesTheRequestAndItsReplyGoesWithTheNextCycle) {
    NextCycle(session_);
    Run(" subscribe digest", "ann@example.test");
    Run(" subscribe", "bob@example.test");
    CPendingRequests& pending = session_.processor.confirmations.pending;
    ASSERT_EQ(pending.requests.size(), 2u);
    // The tokens are copied out first because approving or dropping removes entries, after which
    // positions in the pending requests no longer fit.
    std::string annToken = pending.requests[0].token;
    std::string bobToken = pending.requests[1].token;

    EXPECT_TRUE(session_.processor.ApproveRequest(annToken));
    EXPECT_TRUE(session_.processor.DropRequest(bobToken));
    // A dropped token is gone, so approving it fails and bob stays off the list.
    EXPECT_FALSE(session_.processor.ApproveRequest(bobToken));
    ASSERT_EQ(session_.lists.digest.members.size(), 1u);
    EXPECT_EQ(session_.lists.digest.members[0].address, "ann@example.test");
    EXPECT_TRUE(session_.lists.list.members.empty());
    EXPECT_TRUE(FileExists(kListFileName));  // approvals save at once

    // The welcome waits with the replies the next cycle sends first.
    EXPECT_EQ(DecodeQueue(ReadFile(kWaitingRepliesFile)),
              (OutgoingQueue{
                  OutgoingItem{kReply, "ann@example.test", "LRWDigestWelcome.txt", "RE: Subscribe Digest"}}));
    NextCycle(session_);
    EXPECT_TRUE(session_.queue.empty());
    // This is read after a reload, so the approval and the drop must both have reached the pending
    // file.
    EXPECT_TRUE(session_.processor.confirmations.pending.requests.empty());
}

TEST_F(ConfirmationTest, AWaitingConfirmationKeepsTheLineNamingItsAction) {
    // The first item has a preamble with line breaks in it, which the encoding must carry although
    // it keeps one item per line; the second has none.
    const OutgoingQueue queue{
        OutgoingItem{kReply, "a@example.test", "LRWConfirm.txt", "CONFIRM " + std::string(32, 'A'),
                     "Request to confirm: SUBSCRIBE for a@example.test\r\n\r\n"},
        OutgoingItem{kReply, "b@example.test", "LRWHelp.txt", "RE: HELP"}};
    EXPECT_EQ(DecodeQueue(EncodeQueue(queue)), queue);
    // A line of a file without preambles reads as before.
    EXPECT_EQ(DecodeQueue("2\tb@example.test\tLRWHelp.txt\tRE: HELP\n"), OutgoingQueue{queue[1]});
}

}  // namespace
}  // namespace lorrow
