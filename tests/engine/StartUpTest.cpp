/*
 * Drives CLorrowDlg through start-up and its follow-ups (mail checks, timer changes, counter
 * writes) inside a temporary folder, with a fixed clock and a fake operator interface that records
 * what it is told. A test first puts Lorrow.ini and the data files in place, then builds the
 * dialog and calls StartUp, which loads them. Results are read back from three sides: the files on
 * disk, the dialog's Context and Lists, and the recorded events. Events are plain strings with a
 * kind in front, such as "box|" or "timer-start|", so their order and number can be compared too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/FolderLock.h"
#include "engine/LorrowDlg.h"
#include "engine/StartUpFiles.h"
#include "engine/StartUpReads.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Profile.h"
#include "store/MemberList.h"
#include "store/MemberLists.h"
#include "store/MessageStore.h"
#include "tests/support/FakeOperatorUi.h"
#include "tests/support/FixedTime.h"
#include "tests/support/TempFolder.h"

namespace lorrow {
namespace {

using test::CFakeOperatorUi;
using test::CTempWorkingFolder;
using test::ReadFile;
using test::WriteFile;

// Compared as a whole string, so it has to match the text in the box character for character.
constexpr const char* kTimerRefused =
    "Timer setting will not take effect until QKMail is restarted. Known bug.";

class StartUpTest : public ::testing::Test {
protected:
    // The write failure is set outside the fixture's own objects, so it is switched off here even
    // when a test ends early on a failed assertion.
    void TearDown() override { testing::FailWritesAfter(-1, 0); }

    void SetOption(const char* key, int value) {
        ProfileWriteInt(folder_.Ini(), kOptionsSection, key, value);
    }
    // Gives the position of the first event equal to the whole string, or -1 if there is none.
    // Callers must rule out -1 before comparing positions.
    int IndexOf(const std::string& event) const {
        auto found = std::find(ui_.events.begin(), ui_.events.end(), event);
        return found == ui_.events.end() ? -1 : static_cast<int>(found - ui_.events.begin());
    }

    // The next check texts expected below are worked out from this start time, 13:50:07 UTC.
    test::CUtcClockScope time_{test::UtcTime(2026, 1, 2, 13, 50, 7)};
    // Refers into time_, so it must stay declared after it: members are initialised in declaration
    // order.
    CFixedClock& clock_ = time_.Clock();
    CTempWorkingFolder folder_;
    CFakeOperatorUi ui_;
    CNoDialup dialup_;
};

TEST_F(StartUpTest, FirstStartInAnEmptyFolderCreatesItsFilesAndNoTimer) {
    CLorrowDlg dlg(folder_.Ini(), ui_, dialup_);
    dlg.StartUp();

    // The names are relative, so they are looked for in the temporary working folder.
    for (const char* name :
         {"QKLog.txt", "Unsubscribe.txt", "LRWConfirm.txt", "LRWNoRequest.txt", "LRWHelp.txt",
          "LRWRefuse.txt", "LRWListWelcome.txt", "LRWDigestWelcome.txt", "QKMList.dat", "QKDList.dat"}) {
        EXPECT_TRUE(std::filesystem::exists(name)) << name;
    }
    EXPECT_EQ(ReadFile("Unsubscribe.txt"), "Unsubscribe successful!\r\n");
    EXPECT_NE(ReadFile("LRWConfirm.txt").find("To confirm it, reply to this message"), std::string::npos);
    EXPECT_EQ(dlg.Context().window.listMemberCount, 0);
    EXPECT_EQ(dlg.Context().window.digestMemberCount, 0);
    // Interval 0: no timer, no next check text, no check at start.
    EXPECT_TRUE(ui_.EventsStartingWith("timer-start").empty());
    EXPECT_EQ(dlg.Context().window.nextCheckText, "");
    EXPECT_TRUE(ui_.EventsStartingWith("box|").empty());
    EXPECT_TRUE(ui_.TimedTexts().empty());
}

TEST_F(StartUpTest, ExistingReplyFilesAreNeverRewritten) {
    // Found whatever the letter case of its name.
    WriteFile("UnSubscribe.txt", "You are off the list.\r\n");
    WriteFile("lrwconfirm.TXT", "Reply to confirm.\r\n");
    CLorrowDlg dlg(folder_.Ini(), ui_, dialup_);
    dlg.StartUp();
    EXPECT_EQ(ReadFile("UnSubscribe.txt"), "You are off the list.\r\n");
    EXPECT_EQ(ReadFile("lrwconfirm.TXT"), "Reply to confirm.\r\n");
    // No second file may appear under the usual spelling. This and the next line need a file
    // system that tells letter case apart; elsewhere the files written above would be found under
    // these names.
    EXPECT_FALSE(std::filesystem::exists("LRWConfirm.txt"));
    EXPECT_FALSE(std::filesystem::exists("Unsubscribe.txt"));
}

TEST_F(StartUpTest, AFullDiskIsShownAndStartUpGoesOn) {
    // Written before the failure is switched on, since storing the option is itself a write to the
    // folder.
    SetOption("Check Interval", 3);
    // With a count of 0 the very first write already fails with ENOSPC.
    testing::FailWritesAfter(0, ENOSPC);
    CLorrowDlg dlg(folder_.Ini(), ui_, dialup_);
    dlg.StartUp();
    testing::FailWritesAfter(-1, 0);

    EXPECT_FALSE(std::filesystem::exists("Unsubscribe.txt"));
    auto boxes = ui_.EventsStartingWith("box|Unable to create Unsubscribe file: ");
    // The whole list is compared, so the box must appear exactly once, with the DiskFull code at
    // its end.
    EXPECT_EQ(boxes, std::vector<std::string>{"box|Unable to create Unsubscribe file: " +
                                              std::to_string(static_cast<int>(FileError::DiskFull))});
    // Start-up went on to the timer after the failed files: 3 minutes * 60,000 = 180,000 ms.
    EXPECT_EQ(ui_.timerMilliseconds, 180000);
}

// A Lorrow.ini the program cannot make sense of is told at start-up and at
// each check, which does not start, and nothing writes over it; the shapes
// a real file has are read as before.
TEST_F(StartUpTest, ADamagedLorrowIniIsToldNoCheckRunsAndTheFileIsKept) {
    // Puts a zero byte after each ASCII character, which gives UTF-16 little-endian; the case
    // below adds the byte order mark FF FE.
    std::string utf16;
    for (char c : std::string("[Setup]\r\nPOP Server=pop.example.org\r\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    struct Case {
        const char* name;
        // Held as std::string because some cases contain zero bytes. The garbage case passes its
        // length, 3 + 7 + 1 + 2 = 13, as its leading zero byte would otherwise end the text at
        // once.
        std::string bytes;
        bool damaged;
        const char* popServer;  // as loaded, when not damaged
    } const cases[] = {
        {"binary garbage", std::string("\x00\x01\x02garbage\xff\r\n", 13), true, ""},
        {"another encoding", "\xff\xfe" + utf16, true, ""},
        {"keys outside any section", "POP Server=pop.example.org\r\nLogging=1\r\n", true, ""},
        {"a section without keys", "[Setup]\r\n; nothing here\r\n", true, ""},
        {"blank", "\r\n  \r\n", false, ""},
        {"only [Options], as lorrow-cli settings set leaves a new folder",
         "[Options]\r\nCheck Interval=0\r\n", false, ""},
        {"a byte order mark", "\xEF\xBB\xBF[Setup]\r\nPOP Server=pop.example.org\r\n", false,
         "pop.example.org"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one ui_, so the boxes of the case before must go first.
        ui_.events.clear();
        WriteFile(folder_.Ini(), c.bytes);
        CLorrowDlg dlg(folder_.Ini(), ui_, dialup_);
        dlg.StartUp();
        // False is expected for the undamaged files as well, so the boxes below, not this result,
        // tell the two kinds apart.
        EXPECT_FALSE(dlg.CheckMail());
        std::vector<std::string> told = ui_.EventsStartingWith("box|The settings file " + folder_.Ini());
        if (!c.damaged) {
            EXPECT_EQ(told, std::vector<std::string>{});
            EXPECT_EQ(dlg.Context().settings.popServer, c.popServer);
            continue;
        }
        const std::string problem = "box|The settings file " + folder_.Ini() +
                                    " is damaged: it holds no readable setting (no [Setup], [Options] or "
                                    "[Current] section with a \"key=value\" line).";
        // Two boxes in this order: one from StartUp, then one from CheckMail refusing to run.
        EXPECT_EQ(told,
                  (std::vector<std::string>{problem + kSettingsLeftAlone, problem + kSettingsCheckRefused}));
        EXPECT_EQ(ReadFile(folder_.Ini()), c.bytes);
        // A single key cannot be stored into a damaged file either, and the attempt leaves its
        // bytes as they were.
        EXPECT_FALSE(ProfileWriteString(folder_.Ini(), kOptionsSection, "Digest Number", "3"));
        EXPECT_EQ(ReadFile(folder_.Ini()), c.bytes);
        // substr(4) drops the "box|" prefix, leaving the message text that the log must hold too.
        EXPECT_NE(ReadFile("QKLog.txt").find(problem.substr(4)), std::string::npos);
    }
}

TEST_F(StartUpTest, MemberCountersCountEveryStatusThatGrantsAnyRight) {
    {
        CLorrowDlg first(folder_.Ini(), ui_, dialup_);
        first.StartUp();
        for (const char* status :
             {kStatusActive, kStatusReceiveOnly, kStatusPostOnly, kStatusInactive, kStatusBanned}) {
            AddMember(first.Lists().list, std::string(status) + "@example.org", status);
        }
        AddMember(first.Lists().digest, "d@example.org", kStatusPostOnly);
        // Saved before Close, because Close empties the lists in memory, as the end of this test
        // checks.
        ASSERT_TRUE(first.Lists().SaveLists());
        first.Close();
    }
    CLorrowDlg dlg(folder_.Ini(), ui_, dialup_);
    dlg.StartUp();
    EXPECT_EQ(dlg.Lists().list.members.size(), 5u);
    // All five records are loaded, but only three of the five statuses count.
    EXPECT_EQ(dlg.Context().window.listMemberCount, 3);
    EXPECT_EQ(dlg.Context().window.digestMemberCount, 1);
    dlg.Close();
    EXPECT_TRUE(dlg.Lists().list.members.empty());
    EXPECT_TRUE(dlg.Lists().digest.members.empty());
}

// The counts and lists read ahead while the window is made are taken only
// from files that are still as they were read; a file changed in between
// is read again, and one that does not load is told as without the reads.
TEST_F(StartUpTest, WhatWasReadAheadIsTakenOnlyFromUnchangedFiles) {
    // Saves through its own CMemberLists, as another program would, and with its own interface so
    // that its events stay out of the checked ones. It replaces the members with the given number
    // plus one digest member.
    auto saveLists = [](int listMembers) {
        CFakeOperatorUi quiet;
        CMemberLists lists(quiet);
        lists.OpenLists();
        lists.list.members.clear();
        lists.digest.members.clear();
        for (int i = 0; i < listMembers; ++i) {
            AddMember(lists.list, "m" + std::to_string(i) + "@example.org", kStatusActive);
        }
        AddMember(lists.digest, "d@example.org", kStatusActive);
        ASSERT_TRUE(lists.SaveLists());
    };
    // Builds a message file with one separator per record, so the expected master count equals
    // `count`.
    auto messages = [](int count) {
        std::string bytes;
        for (int i = 0; i < count; ++i) {
            bytes += std::string(kRecordSeparator) + "Subject: " + std::to_string(i) + "\r\n\r\ntext\r\n";
        }
        return bytes;
    };
    struct Case {
        const char* name;
        std::function<void()> change;  // after the reads, before the start-up
        int masterCount;
        size_t listMembers;
        bool damagedBox;
    } const cases[] = {
        {"nothing changed", [] {}, 2, 3, false},
        {"a post appended", [&] { WriteFile("LRWMsg.dat", messages(3)); }, 3, 3, false},
        {"the list saved by another program", [&] { saveLists(5); }, 2, 5, false},
        {"the list damaged", [] { WriteFile("QKMList.dat", "not a list"); }, 2, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that one case's changed files do not reach the next.
        CTempWorkingFolder folder;
        saveLists(3);
        WriteFile("LRWMsg.dat", messages(2));
        CStartUpReads reads;
        reads.Begin();
        // The reads must be finished before the change is made; otherwise they might pick up the
        // new content and the case would prove nothing.
        reads.Wait();
        c.change();

        CFakeOperatorUi ui;
        CLorrowDlg dlg(folder.Ini(), ui, dialup_);
        dlg.StartUp(&reads);
        EXPECT_EQ(dlg.Context().settings.masterCount, c.masterCount);
        // The count is also stored in Lorrow.ini; the default of -1 would show a key that was not
        // written.
        EXPECT_EQ(ProfileReadInt(folder.Ini(), kCurrentSection, "Master", -1), c.masterCount);
        EXPECT_EQ(dlg.Lists().list.members.size(), c.listMembers);
        EXPECT_EQ(dlg.Context().window.listMemberCount, static_cast<int>(c.listMembers));
        // The digest keeps its one member in each case, also when the list file beside it is
        // damaged.
        EXPECT_EQ(dlg.Lists().digest.members.size(), 1u);
        EXPECT_EQ(ui.EventsStartingWith("box|List file QKMList.dat could not be loaded").size(),
                  c.damagedBox ? 1u : 0u);
    }
}

TEST_F(StartUpTest, IntervalStartsRestartsAndStopsTheTimer) {
    SetOption("Check Interval", 10);
    CLorrowDlg dlg(folder_.Ini(), ui_, dialup_);
    dlg.StartUp();
    EXPECT_EQ(ui_.timerMilliseconds, 600000);
    // 13:50:07 plus 10 minutes is 14:00:07, shown on a 12-hour clock with two spaces before PM.
    EXPECT_EQ(dlg.Context().window.nextCheckText, "02:00:07  PM");

    clock_.Set(clock_.Now() + 60);
    EXPECT_TRUE(dlg.SetCheckInterval(5));
    EXPECT_EQ(ui_.EventsStartingWith("timer-start|").back(), "timer-start|300000");
    EXPECT_EQ(ui_.timerMilliseconds, 300000);
    // Counted from the moment of the change: 13:51:07 plus 5 minutes is 13:56:07.
    EXPECT_EQ(dlg.Context().window.nextCheckText, "01:56:07  PM");

    EXPECT_TRUE(dlg.SetCheckInterval(0));
    EXPECT_EQ(ui_.timerMilliseconds, 0);
    EXPECT_EQ(dlg.Context().window.nextCheckText, "");
    EXPECT_EQ(ui_.events.back(), "refresh");
}

TEST_F(StartUpTest, ARefusedTimerIsShownAndLeavesNoNextCheckText) {
    SetOption("Check Interval", 10);
    ui_.timerFails = true;
    CLorrowDlg dlg(folder_.Ini(), ui_, dialup_);
    dlg.StartUp();
    EXPECT_EQ(ui_.EventsStartingWith("box|"), std::vector<std::string>{std::string("box|") + kTimerRefused});
    EXPECT_EQ(dlg.Context().window.nextCheckText, "");

    // A period the timer's millisecond count cannot carry is refused alike.
    ui_.timerFails = false;
    // 40,000 minutes are 2,400,000,000 ms, above the signed 32-bit limit of 2,147,483,647.
    // timerFails is off again, so that switch is not what causes the refusal.
    EXPECT_FALSE(dlg.SetCheckInterval(40000));
    EXPECT_EQ(ui_.events.back(), std::string("box|") + kTimerRefused);
}

TEST_F(StartUpTest, CheckmailOnStartRunsTheCheckBeforeTheTimerExists) {
    SetOption("CheckmailOnStart", 1);
    SetOption("Check Interval", 1);
    CLorrowDlg dlg(folder_.Ini(), ui_, dialup_);
    dlg.StartUp();
    // No server is set, so the cycle stops at its first settings check.
    int check = IndexOf(
        "box|POP server address not set! \n\rPlease enter your POP3 server address in the Setup window.");
    int timer = IndexOf("timer-start|60000");
    // A missing check would give -1, which is less than any position, and the order test below
    // would pass wrongly.
    ASSERT_NE(check, -1);
    ASSERT_NE(timer, -1);
    EXPECT_LT(check, timer);
    // A cycle that stops early must still clear its running mark.
    EXPECT_FALSE(dlg.CheckMailRunning());
}

TEST_F(StartUpTest, TimerTickShowsTheNextCheckFromTheReloadedInterval) {
    SetOption("Check Interval", 10);
    CLorrowDlg dlg(folder_.Ini(), ui_, dialup_);
    dlg.StartUp();
    // Changed behind the engine's back; the cycle of the tick reloads it.
    SetOption("Check Interval", 7);
    // The clock moves on to 14:00:07. With the reloaded 7 minutes the text is 02:07:07; the old
    // interval of 10 would give 02:10:07.
    clock_.Set(clock_.Now() + 600);
    dlg.OnCheckTimer();
    EXPECT_EQ(dlg.Context().window.nextCheckText, "02:07:07  PM");
    // The tick does not touch the timer itself.
    EXPECT_EQ(ui_.timerMilliseconds, 600000);
}

TEST_F(StartUpTest, StoreCounterWritesTheCounterAsHeld) {
    CLorrowDlg dlg(folder_.Ini(), ui_, dialup_);
    dlg.StartUp();
    // Changed in memory only; StoreCounter is what brings the value into the file.
    dlg.Context().settings.digestCount = 42;
    dlg.StoreCounter(MessageKind::Digest);
    EXPECT_EQ(ProfileReadInt(folder_.Ini(), kCurrentSection, "Digest", -1), 42);

    // Lorrow.ini is written whole: while another program holds the folder
    // (a check of lorrow-cli that will commit its own Lorrow.ini), a typed
    // count is refused, never written over that program's file.
    CFolderLock other(std::filesystem::path(folder_.Ini()).parent_path().string());
    std::string refusal;
    ASSERT_TRUE(other.Take(refusal)) << refusal;
    dlg.Context().settings.digestCount = 43;
    dlg.StoreCounter(MessageKind::Digest);
    other.Release();
    // Still the 42 stored earlier: the refused 43 did not reach the file.
    EXPECT_EQ(ProfileReadInt(folder_.Ini(), kCurrentSection, "Digest", -1), 42);
    std::vector<std::string> shown = ui_.TimedTexts();
    // Stops the test here if nothing was shown, since back() on an empty vector is undefined.
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.back().find("The count was not stored."), std::string::npos) << shown.back();
}

}  // namespace
}  // namespace lorrow
