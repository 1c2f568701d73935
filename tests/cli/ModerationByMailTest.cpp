// A moderated list run by lorrow-cli with nobody at a terminal, moderated by
// mail against the private mail stack: the moderator's MODERATE mail, the
// replies that approve and reject (with a note for the author), replies that
// must decide nothing, a decision by mail that the terminal then does not
// ask again, and the expiry of a post nobody decides.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/cli/CliProcess.h"
#include "tests/support/MailStack.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/DemoList.h"

namespace lorrow::test {
namespace {

const std::string kModerator = CMailStack::Address("moderator");
const std::string kStranger = CMailStack::Address("eve");

// The Message-ID is a hash of sender, subject and body, so two mails differ in ID as soon as one
// of the three differs. The first test sends its approval twice with different bodies and so
// places two distinct messages.
std::string Mail(const std::string& from, const std::string& subject, const std::string& body) {
    return "Return-Path: <" + from + ">\nFrom: <" + from + ">\nTo: " + kListAddress +
           "\nSubject: " + subject + "\nDate: Thu, 31 Dec 2026 09:00:00 +0000\nMessage-ID: <" +
           std::to_string(std::hash<std::string>{}(from + subject + body)) + "@lorrow.test>\n\n" + body;
}

// The search needs a line break before "Subject: " and takes the first match. In a MODERATE mail
// that is the mail's own header, not the one of the post attached further down.
std::string SubjectOf(const std::string& message) {
    size_t at = message.find("\nSubject: ");
    if (at == std::string::npos) {
        return {};
    }
    // Steps over the ten characters of the search text: the line feed, the eight of "Subject:" and
    // one space.
    at += 10;
    return message.substr(at, message.find('\n', at) - at);
}

// TokenFor - the token of the MODERATE mail for the post `subject`.
std::string TokenFor(const std::vector<std::string>& mails, const std::string& subject) {
    for (const std::string& mail : mails) {
        std::string s = SubjectOf(mail);
        // The subject must be "MODERATE " (9), the token (32), a space (1) and then the post's
        // subject, which therefore starts at 42. For "First post" the whole is 52 characters. The
        // size test comes before substr(42), which throws on a shorter string, and the match at
        // position 0 keeps out replies that begin with "Re: ".
        if (s.rfind("MODERATE ", 0) == 0 && s.size() == 9 + 32 + 1 + subject.size() &&
            s.substr(42) == subject) {
            return s.substr(9, 32);
        }
    }
    // An empty token makes the callers' test for 32 characters fail, so a missing mail shows up
    // there.
    return {};
}

int WithSubject(const std::vector<std::string>& mails, const std::string& subject) {
    int count = 0;
    for (const std::string& mail : mails) {
        count += SubjectOf(mail) == subject ? 1 : 0;
    }
    return count;
}

class ModerationByMailTest : public ::testing::Test {
protected:
    // A skip or a failed assertion in here keeps the test body from running, so a machine where
    // the mail stack does not start reports skipped tests and no failures.
    void SetUp() override {
        std::string why = stack_.Start();
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
        for (const std::string& address : {kListAddress, kMember, kModerator, kStranger}) {
            ASSERT_TRUE(stack_.CreateMailbox(address));
            // The tests compare whole mailbox counts, so mail from an earlier run would break
            // them.
            stack_.EmptyMailbox(address);
        }
        ASSERT_TRUE(WriteListFolder(Folder(), false));
        ASSERT_EQ(RunCli({"members", "add", kMember}, Folder()).code, 0);
        // Only the first pair names its type; the list's element type is deduced from it and the
        // braces that follow are converted to it.
        for (const auto& [key, value] : {std::pair<const char*, std::string>{"Moderated List", "1"},
                                         {"Moderate By Mail", "1"},
                                         {"Moderator Address", kModerator}}) {
            CRunResult set = RunCli({"settings", "set", key, value}, Folder());
            ASSERT_EQ(set.code, 0) << set.err;
        }
    }
    // Puts the mail straight into the list's mailbox, where the next Check() finds it. A failed
    // assertion here or in Check() leaves only the helper, and the calling test goes on.
    void Place(const std::string& from, const std::string& subject, const std::string& body) {
        ASSERT_TRUE(stack_.PlaceMessage(kListAddress, Mail(from, subject, body)));
    }
    void Check() {
        CRunResult check = RunCli({"check"}, Folder());
        ASSERT_EQ(check.code, 0) << check.err << Log();
        EXPECT_EQ(check.out.find("Accept, reject"), std::string::npos) << "nobody is asked";
    }
    // Settled - the mailbox once Postfix has delivered what it was given:
    // at least `count` messages, and nothing more arriving for a moment.
    std::vector<std::string> Settled(const std::string& address, size_t count) {
        // The result of the wait is not looked at: too few messages show in the count the caller
        // compares. The pause after it gives a surplus mail time to arrive, without which a test
        // for "exactly two" could pass too early.
        stack_.WaitForMessages(address, count, 30000);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        return stack_.Messages(address);
    }
    std::string Folder() const { return folder_.Path().string(); }
    std::string Log() const { return ReadFile(Folder() + "/QKLog.txt"); }

    CMailStack stack_;
    CTempWorkingFolder folder_;
};

// Five checks carry the story: the first mails the tokens, the second must do nothing, the third
// reads the replies and records decisions, the fourth carries them out, and the fifth meets a
// token that was used.
TEST_F(ModerationByMailTest, ModeratorDecidesHeldPostsByReply) {
    Place(kMember, "First post", "Text of the first post.\n");
    Place(kMember, "Second post", "Text of the second post.\n");
    Check();
    // One MODERATE mail per post, the post attached, the instructions in it.
    std::vector<std::string> mailed = Settled(kModerator, 2);
    ASSERT_EQ(mailed.size(), 2u);
    const std::string first = TokenFor(mailed, "First post");
    const std::string second = TokenFor(mailed, "Second post");
    ASSERT_EQ(first.size(), 32u) << SubjectOf(mailed[0]);
    ASSERT_EQ(second.size(), 32u) << SubjectOf(mailed[1]);
    EXPECT_NE(first, second);
    for (const std::string& mail : mailed) {
        EXPECT_NE(mail.find("Content-Type: multipart/mixed;"), std::string::npos) << mail;
        EXPECT_NE(mail.find("Content-Type: message/rfc822"), std::string::npos) << mail;
        EXPECT_NE(mail.find("reply to this mail with the word APPROVE"), std::string::npos) << mail;
        // Mail() writes the sender in angle brackets, so the attached header as placed cannot
        // satisfy this search; the address has to appear in the plain form as well.
        EXPECT_NE(mail.find("From: " + kMember), std::string::npos) << mail;
    }
    // Relies on the mails arriving in the order in which the posts were placed.
    EXPECT_NE(mailed[0].find("Text of the first post."), std::string::npos);
    EXPECT_EQ(stack_.Messages(kListAddress).size(), 2u) << "held on the server";
    std::string held = RunCli({"held"}, Folder()).out;
    // The age is part of the expected text, so this has to run soon after the check that first
    // held the post.
    EXPECT_NE(held.find("Token: " + first + "\nAge: 0 min\nFrom: " + kMember + "\nSubject: First post"),
              std::string::npos)
        << held;

    // A second check mails nobody again.
    Check();
    // Replies: a forgery from a stranger holding the right token, the
    // moderator's approval, a bare reply, a rejection with a note below the
    // word and a quote, an unknown token.
    Place(kStranger, "Re: MODERATE " + first + " First post", "APPROVE\n");
    // The word is accepted in mixed case, and the quoted line below it does not disturb the
    // decision.
    Place(kModerator, "Re: MODERATE " + first + " First post", "Approve\n\n> Text of the first post.\n");
    // This reply leaves the second post undecided, which is why the rejection placed after it can
    // still take effect in the same check.
    Place(kModerator, "Re: MODERATE " + second + " Second post", "What is this?\n");
    // Covers a stacked "Re: Re:" and a note that starts on the line of the word itself. The note
    // ends before the "wrote:" line, as the member's mail is tested for further down.
    Place(kModerator, "Re: Re: MODERATE " + second + " Second post",
          "REJECT Off topic here.\nPlease post it elsewhere.\n\nOn Thu, Ann wrote:\n> Text of the second "
          "post.\n");
    // Has the length of a token but belongs to no held post, so the reply must be logged and
    // change nothing.
    Place(kModerator, "Re: MODERATE " + std::string(32, 'A') + " Lost post", "APPROVE\n");
    Check();
    // The stranger's mail is one more held post; the bare reply got the
    // instructions, once.
    mailed = Settled(kModerator, 4);
    // Two mails from the first check, one for the stranger's post and one answer to the bare reply
    // make four. A mail repeated by the second check would make it more.
    ASSERT_EQ(mailed.size(), 4u);
    EXPECT_EQ(TokenFor(mailed, "Re: MODERATE " + first + " First post").size(), 32u);
    // The answer to the bare reply carries the same subject and token as the first mail, so the
    // moderator can simply reply again.
    EXPECT_EQ(WithSubject(mailed, "MODERATE " + second + " Second post"), 2);
    // Expects the answer to the bare reply to arrive after the mail about the stranger's post.
    EXPECT_NE(mailed.back().find("Your reply held neither APPROVE nor REJECT."), std::string::npos);
    // Seven messages were placed so far: three posts, counting the stranger's, and four replies by
    // the moderator. Only the replies have left the mailbox.
    EXPECT_EQ(stack_.Messages(kListAddress).size(), 3u) << "the moderator's replies are commands";
    std::string log = Log();
    EXPECT_NE(log.find("Moderation reply from " + kModerator + " names no held post (unknown token)"),
              std::string::npos)
        << log;
    EXPECT_EQ(stack_.Messages(kMember).size(), 0u) << "decisions are carried out by the next check";

    Check();
    std::vector<std::string> member = Settled(kMember, 2);
    EXPECT_EQ(WithSubject(member, "First post"), 1);
    EXPECT_EQ(WithSubject(member, "Second post"), 0);
    // Has to hold before the loop, which looks at the rejection only if it finds a mail with this
    // subject.
    ASSERT_EQ(WithSubject(member, "Your post to Demo List was not accepted"), 1);
    for (const std::string& mail : member) {
        EXPECT_EQ(mail.find(first), std::string::npos) << "no token reaches a member";
        EXPECT_EQ(mail.find(second), std::string::npos) << "no token reaches a member";
        if (SubjectOf(mail) == "Your post to Demo List was not accepted") {
            EXPECT_NE(mail.find("Off topic here.\nPlease post it elsewhere.\n"), std::string::npos) << mail;
            EXPECT_EQ(mail.find("wrote:"), std::string::npos) << "quoted text left out";
            EXPECT_EQ(mail.find("Text of the second post."), std::string::npos) << mail;
        }
    }
    std::vector<std::string> left = stack_.Messages(kListAddress);
    // Both decided posts are gone from the server; the stranger's stays because nobody decided it.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(SubjectOf(left[0]), "Re: MODERATE " + first + " First post");

    // The approval again: the token is used, nothing is posted again.
    Place(kModerator, "Re: MODERATE " + first + " First post", "APPROVE\n");
    Check();
    EXPECT_NE(Log().find("First post\" from " + kMember + ": the token was used already; nothing done."),
              std::string::npos)
        << Log();
    EXPECT_EQ(WithSubject(Settled(kMember, 2), "First post"), 1);
    EXPECT_EQ(Settled(kModerator, 4).size(), 4u) << "at most one MODERATE mail per post";
}

// The approval is already recorded when the terminal runs begin, so what they ask about shows
// whether a decision by mail is respected.
TEST_F(ModerationByMailTest, ADecisionByMailWinsOverTheTerminal) {
    Place(kMember, "Decided post", "Text of the decided post.\n");
    Check();
    const std::string token = TokenFor(Settled(kModerator, 1), "Decided post");
    ASSERT_EQ(token.size(), 32u);
    Place(kModerator, "Re: MODERATE " + token + " Decided post", "APPROVE\n");
    Place(kMember, "Asked post", "Text of the asked post.\n");
    Check();
    // The operator at a terminal is asked only about the undecided post and
    // ignores it; the post approved by mail goes once.
    for (int round = 0; round < 2; ++round) {
        CBackgroundProgram check;
        ASSERT_TRUE(check.StartOnTerminal(LORROW_CLI, {"check"}, Folder()));
        // The answer is typed only after the prompt has appeared, so it cannot be taken by an
        // earlier read.
        ASSERT_TRUE(check.ReadUntil("Accept, reject or ignore this post? [a/r/i] ")) << check.Screen();
        check.Type("i\n");
        EXPECT_EQ(check.Wait(), 0) << check.Screen();
        EXPECT_NE(check.Screen().find("Subject: Asked post"), std::string::npos) << check.Screen();
        EXPECT_EQ(check.Screen().find("Subject: Decided post"), std::string::npos) << check.Screen();
    }
    EXPECT_EQ(WithSubject(Settled(kMember, 1), "Decided post"), 1);
    // A decision from a shell for a token that was used is refused.
    CRunResult again = RunCli({"moderate", "reject", token}, Folder());
    EXPECT_EQ(again.code, 1);
    EXPECT_NE(again.err.find("was used already"), std::string::npos) << again.err;
}

// With a limit of 2 days, the run one day ahead must leave the post alone and the run three days
// ahead must remove it.
TEST_F(ModerationByMailTest, APostNobodyDecidesIsRejectedAfterHoldDays) {
    ASSERT_EQ(RunCli({"settings", "set", "Hold Days", "2"}, Folder()).code, 0);
    Place(kMember, "Old post", "Text of the old post.\n");
    Check();
    const std::string token = TokenFor(Settled(kModerator, 1), "Old post");
    ASSERT_EQ(token.size(), 32u);
    // A day on: still held, and not mailed again.
    const std::vector<std::string> later = {"LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                                            "FAKETIME_DONT_FAKE_MONOTONIC=1"};
    for (const char* shift : {"FAKETIME=+1d", "FAKETIME=+3d"}) {
        // Starts from a fresh copy each time, so that a run gets one FAKETIME entry and not also
        // that of the run before.
        std::vector<std::string> environment = later;
        environment.push_back(shift);
        CBackgroundProgram check;
        ASSERT_TRUE(check.Start(LORROW_CLI, {"check"}, Folder(), environment));
        ASSERT_EQ(check.Wait(), 0) << check.Output();
        // The shift is a plain char pointer, and comparing it directly would compare addresses.
        if (std::string(shift) == "FAKETIME=+1d") {
            EXPECT_EQ(stack_.Messages(kListAddress).size(), 1u);
        }
    }
    EXPECT_TRUE(stack_.Messages(kListAddress).empty()) << "removed from the server";
    std::vector<std::string> mailed = Settled(kModerator, 2);
    // The MODERATE mail and the notice of removal. A third mail would mean that the run one day
    // ahead had mailed the post again.
    ASSERT_EQ(mailed.size(), 2u);
    EXPECT_EQ(SubjectOf(mailed[1]), "Held post removed: Old post");
    EXPECT_NE(Log().find("Held post \"Old post\" from " + kMember + " rejected: undecided after 2 days."),
              std::string::npos)
        << Log();
    // With a count of 0 there is nothing to wait for, so the pause inside Settled() is what gives
    // a wrong mail the time to show.
    EXPECT_TRUE(Settled(kMember, 0).empty()) << "neither posted nor answered";
    // The token ends with the post: an approval after expiry is refused.
    EXPECT_EQ(RunCli({"moderate", "approve", token}, Folder()).code, 1);
}

TEST_F(ModerationByMailTest, MailsKeepToTheCycleLimitAndNeverGoToTheListItself) {
    ASSERT_EQ(RunCli({"settings", "set", "Max Requests Per Cycle", "1"}, Folder()).code, 0);
    ASSERT_EQ(
        RunCli({"settings", "set", "Moderator Address", kModerator + " " + kListAddress}, Folder()).code, 0);
    // The value splits at the space, and "Moderator" alone is no address. The refused value must
    // not replace the earlier one, since the log is later expected to name the list's address.
    EXPECT_EQ(
        RunCli({"settings", "set", "Moderator Address", "Moderator <" + kModerator + ">"}, Folder()).code, 2)
        << "one well-formed address per word";
    Place(kMember, "One", "Text one.\n");
    Place(kMember, "Two", "Text two.\n");
    Check();
    // The limit of 1 lets only "One" out in this cycle; "Two" follows in the next check.
    EXPECT_EQ(Settled(kModerator, 1).size(), 1u);
    EXPECT_NE(Log().find("Moderation mail for \"Two\" from " + kMember +
                         " left for a later cycle: at most 1 such mails per cycle."),
              std::string::npos)
        << Log();
    EXPECT_NE(Log().find("Moderation mail not sent to " + kListAddress + ": it is the list's own address."),
              std::string::npos)
        << Log();
    Check();
    std::vector<std::string> mailed = Settled(kModerator, 2);
    ASSERT_EQ(mailed.size(), 2u) << Log();
    EXPECT_EQ(TokenFor(mailed, "Two").size(), 32u);
    // The two posts themselves. A mail sent to the list's own address would land here as a third
    // message and come back as a post.
    EXPECT_EQ(stack_.Messages(kListAddress).size(), 2u) << "the list's own address got no MODERATE mail";

    // Decided from a shell: recorded at once, carried out by the next check.
    CRunResult reject =
        RunCli({"moderate", "reject", TokenFor(mailed, "One"), "--note", "Too short."}, Folder());
    ASSERT_EQ(reject.code, 0) << reject.err;
    EXPECT_EQ(reject.out,
              "REJECT recorded for \"One\" from " + kMember + "; it is carried out at the next check.\n");
    // The command only records the decision, so the rejected post is still on the server until the
    // next check.
    EXPECT_EQ(stack_.Messages(kListAddress).size(), 2u);
    Check();
    std::vector<std::string> left = stack_.Messages(kListAddress);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(SubjectOf(left[0]), "Two");
    std::vector<std::string> member = Settled(kMember, 1);
    ASSERT_EQ(member.size(), 1u);
    EXPECT_EQ(SubjectOf(member[0]), "Your post to Demo List was not accepted");
    // The line breaks on both sides require the note to stand on lines of its own.
    EXPECT_NE(member[0].find("\nToo short.\n"), std::string::npos) << member[0];
}

}  // namespace
}  // namespace lorrow::test
