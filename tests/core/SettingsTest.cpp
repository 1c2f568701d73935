/*
 * Checks that settings get their defaults, ranges and decoded passwords when loaded from the
 * configuration file. Most tests write keys through the profile functions, call LoadSettings and
 * compare the fields. Passwords pass through EncodePassword before they are written, because
 * loading decodes them. The last test goes through the engine context, which keeps the path it was
 * given, so a change of the working folder between creation and loading must not matter.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/EngineContext.h"
#include "platform/Profile.h"
#include "tests/support/FakeOperatorUi.h"
#include "tests/support/TempFolder.h"

namespace lorrow {
namespace {

using test::CTempWorkingFolder;

TEST(SettingsTest, NoConfigurationFileGivesTheEngineDefaults) {
    CTempWorkingFolder folder;
    CSettings s;
    // Values that differ from the defaults, to show that loading overwrites what the object held
    // even when the file has no such key.
    s.logging = 0;
    s.popServer = "stale";
    LoadSettings(folder.Ini(), s);
    EXPECT_EQ(s.popServer, "");
    EXPECT_EQ(s.listWelcome, "LRWListWelcome.txt");
    EXPECT_EQ(s.digestWelcome, "LRWDigestWelcome.txt");
    EXPECT_EQ(s.listName, "Lorrow");
    EXPECT_EQ(s.digestName, "QKDigest");
    EXPECT_EQ(s.digestNumber, 1);
    EXPECT_EQ(s.timeOut, 30);
    EXPECT_EQ(s.logging, 1);
    EXPECT_EQ(s.postMemberMessageOnly, 0);
    EXPECT_EQ(s.listHeaders, 0);
    EXPECT_EQ(s.maxMessageSize, 0);
    EXPECT_EQ(s.checkInterval, 0);
    EXPECT_EQ(s.masterCount, 0);
    EXPECT_EQ(s.confirmRequests, 1);
    EXPECT_EQ(s.maxRequestsPerCycle, 20);
}

TEST(SettingsTest, LoadReadsEveryKeyAndTheCounters) {
    CTempWorkingFolder folder;
    const std::string ini = folder.Ini();
    ProfileWriteString(ini, "Setup", "POP Server", "pop.example.org");
    // Without the encoding, loading would decode plain text and give a wrong password.
    ProfileWriteString(ini, "Setup", "Password", EncodePassword("s3cret"));
    ProfileWriteString(ini, "Options", "Ras Network", "Office");  // written under the page's spelling
    ProfileWriteString(ini, "Options", "RAS Password", EncodePassword("dial"));
    ProfileWriteInt(ini, "Options", "Insert Blank Line", 1);
    ProfileWriteInt(ini, "Options", "List Headers", 1);
    ProfileWriteInt(ini, "Current", "Digest", 7);
    ProfileWriteInt(ini, "Setup", "Time Out", 45);
    ProfileWriteInt(ini, "Options", "Confirm Requests", 0);
    ProfileWriteInt(ini, "Options", "Max Requests Per Cycle", 5);
    CSettings s;
    LoadSettings(ini, s);
    EXPECT_EQ(s.popServer, "pop.example.org");
    EXPECT_EQ(s.password, "s3cret");
    EXPECT_EQ(s.rasNetwork, "Office");
    EXPECT_EQ(s.rasPassword, "dial");
    EXPECT_EQ(s.insertBlankLine, 1);
    EXPECT_EQ(s.listHeaders, 1);
    EXPECT_EQ(s.digestCount, 7);
    EXPECT_EQ(s.timeOut, 45);
    EXPECT_EQ(s.confirmRequests, 0);
    EXPECT_EQ(s.maxRequestsPerCycle, 5);
}

// Batch Size is kept within 1 to 1000, so 5000 loads as 1000 and 0 as 1. Daily Limit has a floor
// of 0, so -3 loads as 0.
TEST(SettingsTest, SendingLimitsHaveTheirDefaultsAndStayWithinTheirRanges) {
    CTempWorkingFolder folder;
    const std::string ini = folder.Ini();
    CSettings s;
    LoadSettings(ini, s);
    EXPECT_EQ(s.batchSize, 100);
    EXPECT_EQ(s.dailyLimit, 0);
    EXPECT_EQ(s.pipelining, 0);
    ProfileWriteInt(ini, "Options", "Batch Size", 5000);
    ProfileWriteInt(ini, "Options", "Daily Limit", -3);
    ProfileWriteInt(ini, "Options", "Pipelining", 1);
    // Loads into the same object again, so each load must replace the values of the one before.
    LoadSettings(ini, s);
    EXPECT_EQ(s.batchSize, 1000);
    EXPECT_EQ(s.dailyLimit, 0);
    EXPECT_EQ(s.pipelining, 1);
    ProfileWriteInt(ini, "Options", "Batch Size", 0);
    ProfileWriteInt(ini, "Options", "Daily Limit", 500);
    LoadSettings(ini, s);
    EXPECT_EQ(s.batchSize, 1);
    EXPECT_EQ(s.dailyLimit, 500);
}

TEST(SettingsTest, PasswordsAreStoredShiftedByPosition) {
    const std::string stored = EncodePassword("abc");
    ASSERT_EQ(stored.size(), 3u);
    // Each byte shifted by its position minus the fixed offset, which is the
    // same for every byte: the differences to the typed text grow by one.
    int d0 = static_cast<unsigned char>(stored[0]) - 'a';
    EXPECT_EQ(static_cast<unsigned char>(stored[1]) - 'b', d0 + 1);
    EXPECT_EQ(static_cast<unsigned char>(stored[2]) - 'c', d0 + 2);
    EXPECT_NE(stored, "abc");
    EXPECT_EQ(DecodePassword(stored), "abc");
    EXPECT_EQ(EncodePassword(""), "");
}

TEST(SettingsTest, PasswordsRoundTripThroughTheFileAndAreCutAt255) {
    CTempWorkingFolder folder;
    std::string typed;
    for (int i = 0; i < 100; ++i) {
        // Runs through the 95 printable characters from the space on and then repeats the first
        // five, which also tests a password that begins with a space.
        typed += static_cast<char>(' ' + i % 95);
    }
    ProfileWriteString(folder.Ini(), "Setup", "Password", EncodePassword(typed));
    CSettings s;
    LoadSettings(folder.Ini(), s);
    EXPECT_EQ(s.password, typed);
    std::string all;
    // Takes in all 256 byte values, zero included, and then 0 to 43 again. Only the first 255
    // bytes come back, so value 255 is the first one lost.
    for (int i = 0; i < 300; ++i) {
        all += static_cast<char>(i & 0xFF);
    }
    EXPECT_EQ(DecodePassword(EncodePassword(all)), all.substr(0, 255));
}

TEST(SettingsTest, TheConfigurationPathStaysFixedWhenTheWorkingFolderChanges) {
    CTempWorkingFolder folder;
    test::CFakeOperatorUi ui;
    CEngineContext context(folder.Ini(), ui);
    ProfileWriteInt(context.configPath, "Options", "Run Mode", 2);
    // A relative path would from here on lead into the new folder: loading would miss Run Mode,
    // and a file made by mistake would appear there.
    std::filesystem::create_directory("elsewhere");
    ASSERT_EQ(::chdir("elsewhere"), 0);
    context.LoadSettings();
    EXPECT_EQ(context.settings.runMode, 2);
    EXPECT_FALSE(std::filesystem::exists("Lorrow.ini"));
    // Leaves the subfolder before the temporary folder is cleaned up.
    ASSERT_EQ(::chdir(".."), 0);
}

}  // namespace
}  // namespace lorrow
