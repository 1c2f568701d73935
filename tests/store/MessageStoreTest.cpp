// Message files: appending, counting and the counters.
#include "store/MessageStore.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/Files.h"
#include "platform/PendingWrites.h"
#include "platform/Profile.h"
#include "tests/support/FakeOperatorUi.h"
#include "tests/support/TempFolder.h"

namespace lorrow {
namespace {

using test::ReadFile;
using test::WriteFile;

TEST(CountMessagesTest, CountingRules) {
    test::CTempWorkingFolder folder;
    const std::string rec = "\r\n<LRW>\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        long long count;
    } cases[] = {
        {"empty file", "", 0},
        {"three records", rec + "one" + rec + "two" + rec + "three", 3},
        {"one record without text", rec, 1},
        {"mark inside a text", rec + "see <LRW> here" + rec + "b", 3},
        {"file begins with the mark", "<LRW>\r\nfirst" + rec + "second", 1},
        {"mark right after the previous", "x<LRW><LRW><LRW>y<LRW>", 2},
        {"only marks", "<LRW><LRW>", 0},
        {"partial marks", "<LRW <LR> LRW> <<LRW>", 1},
    };
    for (const Case& c : cases) {
        WriteFile("m.dat", c.bytes);
        // Every read size, so that each mark is split across two reads at
        // every possible point somewhere in the table.
        for (size_t readBytes : {size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{5}, size_t{7},
                                 size_t{2047}, kCountReadBytes}) {
            EXPECT_EQ(CountMessages("m.dat", "<LRW>", readBytes), c.count)
                << c.name << ", reads of " << readBytes;
        }
    }
    EXPECT_EQ(CountMessages("missing.dat", "<LRW>"), -1);
    EXPECT_EQ(CountMessages("M.DAT", "<LRW>"), 1);  // names match in any case
}

TEST(CountMessagesTest, MarkSplitAcrossTheReadBoundary) {
    test::CTempWorkingFolder folder;
    // Put a mark across the end of the first 2047-byte read, and a second
    // mark straight after it across nothing: it still is "right after".
    std::string bytes(2045, 'a');
    bytes += "<LRW><LRW>b<LRW>";
    WriteFile("m.dat", bytes);
    EXPECT_EQ(CountMessages("m.dat", "<LRW>", 2047), 2);
    EXPECT_EQ(CountMessages("m.dat", "<LRW>", 2050), 2);
}

// WholeTextCount - the count done the simple way, on the whole file in
// memory: search, drop up to and including the hit, search again; a hit at
// position 0 of what is left does not count.
long long WholeTextCount(std::string text, std::string_view mark) {
    long long count = 0;
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
        count += at > 0 ? 1 : 0;
        text.erase(0, at + mark.size());
    }
    return count;
}

TEST(CountMessagesTest, StreamingAgreesWithTheWholeTextCount) {
    test::CTempWorkingFolder folder;
    std::mt19937 random(20240601);
    const char alphabet[] = "<LRW>x\r\n";
    for (int round = 0; round < 300; ++round) {
        std::string bytes(random() % 5000, 'x');
        for (char& c : bytes) {
            c = alphabet[random() % (sizeof alphabet - 1)];
        }
        // Plant whole marks too, some back to back.
        for (int i = random() % 40; i > 0; --i) {
            bytes.insert(random() % (bytes.size() + 1), random() % 4 == 0 ? "<LRW><LRW>" : "<LRW>");
        }
        WriteFile("m.dat", bytes);
        size_t readBytes = 1 + random() % 700;
        for (std::string_view mark : {std::string_view("<LRW>"), std::string_view("\r\n<LRW>\r\n"),
                                      std::string_view("<<"), std::string_view("x")}) {
            ASSERT_EQ(CountMessages("m.dat", mark, readBytes), WholeTextCount(bytes, mark))
                << "round " << round << ", reads of " << readBytes << ", mark " << mark;
            ASSERT_EQ(CountMessages("m.dat", mark), WholeTextCount(bytes, mark)) << "round " << round;
        }
    }
}

class MessageStoreTest : public ::testing::Test {
protected:
    ~MessageStoreTest() override { testing::FailWritesAfter(-1, 0); }
    int Stored(const char* key) { return ProfileReadInt(folder.Ini(), "Current", key, -99); }

    test::CTempWorkingFolder folder;
    test::CFakeOperatorUi ui;
    CEngineContext context{folder.Ini(), ui};
    CMessageStore store{context};
};

TEST_F(MessageStoreTest, KindsAndTheirFiles) {
    EXPECT_STREQ(KindInfo(MessageKind::Master).file, "LRWMsg.dat");
    EXPECT_STREQ(KindInfo(MessageKind::Command).counter, "Command");
    EXPECT_STREQ(KindInfo(MessageKind::Digest).tag, "DIGEST");
    EXPECT_STREQ(KindInfo(MessageKind::Private).file, "LRWPrivate.dat");
    EXPECT_EQ(&store.Counter(MessageKind::Digest), &context.settings.digestCount);
}

TEST_F(MessageStoreTest, AppendCreatesTheFileAndRaisesTheCounter) {
    context.settings.masterCount = 4;
    ASSERT_TRUE(store.AppendMessage(MessageKind::Master, "Subject: a\r\n\r\nbody"));
    ASSERT_TRUE(store.AppendMessage(MessageKind::Master, "second"));
    EXPECT_EQ(ReadFile("LRWMsg.dat"), "\r\n<LRW>\r\nSubject: a\r\n\r\nbody\r\n<LRW>\r\nsecond");
    EXPECT_EQ(context.settings.masterCount, 6);
    // Stored by the check-mail cycle at its commit, in one go.
    EXPECT_EQ(Stored("Master"), -99);
    // Only what an append raised: the digest count set in memory alone keeps
    // the stored one.
    context.settings.digestCount = 0;
    EXPECT_TRUE(store.AnyRaised());
    EXPECT_EQ(store.WithRaisedCounters("[Current]\r\nMaster=4\r\nDigest=1\r\n"),
              "[Current]\r\nMaster=6\r\nDigest=1\r\n");
    store.ForgetRaised();
    EXPECT_FALSE(store.AnyRaised());
    EXPECT_EQ(ui.events, (std::vector<std::string>{"refresh", "refresh"}));
    EXPECT_EQ(CountMessages("LRWMsg.dat", kCountMark), 2);
}

TEST_F(MessageStoreTest, AppendGoesToTheExistingFileInAnyCase) {
    WriteFile("LRWCMD.DAT", "old");
    ASSERT_TRUE(store.AppendMessage(MessageKind::Command, "new"));
    EXPECT_EQ(ReadFile("LRWCMD.DAT"), "old\r\n<LRW>\r\nnew");
    EXPECT_FALSE(std::filesystem::exists("LRWCmd.dat"));
}

TEST_F(MessageStoreTest, AppendFailuresAreShownAndTheCounterStaysRaised) {
    WriteFile("LRWPrivate.dat", "\r\n<LRW>\r\nkept");
    testing::FailWritesAfter(4, ENOSPC);
    EXPECT_FALSE(store.AppendMessage(MessageKind::Private, "lost message"));
    EXPECT_FALSE(store.AppendMessage(MessageKind::Digest, "lost too"));
    testing::FailWritesAfter(-1, 0);
    EXPECT_EQ(ui.TimedTexts(), (std::vector<std::string>{"File LRWPrivate.dat could not be opened ",
                                                         "File LRWDgst.dat could not be created "}));
    // No half record is left to be counted as a message.
    EXPECT_EQ(ReadFile("LRWPrivate.dat"), "\r\n<LRW>\r\nkept");
    EXPECT_FALSE(std::filesystem::exists("LRWDgst.dat"));
    EXPECT_EQ(context.settings.privateCount, 1);
    EXPECT_EQ(context.settings.digestCount, 1);
}

TEST_F(MessageStoreTest, HeldFilesTakeTheSameRecordsAndTheWindowIsRefreshedBeforeAWait) {
    WriteFile("LRWCMD.DAT", "old");
    auto refreshes = [&] { return ui.EventsStartingWith("refresh").size(); };
    store.HoldFilesOpen();
    for (const char* text : {"one", "two", "three"}) {
        ASSERT_TRUE(store.AppendMessage(MessageKind::Command, text));
    }
    ASSERT_TRUE(store.AppendMessage(MessageKind::Master, "post"));
    EXPECT_EQ(refreshes(), 0u);
    FlushPendingWrites();  // what every wait of the program calls first
    EXPECT_EQ(refreshes(), 1u);
    FlushPendingWrites();  // nothing owed
    EXPECT_EQ(refreshes(), 1u);
    // Owed again, and shown at a wait once the interval has passed.
    ASSERT_TRUE(store.AppendMessage(MessageKind::Private, "note"));
    std::this_thread::sleep_for(CMessageStore::kRefreshInterval);
    FlushPendingWrites();
    EXPECT_EQ(refreshes(), 2u);
    // A write failing while the file is held is cut back out as well; the
    // window shows the count before the failure is told.
    testing::FailWritesAfter(2, ENOSPC);
    EXPECT_FALSE(store.AppendMessage(MessageKind::Command, "lost"));
    testing::FailWritesAfter(-1, 0);
    EXPECT_EQ(refreshes(), 3u);
    ASSERT_TRUE(store.AppendMessage(MessageKind::Command, "four"));
    store.CloseFiles();
    // The window shows the last counts once the hold ends.
    EXPECT_EQ(refreshes(), 4u);
    EXPECT_EQ(ReadFile("LRWCMD.DAT"),
              "old\r\n<LRW>\r\none\r\n<LRW>\r\ntwo\r\n<LRW>\r\nthree\r\n<LRW>\r\nfour");
    EXPECT_EQ(ReadFile("LRWMsg.dat"), "\r\n<LRW>\r\npost");
    EXPECT_FALSE(std::filesystem::exists("LRWCmd.dat"));
    EXPECT_EQ(context.settings.commandCount, 5);
    // Outside a hold an append refreshes at once, and a wait owes nothing.
    ASSERT_TRUE(store.AppendMessage(MessageKind::Command, "five"));
    EXPECT_EQ(refreshes(), 5u);
    FlushPendingWrites();
    EXPECT_EQ(refreshes(), 5u);
}

TEST_F(MessageStoreTest, RecountStoresOnlyANewNonZeroCount) {
    WriteFile("LRWMsg.dat", "\r\n<LRW>\r\na\r\n<LRW>\r\nb");
    EXPECT_EQ(store.RecountKind("MASTER", 2), 2);
    EXPECT_EQ(Stored("Master"), -99);  // same count: nothing written
    EXPECT_EQ(store.RecountKind("MASTER", 7), 2);
    EXPECT_EQ(Stored("Master"), 2);

    ProfileWriteInt(folder.Ini(), "Current", "Digest", 5);
    WriteFile("LRWDgst.dat", "");
    EXPECT_EQ(store.RecountKind("DIGEST", 5), 0);   // empty file
    EXPECT_EQ(store.RecountKind("COMMAND", 5), 0);  // missing file
    EXPECT_EQ(Stored("Digest"), 5);
    EXPECT_EQ(Stored("Command"), -99);
    EXPECT_EQ(store.RecountKind("master", 7), 0);  // tags compare exactly
    EXPECT_EQ(store.RecountKind("OTHER", 7), 0);
}

TEST_F(MessageStoreTest, ReconcileCountsSetsEveryCounterUnderTheWaitCursor) {
    WriteFile("LRWMsg.dat", "\r\n<LRW>\r\na\r\n<LRW>\r\nb\r\n<LRW>\r\nc");
    WriteFile("LRWPrivate.dat", "\r\n<LRW>\r\na");
    context.settings.masterCount = 1;
    context.settings.commandCount = 9;
    context.settings.digestCount = 4;
    context.settings.privateCount = 1;
    store.ReconcileCounts();
    EXPECT_EQ(context.settings.masterCount, 3);
    EXPECT_EQ(context.settings.commandCount, 0);
    EXPECT_EQ(context.settings.digestCount, 0);
    EXPECT_EQ(context.settings.privateCount, 1);
    EXPECT_EQ(Stored("Master"), 3);
    EXPECT_EQ(Stored("Private"), -99);
    EXPECT_EQ(ui.events, (std::vector<std::string>{"cursor-begin", "refresh", "cursor-end"}));

    ui.events.clear();
    context.settings.masterCount = 0;
    store.RecountAll();
    EXPECT_EQ(context.settings.masterCount, 3);
    EXPECT_TRUE(ui.events.empty());
}

TEST_F(MessageStoreTest, SetCounterStoresAtOnce) {
    store.SetCounter(MessageKind::Command, 12);
    EXPECT_EQ(context.settings.commandCount, 12);
    EXPECT_EQ(Stored("Command"), 12);
}

}  // namespace
}  // namespace lorrow
