#include "processing/TemporaryFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/Files.h"
#include "processing/PostFiles.h"
#include "tests/processing/ProcessingFixture.h"

namespace lorrow {
namespace {

using test::ProcessingTest;
using test::ReadFile;
using test::WriteFile;

class TemporaryFilesTest : public ProcessingTest {};

TEST_F(TemporaryFilesTest, NextNumberIsTheFirstGap) {
    EXPECT_EQ(NextTempPostNumber(), 1);
    WriteFile("LRWTemp2.txt", "x");
    EXPECT_EQ(NextTempPostNumber(), 1);
    WriteFile("lrwtemp1.TXT", "x");  // names match in any case
    EXPECT_EQ(NextTempPostNumber(), 3);
    EXPECT_EQ(TempPostFileName(12), "LRWTemp12.txt");
    EXPECT_EQ(ListIndexName("LRWTemp12.txt"), "LRWTemp12.LI");
    EXPECT_EQ(ListIndexName("LRWDgst.tmp"), "LRWDgst.LI");
}

TEST_F(TemporaryFilesTest, NumbersAreReadOnceAndKeptUpToDate) {
    for (const char* name : {"LRWTemp1.txt", "lrwtemp2.TXT", "LRWTemp4.txt", "LRWTemp05.txt", "LRWTemp6.LI",
                             "LRWTemp4.LI", "LRWTempX.txt", "LRWTemp7.txt.bak"}) {
        WriteFile(name, "x");
    }
    CTempPostNumbers numbers;
    numbers.Scan();
    EXPECT_EQ(numbers.Numbers(), (std::set<int>{1, 2, 4}));  // no leading zeros, nothing else
    EXPECT_EQ(numbers.OrphanIndexes(), std::set<int>{6});
    EXPECT_EQ(numbers.Next(), 3);
    numbers.Taken(3);
    EXPECT_EQ(numbers.Next(), 5);  // past 4, which was there already
    numbers.Taken(7);
    EXPECT_EQ(numbers.Next(), 5);
    EXPECT_EQ(TempPostNumberOf("LRWTemp123456789.txt"), 123456789);
    EXPECT_EQ(TempPostNumberOf("LRWTemp1234567890.txt"), 0);  // too long to be a number we write
    EXPECT_EQ(TempPostNumberOf("LRWTemp.txt"), 0);
}

TEST_F(TemporaryFilesTest, APostsFilesAreResolvedOnceWithTheFolderScanInEverySpelling) {
    // The scan saw post 1's list-index and deferred-recipients files in
    // another letter case, and none of post 2: the first are still the files
    // meant, the second are made under their exact names.
    WriteFile("LRWTemp1.txt", "post");
    WriteFile("lrwtemp1.li", "[List Index]\r\nCount=0\r\nFinished=1\r\n");
    WriteFile("lrwtemp1.df", "852627903 a@example.org\r\n");
    WriteFile("LRWTemp2.txt", "post");
    CTempPostNumbers scan;
    scan.Scan();
    CPostFiles one = CPostFiles::Resolve("LRWTemp1.txt", &scan);
    EXPECT_TRUE(one.DeliveryFinished());
    EXPECT_EQ(one.ListIndex(), FullPath("lrwtemp1.li"));
    EXPECT_EQ(one.DeferredFile(), FullPath("lrwtemp1.df"));
    ASSERT_TRUE(one.WriteRecord(CListIndexRecord{3, 1, false}));
    EXPECT_EQ(ReadFile("lrwtemp1.li"), "[List Index]\r\nCount=3\r\nDeferred=1\r\n");
    EXPECT_TRUE(one.HasDeferred());
    EXPECT_TRUE(CPostFiles::Resolve("LRWTemp1.txt", &scan).HasDeferred());

    CPostFiles two = CPostFiles::Resolve("LRWTemp2.txt", &scan);
    EXPECT_FALSE(two.DeliveryFinished());
    EXPECT_EQ(two.Record().position, 0);
    EXPECT_EQ(two.DeferredFile(), FullPath("LRWTemp2.DF"));
    ASSERT_TRUE(two.WriteRecord(CListIndexRecord::Finished()));
    EXPECT_EQ(ReadFile("LRWTemp2.LI"), "[List Index]\r\nCount=0\r\nFinished=1\r\n");
    EXPECT_TRUE(CPostFiles::Resolve("LRWTemp2.txt", &scan).DeliveryFinished());
    EXPECT_FALSE(two.HasDeferred());
    std::set<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(".")) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names.count("LRWTemp2.LI"), 1u);
    EXPECT_EQ(names.count("LRWTemp1.LI"), 0u);

    // Removed with the files as resolved, the deferred recipients too.
    RemoveTemporaryFile(context_, one);
    RemoveTemporaryFile(context_, two);
    for (const char* name : {"LRWTemp1.txt", "lrwtemp1.li", "lrwtemp1.df", "LRWTemp2.txt", "LRWTemp2.LI"}) {
        EXPECT_FALSE(std::filesystem::exists(name)) << name;
    }
    EXPECT_TRUE(ui_.events.empty());
}

TEST_F(TemporaryFilesTest, RemovalTakesTheListIndexFileAlong) {
    WriteFile("LRWTemp1.txt", "post");
    WriteFile("LRWTemp1.LI", "[List Index]\r\nCount=0\r\n");
    WriteFile("LRWTemp2.txt", "post");
    RemoveTemporaryFile(context_, "LRWTemp1.txt");
    RemoveTemporaryFile(context_, "LRWTemp2.txt");  // no list-index file: not an error
    RemoveTemporaryFile(context_, "LRWTemp9.txt");  // nothing at all: not an error
    EXPECT_FALSE(std::filesystem::exists("LRWTemp1.txt"));
    EXPECT_FALSE(std::filesystem::exists("LRWTemp1.LI"));
    EXPECT_FALSE(std::filesystem::exists("LRWTemp2.txt"));
    EXPECT_TRUE(ui_.events.empty());
}

TEST_F(TemporaryFilesTest, AFailedRemovalIsShownAndTheOtherStillGoes) {
    std::filesystem::create_directory("LRWTemp1.txt");  // unlink refuses a directory
    WriteFile("LRWTemp1.LI", "x");
    RemoveTemporaryFile(context_, "LRWTemp1.txt");
    EXPECT_FALSE(std::filesystem::exists("LRWTemp1.LI"));
    ASSERT_EQ(ui_.events.size(), 1u);
    EXPECT_EQ(
        ui_.events[0].rfind(
            "timed|Error on delete of temporary file|Unable to delete file: LRWTemp1.txt\r\nReason: ", 0),
        0u);
    EXPECT_NE(
        ui_.events[0].find("\r\nYou will need to manually delete this file before doing another checkmail!"),
        std::string::npos);
}

}  // namespace
}  // namespace lorrow
