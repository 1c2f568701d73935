/*
 * Exercises the file functions on real files, each test that touches the disk working in a
 * temporary folder of its own. The checks follow a name from its lookup without regard to case,
 * through appending or atomic replacement, to the contents, mode and directory entries left
 * behind. Replacements and new files are tried both alone and with a supply of files prepared in
 * advance, whose scope must end before leftovers are counted. Injected write faults and the umask
 * belong to the whole process, so the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "platform/Files.h"
#include "platform/NewFileStock.h"
#include "tests/support/TempFolder.h"

namespace lorrow {
namespace {

using test::CTempWorkingFolder;
using test::ReadFile;
using test::WriteFile;

TEST(FilesTest, NamesResolveWithoutRegardToCase) {
    CTempWorkingFolder folder;
    WriteFile("LRWMsg.dat", "x");
    EXPECT_EQ(ResolveName("LRWMsg.DAT"), "LRWMsg.dat");
    EXPECT_EQ(ResolveName("lrwmsg.dat"), "LRWMsg.dat");
    EXPECT_TRUE(FileExists("LRWMSG.DAT"));
    // A name that matches nothing stays as given, so a new file gets it.
    EXPECT_EQ(ResolveName("UnSubscribe.txt"), "UnSubscribe.txt");
    EXPECT_FALSE(FileExists("UnSubscribe.txt"));
    WriteFile("Unsubscribe.txt", "y");
    // The same name that stayed as given above now finds the file with a small "s", because lookup
    // depends on what exists at the moment of the call.
    EXPECT_EQ(ReadFile(ResolveName("UnSubscribe.txt")), "y");
}

TEST(FilesTest, AppendCreatesThenExtendsTheExistingSpelling) {
    CTempWorkingFolder folder;
    bool created = false;
    ASSERT_TRUE(AppendToFileSynced("LRWCmd.dat", "one", &created));
    EXPECT_TRUE(created);
    // The flag still holds true from the first call, so this call must write false into it and not
    // merely leave it alone.
    ASSERT_TRUE(AppendToFileSynced("LRWCMD.DAT", "two", &created));
    EXPECT_FALSE(created);
    EXPECT_EQ(ReadFile("LRWCmd.dat"), "onetwo");
    // On a file system that tells case apart, this shows that no second file was made under the
    // other spelling.
    EXPECT_FALSE(std::filesystem::exists("LRWCMD.DAT"));
}

TEST(FilesTest, AtomicReplacementSurvivesAFullDiskMidWrite) {
    CTempWorkingFolder folder;
    ASSERT_TRUE(ReplaceFileAtomically("QKMList.dat", std::string(1000, 'a')));
    int reason = 0;
    // The fault strikes after 100 of the 2000 new bytes, well inside the write. It stays armed
    // until the call with -1 below, which must come before other files are written.
    testing::FailWritesAfter(100, ENOSPC);
    EXPECT_FALSE(ReplaceFileAtomically("QKMList.dat", std::string(2000, 'b'), &reason));
    testing::FailWritesAfter(-1, 0);
    EXPECT_EQ(reason, static_cast<int>(FileError::DiskFull));
    EXPECT_EQ(ReadFile("QKMList.dat"), std::string(1000, 'a'));
    // No temporary is left behind.
    int entries = 0;
    // The one entry expected is QKMList.dat itself; a leftover temporary would make it two.
    for (auto& e : std::filesystem::directory_iterator(".")) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

// Each row gives an errno value and the reason it must become. EXDEV stands for errors without a
// reason of their own, which fall back to Generic.
TEST(FilesTest, ReasonCodesByKindOfError) {
    struct Case {
        int err;
        FileError reason;
    } cases[] = {{ENOENT, FileError::FileNotFound},
                 {EACCES, FileError::AccessDenied},
                 {EMFILE, FileError::TooManyOpenFiles},
                 {ENOSPC, FileError::DiskFull},
                 {EBUSY, FileError::SharingViolation},
                 {ENOTDIR, FileError::BadPath},
                 {EIO, FileError::HardIO},
                 {EXDEV, FileError::Generic}};
    for (const Case& c : cases) {
        EXPECT_EQ(FileErrorReason(c.err), static_cast<int>(c.reason)) << c.err;
    }
}

TEST(FilesTest, RemoveAndReadReportTheReason) {
    CTempWorkingFolder folder;
    int reason = 0;
    EXPECT_FALSE(RemoveFile("missing.txt", &reason));
    EXPECT_EQ(reason, static_cast<int>(FileError::FileNotFound));
    std::string contents;
    EXPECT_FALSE(ReadWholeFile("missing.txt", contents, &reason));
    EXPECT_EQ(reason, static_cast<int>(FileError::FileNotFound));
}

TEST(FilesTest, FullPathFoldsDotsAgainstTheWorkingFolder) {
    CTempWorkingFolder folder;
    std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(FullPath("LRWTemp1.txt"), cwd + "/LRWTemp1.txt");
    // No folder named "a" is made here, so the ".." is folded in the text of the path and not by
    // asking the file system.
    EXPECT_EQ(FullPath("./a/../LRWDgst.tmp"), cwd + "/LRWDgst.tmp");
    EXPECT_EQ(FullPath("/x/y/../z"), "/x/z");
}

// The names in the working folder, temporaries counted apart.
std::set<std::string> NamesHere(int& temporaries) {
    std::set<std::string> names;
    // Reset here so that callers can pass the same variable again.
    temporaries = 0;
    for (auto& entry : std::filesystem::directory_iterator(".")) {
        std::string name = entry.path().filename().string();
        // With a start position of 0, rfind can match only at the beginning, which makes this a
        // prefix test that does not scan the rest of the name.
        if (name.rfind(".lorrow-", 0) == 0) {
            ++temporaries;
        } else {
            names.insert(name);
        }
    }
    return names;
}

TEST(FilesTest, SpareTemporariesServeReplacesInTheirFolderAndLeaveNothingBehind) {
    CTempWorkingFolder folder;
    std::filesystem::create_directory("other");
    WriteFile("Old.dat", "old");
    // 0640 differs from the 0644 that a.dat ends up with, so a replacement that failed to carry
    // the old mode over would show.
    std::filesystem::permissions("Old.dat", std::filesystem::perms(0640));
    int temporaries = 0;
    {
        // Five temporaries are made and the first replacement uses one of them up, which leaves
        // the four counted below. Those still unused when the block ends must go with the object,
        // so the count after it is 0.
        CSpareTempFiles spares(".", 5);
        ASSERT_TRUE(ReplaceFileAtomically("a.dat", "1"));
        NamesHere(temporaries);
        EXPECT_EQ(temporaries, 4);                           // made in a row, before they are needed
        ASSERT_TRUE(ReplaceFileAtomically("OLD.DAT", "2"));  // the existing spelling, its mode kept
        ASSERT_TRUE(ReplaceExactFileAtomically("c.dat", "3", nullptr, 0600));
        ASSERT_TRUE(ReplaceFileAtomically("other/b.dat", "4"));  // another folder: a temporary of its own
    }
    EXPECT_EQ(NamesHere(temporaries), (std::set<std::string>{"Old.dat", "a.dat", "c.dat", "other"}));
    EXPECT_EQ(temporaries, 0);
    EXPECT_EQ(ReadFile("a.dat"), "1");
    EXPECT_EQ(ReadFile("Old.dat"), "2");
    EXPECT_EQ(ReadFile("c.dat"), "3");
    EXPECT_EQ(ReadFile("other/b.dat"), "4");
    EXPECT_EQ(std::filesystem::status("Old.dat").permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(std::filesystem::status("c.dat").permissions(), std::filesystem::perms(0600));
    EXPECT_EQ(std::filesystem::status("a.dat").permissions(), std::filesystem::perms(0644));
}

// New files made from the stock of unnamed files: whole, with their mode
// whatever the umask, never over an existing name, and nothing left behind.
TEST(FilesTest, NewFilesFromTheStockAreWholeExclusiveAndLeaveNothingBehind) {
    CTempWorkingFolder folder;
    std::filesystem::create_directory("other");
    WriteFile("Taken.txt", "old");
    // This umask would cut 0644 down to 0600, so finding 0644 below shows that the mode is set
    // regardless of it. The umask is shared by the process and is restored after the block.
    mode_t umaskBefore = ::umask(077);
    int reason = 0;
    {
        // The block ends the stock's life before the folder is examined, so that anything it
        // failed to clean up would be found.
        CNewFileStock stock(".", kNewFileMode);
        for (int i = 1; i <= 12; ++i) {
            ASSERT_TRUE(WriteNewFile("LRWTemp" + std::to_string(i) + ".txt", "post " + std::to_string(i)));
            // The stock is made while the caller waits for its server.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The name exists, so the write must fail, report AccessDenied and leave the old contents
        // in place.
        EXPECT_FALSE(WriteNewFile("Taken.txt", "new", &reason));
        ASSERT_TRUE(WriteNewFile("other/b.txt", "b"));  // another folder: made at once
        ASSERT_TRUE(WriteNewFile("mode.txt", "m", nullptr, 0600));
    }
    ::umask(umaskBefore);
    EXPECT_EQ(reason, static_cast<int>(FileError::AccessDenied));
    EXPECT_EQ(ReadFile("Taken.txt"), "old");
    int temporaries = 0;
    // Fifteen names: twelve posts and three others. b.txt lies inside the folder "other" and does
    // not appear at this level.
    EXPECT_EQ(NamesHere(temporaries).size(), 12u + 3u);  // the posts, Taken.txt, other and mode.txt
    EXPECT_EQ(temporaries, 0);
    for (int i = 1; i <= 12; ++i) {
        std::string name = "LRWTemp" + std::to_string(i) + ".txt";
        EXPECT_EQ(ReadFile(name), "post " + std::to_string(i));
        EXPECT_EQ(std::filesystem::status(name).permissions(), std::filesystem::perms(0644)) << name;
    }
    EXPECT_EQ(ReadFile("other/b.txt"), "b");
    EXPECT_EQ(std::filesystem::status("mode.txt").permissions(), std::filesystem::perms(0600));
}

// The temporaries a killed replace left behind go at start-up; nothing else
// that looks like one does.
TEST(FilesTest, StaleTemporariesAreRemovedAndNothingElse) {
    CTempWorkingFolder folder;
    // Six characters follow the prefix here, as in a real temporary, while ".lorrow-short" has
    // only five. ".lorrow-folder" has six as well but is a directory, so the name alone must not
    // decide the removal.
    WriteFile(".lorrow-a1B2c3", "half a list");
    WriteFile(".lorrow-short", "not ours");
    WriteFile("LRWTemp1.txt", "a post");
    std::filesystem::create_directory(".lorrow-folder");
    // The result is the number of files removed.
    EXPECT_EQ(RemoveStaleTemporaries("."), 1);
    int temporaries = 0;
    EXPECT_EQ(NamesHere(temporaries), (std::set<std::string>{"LRWTemp1.txt"}));
    EXPECT_EQ(temporaries, 2);  // the short name and the folder stay
}

}  // namespace
}  // namespace lorrow
