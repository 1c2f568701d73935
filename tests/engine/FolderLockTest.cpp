// The folder lock: one holder at a time, no second take by the holder itself,
// and no stale lock after a holder that died.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/FolderLock.h"
#include "engine/FolderWrite.h"
#include "processing/OutgoingQueue.h"
#include "tests/support/TempFolder.h"

namespace lorrow {
namespace {

using test::CTempWorkingFolder;
using test::ReadFile;
using test::WriteFile;

TEST(FolderLockTest, OneHolderAtATimeAndNoSecondTakeByTheHolder) {
    CTempWorkingFolder folder;
    CFolderLock first(folder.Path().string());
    CFolderLock second(folder.Path().string());
    const std::string inUse = std::string("The list folder is in use by ") + program_invocation_short_name +
                              " (pid " + std::to_string(::getpid()) + ").";
    std::string refusal;
    ASSERT_TRUE(first.Take(refusal)) << refusal;
    EXPECT_EQ(ReadFile(folder.Path() / "Lorrow.lock"),
              std::to_string(::getpid()) + " " + program_invocation_short_name + "\n");
    // A timer tick or a button inside the holder's own operation.
    EXPECT_FALSE(first.Take(refusal));
    EXPECT_EQ(refusal, inUse);
    refusal.clear();
    EXPECT_FALSE(second.Take(refusal));
    EXPECT_EQ(refusal, inUse);
    first.Release();
    EXPECT_TRUE(second.Take(refusal)) << "the refused take left nothing held: " << refusal;
    second.Release();
    EXPECT_TRUE(first.Take(refusal)) << refusal;
    first.Release();
}

TEST(FolderLockTest, AHolderThatDiedLeavesNoLock) {
    CTempWorkingFolder folder;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
        CFolderLock lock(folder.Path().string());
        std::string refusal;
        bool taken = lock.Take(refusal);
        char byte = taken ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        ::pause();  // killed while it holds the lock
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    CFolderLock lock(folder.Path().string());
    std::string refusal;
    EXPECT_FALSE(lock.Take(refusal));
    EXPECT_NE(refusal.find("(pid " + std::to_string(child) + ")"), std::string::npos) << refusal;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(lock.Take(refusal)) << "the kernel dropped the dead holder's lock: " << refusal;
    EXPECT_NE(ReadFile(folder.Path() / "Lorrow.lock").find(std::to_string(::getpid())), std::string::npos);
    lock.Release();
    ::close(ready[0]);
    ::close(ready[1]);
}

// A kill between sending a moderation mail and removing its body leaves the
// body behind; the next write of the folder removes it, but keeps a body that
// a waiting reply still sends and any file the program did not make.
TEST(FolderLockTest, AFolderWriteRemovesMailBodiesNoReplySends) {
    CTempWorkingFolder folder;
    OutgoingQueue waiting{OutgoingItem{0, "mod@example.test", "LRWModMail2.txt", "MODERATE x", ""}};
    WriteFile(kWaitingRepliesFile, EncodeQueue(waiting));
    for (const char* name :
         {"LRWModMail1.txt", "LRWModMail2.txt", "LRWModMailNotes.txt", "LRWModMail7.dat"}) {
        WriteFile(name, "body");
    }
    CFolderLock lock(folder.Path().string());
    {
        CFolderWrite write(lock);
        ASSERT_TRUE(write.Held()) << write.Refusal();
    }
    struct Case {
        const char* name;
        bool kept;
    } cases[] = {{"LRWModMail1.txt", false},
                 {"LRWModMail2.txt", true},
                 {"LRWModMailNotes.txt", true},
                 {"LRWModMail7.dat", true}};
    for (const Case& c : cases) {
        EXPECT_EQ(std::filesystem::exists(folder.Path() / c.name), c.kept) << c.name;
    }
}

}  // namespace
}  // namespace lorrow
