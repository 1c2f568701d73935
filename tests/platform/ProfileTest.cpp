/*
 * Checks reading and writing of an INI file by section and key, looking at both the values
 * returned and the exact bytes on disk. Each test starts in a fresh temporary folder and either
 * writes the file by hand or lets the first profile write create it. A write must change one line
 * and leave the rest alone, keep the file private to its owner, and leave the old contents whole
 * when it fails.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/Files.h"
#include "platform/Profile.h"
#include "tests/support/TempFolder.h"

namespace lorrow {
namespace {

using test::CTempWorkingFolder;
using test::ReadFile;
using test::WriteFile;

TEST(ProfileTest, MissingFileSectionOrKeyYieldsTheDefault) {
    CTempWorkingFolder folder;
    EXPECT_EQ(ProfileReadString(folder.Ini(), "Setup", "POP Server", "dflt"), "dflt");
    EXPECT_EQ(ProfileReadInt(folder.Ini(), "Setup", "Time Out", 30), 30);
    WriteFile("Lorrow.ini", "[Setup]\r\nUser ID=list\r\n");
    // The key exists, but under [Setup], so a lookup in another section must not find it.
    EXPECT_EQ(ProfileReadString(folder.Ini(), "Options", "User ID", "x"), "x");
    EXPECT_EQ(ProfileReadString(folder.Ini(), "Setup", "Password", ""), "");
}

TEST(ProfileTest, SectionAndKeyNamesMatchWithoutRegardToCase) {
    CTempWorkingFolder folder;
    ASSERT_TRUE(ProfileWriteString(folder.Ini(), "Options", "Ras Network", "Office"));
    EXPECT_EQ(ProfileReadString(folder.Ini(), "OPTIONS", "RAS Network"), "Office");
    ASSERT_TRUE(ProfileWriteString(folder.Ini(), "options", "RAS NETWORK", "Home"));
    EXPECT_EQ(ProfileReadString(folder.Ini(), "Options", "ras network"), "Home");
    // One key, written twice: the file holds it once, with the spelling it had.
    EXPECT_EQ(ReadFile("Lorrow.ini"), "[Options]\r\nRas Network=Home\r\n");
}

TEST(ProfileTest, WriteKeepsEveryOtherLineAsItWas) {
    CTempWorkingFolder folder;
    const std::string before =
        "; operator's note\n[Setup]\nPOP Server = pop.example.org  \n\n[Options]\nLogging=1\n"
        "Odd line without equals\n[Current]\nMaster=4\n";
    WriteFile("Lorrow.ini", before);
    ASSERT_TRUE(ProfileWriteInt(folder.Ini(), "Options", "Logging", 0));
    ASSERT_TRUE(ProfileWriteInt(folder.Ini(), "Options", "Run Mode", 2));
    ASSERT_TRUE(ProfileWriteInt(folder.Ini(), "Current", "Digest", -3));
    // The changed Logging line stays in place and keeps its bare LF. Run Mode is new and goes
    // after the last line of [Options], before [Current], and Digest goes to the end of the file.
    // Added lines end in CR LF even though the others do not.
    EXPECT_EQ(ReadFile("Lorrow.ini"),
              "; operator's note\n[Setup]\nPOP Server = pop.example.org  \n\n[Options]\nLogging=0\n"
              "Odd line without equals\nRun Mode=2\r\n[Current]\nMaster=4\nDigest=-3\r\n");
    // The spaces around the value are dropped on reading, although the line in the file still has
    // them.
    EXPECT_EQ(ProfileReadString(folder.Ini(), "Setup", "POP Server"), "pop.example.org");
    EXPECT_EQ(ProfileReadInt(folder.Ini(), "Current", "Digest", 0), -3);
}

TEST(ProfileTest, NumbersReadAsSignedDecimals) {
    CTempWorkingFolder folder;
    // Reading stops at the first character that is not a digit, so "12abc" gives 12 and "abc"
    // gives 0. A number too large is held at 2147483647. An empty value counts as present and
    // gives 0; only the missing key gives the default 5.
    WriteFile("Lorrow.ini", "[S]\na=42\nb=-7\nc=12abc\nd=abc\ne=99999999999\nf=\n");
    struct Case {
        const char* key;
        int expected;
    } cases[] = {{"a", 42}, {"b", -7}, {"c", 12}, {"d", 0}, {"e", 2147483647}, {"f", 0}, {"missing", 5}};
    for (const Case& c : cases) {
        EXPECT_EQ(ProfileReadInt(folder.Ini(), "S", c.key, 5), c.expected) << c.key;
    }
}

TEST(ProfileTest, ValuesAreCutTo4095Characters) {
    CTempWorkingFolder folder;
    ASSERT_TRUE(ProfileWriteString(folder.Ini(), "S", "long", std::string(5000, 'x')));
    // Only the round trip is checked: 5000 characters go in and 4095 come back, whichever side
    // makes the cut.
    EXPECT_EQ(ProfileReadString(folder.Ini(), "S", "long").size(), 4095u);
}

TEST(ProfileTest, EveryWriteLeavesTheFileReadableByItsOwnerOnly) {
    CTempWorkingFolder folder;
    ASSERT_TRUE(ProfileWriteString(folder.Ini(), "Setup", "Password", "stored"));
    struct stat st;
    ASSERT_EQ(::stat(folder.Ini().c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // An older file readable by all becomes owner-only at the next write.
    ASSERT_EQ(::chmod(folder.Ini().c_str(), 0644), 0);
    ASSERT_TRUE(ProfileWriteInt(folder.Ini(), "Current", "Master", 3));
    ASSERT_EQ(::stat(folder.Ini().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(ProfileTest, LineBreaksCannotBeWritten) {
    CTempWorkingFolder folder;
    // A break inside a value would split it into two lines of the file, and an "=" inside a key
    // would move the point where key and value part. Both are refused before a file is created.
    EXPECT_FALSE(ProfileWriteString(folder.Ini(), "S", "k", "two\r\nlines"));
    EXPECT_FALSE(ProfileWriteString(folder.Ini(), "S", "k=v", "x"));
    EXPECT_FALSE(FileExists(folder.Ini()));
}

TEST(ProfileTest, FailedReplacementLeavesTheFileIntact) {
    CTempWorkingFolder folder;
    ASSERT_TRUE(ProfileWriteString(folder.Ini(), "S", "k", "old"));
    const std::string before = ReadFile("Lorrow.ini");
    // The write fails after five bytes, so a version that wrote straight into the file would leave
    // it damaged. The fault is switched off before the file is read back.
    testing::FailWritesAfter(5, ENOSPC);
    EXPECT_FALSE(ProfileWriteString(folder.Ini(), "S", "k", "a much longer new value"));
    testing::FailWritesAfter(-1, 0);
    EXPECT_EQ(ReadFile("Lorrow.ini"), before);
}

}  // namespace
}  // namespace lorrow
