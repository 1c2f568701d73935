/*
 * Checks file replacements that are accepted at once and finished later. Replace takes the new
 * contents, and Settle waits until the accepted work is done and returns the names that could not
 * be replaced, so files are read for their final state only after it. Normally a worker does the
 * work; while a fault handler is installed it stays pending until Settle runs it on the calling
 * thread, which makes the order of steps observable.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/FaultPoints.h"
#include "platform/SyncBehind.h"
#include "tests/support/TempFolder.h"

namespace lorrow {
namespace {

namespace fs = std::filesystem;
using test::CTempWorkingFolder;
using test::ReadFile;
using test::WriteFile;

int TemporariesLeft() {
    int left = 0;
    for (const auto& entry : fs::directory_iterator(".")) {
        left += entry.path().filename().string().rfind(".lorrow-", 0) == 0 ? 1 : 0;
    }
    return left;
}

mode_t ModeOf(const std::string& name) {
    struct stat st {};
    // The mask keeps the permission bits and the set-id and sticky bits. A file that cannot be
    // examined gives 0, which matches none of the modes expected below.
    return ::stat(name.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(SyncBehindTest, ReplacesOnTheWorkerLandInOrderWithTheirModes) {
    CTempWorkingFolder folder;
    WriteFile("Old.LI", "old");
    ::chmod("Old.LI", 0640);
    CSyncBehind behind;
    // A hundred replacements alternate between two names. Each file must end with its last
    // contents, "a49" and "b49", which fails if an older one lands after a newer one.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(behind.Replace("A.LI", true, "a" + std::to_string(i), 0600));
        ASSERT_TRUE(behind.Replace("B.LI", true, "b" + std::to_string(i), 0644));
    }
    // The mode 0600 passed here gives way to the 0640 of the file already there.
    ASSERT_TRUE(behind.Replace("old.li", false, "new", 0600));  // resolved to the existing spelling
    EXPECT_TRUE(behind.Settle().empty());
    EXPECT_TRUE(behind.Idle());
    EXPECT_EQ(ReadFile("A.LI"), "a49");
    EXPECT_EQ(ReadFile("B.LI"), "b49");
    EXPECT_EQ(ReadFile("Old.LI"), "new");
    EXPECT_FALSE(fs::exists("old.li"));
    EXPECT_EQ(ModeOf("A.LI"), 0600u);
    EXPECT_EQ(ModeOf("B.LI"), 0644u);
    EXPECT_EQ(ModeOf("Old.LI"), 0640u);
    EXPECT_EQ(TemporariesLeft(), 0);
}

TEST(SyncBehindTest, AReplaceThatCannotLandIsNamedOnceAndLeavesTheFileAlone) {
    CTempWorkingFolder folder;
    // A folder with something in it cannot be renamed over.
    fs::create_directory("Busy.LI");
    WriteFile("Busy.LI/inside", "x");
    CSyncBehind behind;
    // Accepted even though it cannot land: the rename is tried later, so the failure shows only in
    // what Settle returns.
    ASSERT_TRUE(behind.Replace("Busy.LI", true, "record", 0600));
    ASSERT_TRUE(behind.Replace("Fine.LI", true, "record", 0600));
    EXPECT_EQ(behind.Settle(), std::vector<std::string>{"Busy.LI"});
    // Settle hands over each failed name once, so a second call has nothing to report.
    EXPECT_TRUE(behind.Settle().empty());
    EXPECT_TRUE(fs::is_directory("Busy.LI"));
    EXPECT_EQ(ReadFile("Fine.LI"), "record");
    EXPECT_EQ(TemporariesLeft(), 0);
}

TEST(SyncBehindTest, UnderArmedFaultPointsTheWorkWaitsForSettleOnTheCallersThread) {
    CTempWorkingFolder folder;
    WriteFile("Post.LI", "[List Index]\r\nCount=100\r\n");
    std::vector<std::string> points;
    // Each point becomes a short text such as "rename before Post.LI". The handler refers to the
    // local vector, so it is removed before the test returns.
    testing::SetFaultHandler([&](int, FaultOp op, bool after, std::string_view what) {
        points.push_back(std::string(testing::FaultOpName(op)) + (after ? " after " : " before ") +
                         fs::path(std::string(what)).filename().string());
    });
    {
        CSyncBehind behind;
        ASSERT_TRUE(behind.Replace("Post.LI", true, "finished", 0644));
        // Points recorded while Replace prepared the new contents come before this index; those
        // from Settle begin at it.
        size_t staged = points.size();
        EXPECT_EQ(ReadFile("Post.LI"), "[List Index]\r\nCount=100\r\n");
        EXPECT_FALSE(behind.Idle());
        behind.Settle();
        EXPECT_EQ(ReadFile("Post.LI"), "finished");
        ASSERT_GT(points.size(), staged);
        // The sync of the new bytes, then the rename, then the folder's sync.
        EXPECT_EQ(points[staged].rfind("sync before .lorrow-", 0), 0u) << points[staged];
        // Each step records a point before and one after it, so the sync takes positions 0 and 1
        // after "staged" and the rename begins at 2.
        EXPECT_EQ(points[staged + 2], "rename before Post.LI");
    }
    testing::SetFaultHandler({});
}

}  // namespace
}  // namespace lorrow
