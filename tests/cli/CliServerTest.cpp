// lorrow-cli against the private mail stack: one check, the scheduler loop
// stopped by a signal in the middle of a cycle, the digest, moderation on a
// terminal and without one, and the folder lock between lorrow-cli, a second
// lorrow-cli and the desktop program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "LorrowVersion.h"
#include "core/Settings.h"
#include "digest/DigestSentRecord.h"
#include "platform/Profile.h"
#include "tests/cli/CliProcess.h"
#include "tests/support/MailStack.h"
#include "tests/support/ScriptedPeer.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/DemoList.h"

namespace lorrow::test {
namespace {

std::string Message(const std::string& subject, const std::string& body) {
    return "Return-Path: <" + kMember + ">\nFrom: Ann Example <" + kMember + ">\nTo: " + kListAddress +
           "\nSubject: " + subject + "\nDate: Thu, 31 Dec 2026 09:00:00 +0000\nMessage-ID: <" +
           std::to_string(std::hash<std::string>{}(subject)) + "@lorrow.test>\n\n" + body;
}

std::vector<std::string> Subjects(const std::vector<std::string>& messages) {
    std::vector<std::string> subjects;
    for (const std::string& message : messages) {
        size_t at = message.find("\nSubject: ");
        if (at != std::string::npos) {
            at += 10;
            subjects.push_back(message.substr(at, message.find('\n', at) - at));
        }
    }
    return subjects;
}

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
    for (const std::string& each : texts) {
        if (each.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// LockHeld - true while some process holds the folder's lock. Read from
// /proc/locks rather than by trying the lock: a probe that took the free
// lock for a moment would make the program's own next cycle find the folder
// in use by another process.
bool LockHeld(const std::string& folder) {
    struct stat file {};
    if (::stat((folder + "/Lorrow.lock").c_str(), &file) != 0) {
        return false;
    }
    // "1: FLOCK  ADVISORY  WRITE 1234 fe:01:5678 0 EOF"; a waiter's line
    // has "->" and holds nothing.
    char id[64];
    std::snprintf(id, sizeof id, " %02x:%02x:%llu ", ::major(file.st_dev), ::minor(file.st_dev),
                  static_cast<unsigned long long>(file.st_ino));
    const std::string inode = id;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        if (line.find(" FLOCK ") != std::string::npos && line.find("->") == std::string::npos &&
            line.find(inode) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool WaitFor(const std::function<bool()>& condition, int milliseconds = 30000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class CliServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = stack_.Start();
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
        for (const std::string& address : {kListAddress, kMember}) {
            ASSERT_TRUE(stack_.CreateMailbox(address));
            stack_.EmptyMailbox(address);
        }
        ASSERT_TRUE(WriteListFolder(Folder(), false));
        // (Un)subscriptions take effect at once, without a confirmation.
        Option("Confirm Requests", 0);
    }
    void Place(const std::vector<std::string>& subjects) {
        for (const std::string& subject : subjects) {
            ASSERT_TRUE(stack_.PlaceMessage(kListAddress, Message(subject, "Text of " + subject + ".\n")));
        }
    }
    void Option(const char* key, int value) { ProfileWriteInt(folder_.Ini(), "Options", key, value); }
    std::string Folder() const { return folder_.Path().string(); }
    std::string Log() const { return ReadFile(Folder() + "/QKLog.txt"); }

    CMailStack stack_;
    CTempWorkingFolder folder_;
};

TEST_F(CliServerTest, CheckRunsOneCycleAndPrintsTheCounts) {
    ASSERT_EQ(PlaceWaitingMessages(stack_), "");
    CRunResult result = RunCli({"check"}, Folder());
    ASSERT_EQ(result.code, 0) << result.err << Log();
    EXPECT_EQ(result.out,
              "Members: 1 on the list, 0 on the digest.\n"
              "Messages: 1 posts, 2 commands, 1 in the digest, 0 private.\n");
    EXPECT_EQ(result.err, "") << "no progress line without a terminal, no message box";
    std::vector<std::string> received = stack_.WaitForMessages(kMember, 3, 30000);
    std::vector<std::string> subjects = Subjects(received);
    EXPECT_TRUE(Contains(subjects, "RE: Subscribe"));
    EXPECT_TRUE(Contains(subjects, "RE: WHO"));
    EXPECT_TRUE(Contains(subjects, kPostSubject));
    EXPECT_TRUE(stack_.Messages(kListAddress).empty());
    EXPECT_NE(Log().find("Begin Checkmail"), std::string::npos);
}

TEST_F(CliServerTest, RunLetsTheCycleInProgressEndOnSigterm) {
    Option("CheckmailOnStart", 1);
    Option("Check Interval", 1);
    std::vector<std::string> subjects = {"SUBSCRIBE"};
    for (int i = 1; i <= 30; ++i) {
        subjects.push_back("Post number " + std::to_string(i));
    }
    Place(subjects);
    CBackgroundProgram run;
    ASSERT_TRUE(run.Start(LORROW_CLI, {"run"}, Folder()));
    // In the cycle: the lock held and its journal written (start-up holds the
    // lock for a moment too).
    ASSERT_TRUE(WaitFor([&] {
        return LockHeld(Folder()) && std::filesystem::exists(folder_.Path() / "LRWCycle.jnl");
    })) << run.Output();
    ::kill(run.Pid(), SIGTERM);
    EXPECT_TRUE(LockHeld(Folder())) << "the signal came in the middle of the cycle";
    EXPECT_EQ(run.Wait(), 0) << run.Output();
    EXPECT_NE(run.Output().find("Members: 1 on the list, 0 on the digest.\nMessages: 30 posts, 1 commands"),
              std::string::npos)
        << run.Output();
    EXPECT_NE(run.Output().find("Next check: "), std::string::npos);
    EXPECT_NE(run.Output().find("Stopped by signal 15."), std::string::npos) << run.Output();
    EXPECT_TRUE(stack_.Messages(kListAddress).empty()) << "every message was handled: " << Log();
    // The welcome and the 30 posts forwarded to the new member.
    std::vector<std::string> received = stack_.WaitForMessages(kMember, 31, 30000);
    EXPECT_EQ(received.size(), 31u) << Log();
    EXPECT_TRUE(Contains(Subjects(received), "Post number 30"));
}

TEST_F(CliServerTest, DigestSendsTheCollectedPosts) {
    Place({"SUBSCRIBE DIGEST", "Digest worthy"});
    ASSERT_EQ(RunCli({"check"}, Folder()).code, 0) << Log();
    CRunResult digest = RunCli({"digest"}, Folder());
    ASSERT_EQ(digest.code, 0) << digest.err << Log();
    std::vector<std::string> received = stack_.WaitForMessages(kMember, 2, 30000);
    EXPECT_TRUE(Contains(Subjects(received), "Demo Digest #1")) << Log();
    EXPECT_TRUE(Contains(received, "Digest worthy"));
    CSettings settings;
    LoadSettings(folder_.Ini(), settings);
    EXPECT_EQ(settings.digestNumber, 2);
    CRunResult empty = RunCli({"digest"}, Folder());
    EXPECT_EQ(empty.code, 1);
    EXPECT_NE(empty.err.find("There are no messages in the Digest."), std::string::npos) << empty.err;
    // A clean-up of an earlier digest that a kill cut short moves the number
    // on, but this run sends nothing: still a failure.
    ASSERT_TRUE((CDigestSentRecord{2, 0, CDigestSentRecord::Checksum("")}).Write(Folder() + "/LRWDgst.tmp"));
    CRunResult cleanUpOnly = RunCli({"digest"}, Folder());
    EXPECT_EQ(cleanUpOnly.code, 1) << cleanUpOnly.err;
    LoadSettings(folder_.Ini(), settings);
    EXPECT_EQ(settings.digestNumber, 3);
}

TEST_F(CliServerTest, ModerationAsksOnATerminalAndHoldsPostsWithoutOne) {
    ASSERT_EQ(RunCli({"members", "add", kMember}, Folder()).code, 0);
    Option("Moderated List", 1);
    // A poster's escape sequence is shown, not obeyed.
    Place({"Accept me", "Reject me\x1b[2J", "Ignore me"});
    CBackgroundProgram check;
    ASSERT_TRUE(check.StartOnTerminal(LORROW_CLI, {"check"}, Folder()));
    const char* answers[] = {"a", "r", "i"};
    for (const char* answer : answers) {
        ASSERT_TRUE(check.ReadUntil("Accept, reject or ignore this post? [a/r/i] ")) << check.Screen();
        check.Type("x\n");  // not an answer: asked again
        ASSERT_TRUE(check.ReadUntil("Accept, reject or ignore this post? [a/r/i] ")) << check.Screen();
        check.Type(std::string(answer) + "\n");
    }
    EXPECT_EQ(check.Wait(), 0) << check.Screen();
    EXPECT_NE(check.Screen().find("  Subject: Reject me?[2J"), std::string::npos)
        << "the header block is shown";
    EXPECT_EQ(check.Screen().find("\x1b[2J"), std::string::npos);
    EXPECT_NE(check.Screen().find("Lorrow Processing... Getting message 3"), std::string::npos)
        << "a progress line on a terminal";
    EXPECT_EQ(check.Screen().find("Text of"), std::string::npos) << "the body is not";
    EXPECT_EQ(check.Screen().find("+OK"), std::string::npos) << "nor the server's reply line";
    std::vector<std::string> left = stack_.Messages(kListAddress);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(left[0].find("Subject: Ignore me"), std::string::npos);
    EXPECT_TRUE(Contains(Subjects(stack_.WaitForMessages(kMember, 1, 30000)), "Accept me"));
    EXPECT_NE(RunCli({"held"}, Folder()).out.find("1 post waits on the server for moderation."),
              std::string::npos);

    // Without a terminal nobody is asked: the post waits again.
    CRunResult unattended = RunCli({"check"}, Folder());
    EXPECT_EQ(unattended.code, 0) << unattended.err;
    EXPECT_EQ(unattended.out.find("Accept, reject"), std::string::npos);
    EXPECT_EQ(stack_.Messages(kListAddress).size(), 1u);
    std::string held = RunCli({"held"}, Folder()).out;
    EXPECT_NE(held.find("From: " + kMember + "\nSubject: Ignore me\nDate: Thu, 31 Dec 2026 09:00:00 +0000\n"),
              std::string::npos)
        << held;
}

TEST_F(CliServerTest, TheFolderLockKeepsASecondLorrowCliAndTheDesktopOut) {
    Option("Moderated List", 1);
    Place({"Wait for me"});
    // lorrow-cli holds the lock while it asks about the post.
    CBackgroundProgram first;
    ASSERT_TRUE(first.StartOnTerminal(LORROW_CLI, {"check"}, Folder()));
    ASSERT_TRUE(first.ReadUntil("[a/r/i] ")) << first.Screen();
    const std::string holder = "lorrow-cli (pid " + std::to_string(first.Pid()) + ")";

    CRunResult second = RunCli({"check"}, Folder());
    EXPECT_EQ(second.code, 1);
    EXPECT_EQ(second.err,
              "lorrow-cli: The list folder is in use by " + holder + ". Check Mail not started.\n");

    Option("CheckmailOnStart", 1);
    CBackgroundProgram desktop;
    ASSERT_TRUE(desktop.Start(LORROW_PROGRAM, {}, Folder(), {"QT_QPA_PLATFORM=offscreen"}));
    EXPECT_TRUE(WaitFor([&] { return Log().find("in use by " + holder) != std::string::npos; })) << Log();
    first.Type("i\n");
    EXPECT_EQ(first.Wait(), 0) << first.Screen();
    desktop.Wait(100);  // it keeps running; the destructor ends it
}

TEST_F(CliServerTest, TheDesktopProgramHoldsTheLockDuringItsCycle) {
    Option("CheckmailOnStart", 1);
    Place({"Wait for me"});
    // The desktop program holds the lock while its check waits for a POP3
    // server that says nothing (a preview would not open for a window that
    // is not in front, so the wait is the server's).
    CScriptedPeer silent;
    silent.Silence(60000);
    silent.Start();
    ASSERT_NE(silent.Port(), 0);
    ProfileWriteString(folder_.Ini(), kSetupSection, "POP Server", "127.0.0.1");
    ProfileWriteInt(folder_.Ini(), kSetupSection, "POP Port", silent.Port());
    ProfileWriteInt(folder_.Ini(), kSetupSection, "Time Out", 120);
    CBackgroundProgram desktop;
    ASSERT_TRUE(desktop.Start(LORROW_PROGRAM, {}, Folder(), {"QT_QPA_PLATFORM=offscreen"}));
    // Its start-up holds the lock for a moment too; the journal tells the cycle.
    ASSERT_TRUE(WaitFor([&] {
        return LockHeld(Folder()) && std::filesystem::exists(folder_.Path() / "LRWCycle.jnl");
    })) << desktop.Output()
        << Log();
    CRunResult refused = RunCli({"check"}, Folder());
    EXPECT_TRUE(std::filesystem::exists(folder_.Path() / "LRWCycle.jnl"))
        << "lorrow-cli's start-up did not take the live cycle for a crashed one";
    EXPECT_EQ(Log().find("that was interrupted"), std::string::npos) << Log();
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("in use by Lorrow (pid " + std::to_string(desktop.Pid()) + ")"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(stack_.Messages(kListAddress).size(), 1u);
}

// The packaged lorrow-cli, installed on this machine: scripts/package --test
// names it in LORROW_INSTALLED_CLI.
class CliInstalledTest : public CliServerTest {
protected:
    void SetUp() override {
        const char* installed = std::getenv("LORROW_INSTALLED_CLI");
        if (installed == nullptr || *installed == '\0') {
            GTEST_SKIP()
                << "LORROW_INSTALLED_CLI names no installed lorrow-cli (scripts/package --test does)";
        }
        installed_ = installed;
        CliServerTest::SetUp();
    }
    std::string installed_;
};

TEST_F(CliInstalledTest, InstalledProgramChecksAFreshFolder) {
    CRunResult version = RunProgram(installed_, {"--version"}, Folder());
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "lorrow-cli " LORROW_VERSION "\n") << "the package is of this version";

    // A folder made for the list, worked on from elsewhere with -C.
    const std::string fresh = Folder() + "/fresh-list";
    ASSERT_TRUE(std::filesystem::create_directory(fresh));
    ASSERT_TRUE(WriteListFolder(fresh, false));
    ASSERT_EQ(PlaceWaitingMessages(stack_), "");
    CRunResult result = RunProgram(installed_, {"-C", fresh, "check"}, Folder());
    ASSERT_EQ(result.code, 0) << result.err << ReadFile(fresh + "/QKLog.txt");
    EXPECT_EQ(result.out,
              "Members: 1 on the list, 0 on the digest.\n"
              "Messages: 1 posts, 2 commands, 1 in the digest, 0 private.\n");
    EXPECT_EQ(stack_.WaitForMessages(kMember, 3, 30000).size(), 3u);
    EXPECT_TRUE(stack_.Messages(kListAddress).empty());
    EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "QKLog.txt"))
        << "nothing written outside the list folder";
}

}  // namespace
}  // namespace lorrow::test
