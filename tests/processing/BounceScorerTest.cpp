// Bounce scoring: days on the engine's clock, the threshold, the list-problem
// rules, the notices and the daily summary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Files.h"
#include "processing/BounceScorer.h"
#include "tests/processing/ProcessingFixture.h"

namespace lorrow::test {
namespace {

constexpr std::time_t kDay = 86400;

class BounceScorerTest : public ProcessingTest {
protected:
    BounceScorerTest() {
        context_.settings.emailAddress = "list@example.org";
        for (int i = 0; i < 10; ++i) {
            lists_.list.members.push_back({"m" + std::to_string(i) + "@example.net", "",
                                           i == 1 ? kStatusReceiveOnly : kStatusActive, ""});
        }
        context_.window.listMemberCount = 10;
    }

    // One cycle on day `day` (0: the fixture's day) reading `notices`.
    void Cycle(int day, const std::vector<CBounceNotice>& notices) {
        clock_.Set(852627903 + day * kDay);
        scorer_.BeginCycle();
        for (const CBounceNotice& notice : notices) {
            scorer_.Note(notice);
        }
        scorer_.ApplyCycle();
        ASSERT_TRUE(ReplaceFileAtomically(kBounceFileName, scorer_.Encode()));
    }
    static CBounceNotice Notice(std::vector<std::string> addresses, const std::string& status = "5.1.1",
                                const std::string& id = "") {
        CBounceNotice notice;
        notice.form = "delivery-status";
        notice.postMessageId = id;
        for (const std::string& a : addresses) {
            notice.failed.push_back({a, status, CauseOfStatus(status)});
        }
        return notice;
    }
    int Score(const std::string& address) {
        CBounceEntry* entry = scorer_.Record().Find(kBounceListName, address);
        return entry == nullptr ? 0 : entry->score;
    }
    const std::string& Status(int i) { return lists_.list.members[static_cast<size_t>(i)].status; }

    CMemberLists lists_{ui_};
    OutgoingQueue replies_;
    CBounceScorer scorer_{context_, lists_, replies_};
};

TEST_F(BounceScorerTest, DisablesAtTheThresholdOncePerDayAndKeepsTheStatus) {
    context_.settings.ownerAddress = "owner@example.com";
    for (int day = 0; day < 5; ++day) {
        // Twice a day still counts once; a non-member counts for nothing.
        Cycle(day, {Notice({"m0@example.net", "m1@example.net", "stranger@example.net"}),
                    Notice({"M0@example.net"})});
        EXPECT_EQ(Score("m0@example.net"), day + 1) << "day " << day;
        EXPECT_EQ(Status(0), day < 4 ? kStatusActive : kStatusPostOnly) << "day " << day;
    }
    EXPECT_EQ(Status(1), kStatusInactive);
    EXPECT_EQ(Status(2), kStatusActive);
    EXPECT_EQ(Score("stranger@example.net"), 0);
    EXPECT_EQ(context_.window.listMemberCount, 9);  // "Active PO" still counts as a member
    // The notices at disabling, then the owner's summary of the day.
    ASSERT_EQ(replies_.size(), 3u);
    EXPECT_EQ(replies_[0].recipient, "m0@example.net");
    EXPECT_EQ(replies_[0].bodyFile, kBounceReplyFile);
    EXPECT_EQ(replies_[2].recipient, "owner@example.com");
    EXPECT_NE(replies_[2].preamble.find("m1@example.net (list, was \"Active RO\")"), std::string::npos);
    EXPECT_NE(Log().find("Bounce scored for m0@example.net (list, status 5.1.1): score 5 of 5."),
              std::string::npos);
    EXPECT_NE(Log().find("\"Active\" -> \"Active PO\""), std::string::npos);

    // Warnings a week apart, three at most; the summary once a day.
    replies_.clear();
    for (int day = 5; day <= 40; ++day) {
        Cycle(day, {});
    }
    int warnings = 0;
    for (const OutgoingItem& item : replies_) {
        warnings += item.recipient == "m0@example.net" ? 1 : 0;
    }
    EXPECT_EQ(warnings, 3);

    // The operator's Re-enable gives the kept statuses back and saves.
    EXPECT_TRUE(scorer_.Reenable("m1@example.net"));
    EXPECT_EQ(Status(1), kStatusReceiveOnly);
    EXPECT_EQ(scorer_.Record().Find(kBounceListName, "m1@example.net"), nullptr);
    EXPECT_FALSE(scorer_.Reenable("m2@example.net"));
}

TEST_F(BounceScorerTest, ScoresGoStaleAndListProblemsScoreNobody) {
    Cycle(0, {Notice({"m0@example.net"})});
    Cycle(8, {Notice({"m0@example.net"})});  // more than 7 days later: from 0 again
    EXPECT_EQ(Score("m0@example.net"), 1);
    Cycle(9, {Notice({"m2@example.net"}, "5.7.1"), Notice({"m3@example.net"}, "5.4.5")});
    EXPECT_EQ(Score("m2@example.net"), 0);
    EXPECT_EQ(Score("m3@example.net"), 0);
    int warned = 0;
    for (const std::string& text : ui_.TimedTexts()) {
        warned += text.find("the list's mail is being refused: ") == 0 ? 1 : 0;
    }
    EXPECT_EQ(warned, 1);  // once that day
    // Of one post's ten recipients three may fail (30%); a fourth makes it a
    // list problem, counted over two days, every status included.
    Cycle(10, {Notice({"m4@example.net", "m5@example.net", "m6@example.net"}, "5.1.1", "<a@x>")});
    EXPECT_EQ(Score("m4@example.net"), 1);
    Cycle(11, {Notice({"m7@example.net", "m8@example.net"}, "5.1.1", "<b@x>"),
               Notice({"m9@example.net"}, "5.2.2", "<b@x>")});
    Cycle(12, {Notice({"m2@example.net"}, "5.1.1", "<b@x>")});
    EXPECT_EQ(Score("m7@example.net"), 1);  // scored before the share was passed
    EXPECT_EQ(Score("m2@example.net"), 0);
    EXPECT_NE(
        Log().find("List problem, nobody scored: more than 30% of the recipients of <b@x> failed (4 of 10)"),
        std::string::npos);
}

TEST_F(BounceScorerTest, RemovalComesOnlyWithBounceRemoveAndAfterTheLastWarning) {
    context_.settings.bounceThreshold = 1;
    context_.settings.bounceWarnings = 1;
    for (int remove : {0, 1}) {
        const std::string address = remove == 0 ? "m0@example.net" : "m2@example.net";
        SCOPED_TRACE(address);
        context_.settings.bounceRemove = remove;
        Cycle(remove * 100, {Notice({address})});
        Cycle(remove * 100 + 7, {});  // the one warning
        Cycle(remove * 100 + 13, {});
        ASSERT_NE(FindMember(lists_.list, address), nullptr);
        Cycle(remove * 100 + 14, {});
        EXPECT_EQ(FindMember(lists_.list, address) != nullptr, remove == 0);
    }
    EXPECT_NE(Log().find("Bounce: m2@example.net (list) removed after the last warning."), std::string::npos);
}

TEST_F(BounceScorerTest, ARefusalAtRcptToCountsInTheNextCycle) {
    scorer_.NoteRefusal("m2@example.net");
    scorer_.NoteRefusal("stranger@example.net");
    EXPECT_EQ(Score("m2@example.net"), 0);
    Cycle(1, {});
    EXPECT_TRUE(scorer_.HadRefusals());  // the commit empties the file
    EXPECT_EQ(Score("m2@example.net"), 1);
    EXPECT_EQ(scorer_.Record().Find(kBounceListName, "stranger@example.net"), nullptr);
}

TEST_F(BounceScorerTest, ADamagedRecordIsKeptAndScoresNothing) {
    ASSERT_TRUE(ReplaceFileAtomically(kBounceFileName, "LRWBounce 1\nM\tlist\tm0@example.net\tx\n"));
    EXPECT_FALSE(scorer_.Load());
    scorer_.Note(Notice({"m0@example.net"}));
    scorer_.ApplyCycle();
    EXPECT_FALSE(scorer_.Usable());
    EXPECT_EQ(ReadFile(kBounceFileName), "LRWBounce 1\nM\tlist\tm0@example.net\tx\n");
    EXPECT_NE(Log().find("line 2 does not read"), std::string::npos);
}

}  // namespace
}  // namespace lorrow::test
