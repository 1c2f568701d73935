/*
 * Checks the two file helpers behind the digest: one collects subject lines from a file into a
 * text, the other joins a second file to the front or the end of a target. Real files are written
 * to a temporary folder and the results compared byte for byte, line ends included. Problems are
 * expected as boxes recorded by the fake operator interface, together with a count of 0 or a false
 * result.
 */
#include "digest/DigestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/FakeOperatorUi.h"
#include "tests/support/TempFolder.h"

namespace lorrow {
namespace {

using test::CFakeOperatorUi;
using test::CTempWorkingFolder;
using test::ReadFile;
using test::WriteFile;

// A record as the intake files it.
std::string Record(const std::string& subject, const std::string& body = "text\r\n") {
    return "\r\n<LRW>\r\nDate:  d\r\nTo:  t\r\nFrom: a@b\r\nSubject: " + subject + "\r\n\r\n" + body;
}

class DigestFilesTest : public ::testing::Test {
protected:
    CTempWorkingFolder folder_;
    CFakeOperatorUi ui_;
};

TEST_F(DigestFilesTest, DigestModeListsOneSubjectPerRecord) {
    // For a case with subjects, the lines field holds what is appended to the text; for a count of
    // 0 it holds the whole text, which must stay "seed".
    struct Case {
        const char* name;
        std::string file;
        int count;
        std::string lines;
    };
    // A subject line becomes eight blanks plus everything after the colon, so "Subject:x" gives
    // eight blanks and "x", while "Subject: Hello" gives nine. Two more line feeds close the list.
    const Case cases[] = {
        {"filed posts", Record("Hello") + Record("Re: Hello"), 2,
         "         Hello\r\n         Re: Hello\r\n\n\n"},
        {"a body subject line is not a second subject", Record("One", "Subject: quoted\r\n") + Record("Two"),
         2, "         One\r\n         Two\r\n\n\n"},
        {"a record without a subject lends the search to the next",
         "\r\n<LRW>\r\nFrom: a\r\n\r\nx\r\n" + Record("Late"), 1, "         Late\r\n\n\n"},
        {"a subject right behind the separator", "\r\n<LRW>Subject:x\n<LRW>Subject:y\n", 2,
         "        x\n        y\n\n\n"},
        {"a last subject without line feed", "Subject: end", 1, "        \n\n\n"},
        {"the tag is case-sensitive", "\r\n<LRW>\r\nSUBJECT: no\r\n", 0, "seed"},
    };
    for (const Case& c : cases) {
        WriteFile("LRWDgst.tmp", c.file);
        std::string text = "seed";
        EXPECT_EQ(ReadSubjects(ui_, "LRWDgst.tmp", text, SubjectMode::Digest), c.count) << c.name;
        EXPECT_EQ(text, c.count == 0 ? c.lines : "seed" + c.lines) << c.name;
    }
    EXPECT_FALSE(ui_.EventsStartingWith("status|Getting Digest Subjects..").empty());
}

TEST_F(DigestFilesTest, SingleMessageModeStopsAfterTheFirstSubject) {
    WriteFile("LRWTemp1.txt", "*****\nDate:  d\r\nSubject:  First\r\n\r\nSubject: second\r\n");
    std::string text;
    // The name differs in case from the file written above and must still find it. The ten blanks
    // expected next are the eight of the indent and the two after the colon.
    EXPECT_EQ(ReadSubjects(ui_, "lrwtemp1.TXT", text, SubjectMode::SingleMessage), 1);
    EXPECT_EQ(text, "          First\r\n\n\n");
    EXPECT_TRUE(ui_.EventsStartingWith("progress-open").empty());
}

TEST_F(DigestFilesTest, UnreadableOrEmptyFilesGiveNoSubjects) {
    std::string text;
    EXPECT_EQ(ReadSubjects(ui_, "missing.tmp", text, SubjectMode::Digest), 0);
    EXPECT_EQ(ui_.events, std::vector<std::string>{"box|Unable to open message file: missing.tmp"});
    // An empty file can be opened, so it yields 0 subjects and leaves the text as it was.
    WriteFile("empty.tmp", "");
    EXPECT_EQ(ReadSubjects(ui_, "empty.tmp", text, SubjectMode::Digest), 0);
    EXPECT_EQ(text, "");
}

// The header ends with a line feed and the footer has none; the result shows that nothing is
// inserted at either joint.
TEST_F(DigestFilesTest, CombinePutsTheOtherFileBeforeOrAfterByteForByte) {
    WriteFile("LRWDgst.tmp", "\r\n<LRW>\r\nbody");
    WriteFile("Header.txt", "HEAD\n");
    WriteFile("Footer.txt", "FOOT");
    ASSERT_TRUE(CombineFiles(ui_, "LRWDgst.tmp", "header.TXT", CombinePosition::Before));
    ASSERT_TRUE(CombineFiles(ui_, "LRWDgst.tmp", "Footer.txt", CombinePosition::After));
    EXPECT_EQ(ReadFile("LRWDgst.tmp"), "HEAD\n\r\n<LRW>\r\nbodyFOOT");
    // The intermediate file is still there after the join.
    EXPECT_TRUE(std::filesystem::exists("temp.txt"));
    EXPECT_TRUE(ui_.events.empty());
}

TEST_F(DigestFilesTest, CombineWithAMissingFileLeavesTheTargetAlone) {
    WriteFile("LRWDgst.tmp", "body");
    EXPECT_FALSE(CombineFiles(ui_, "LRWDgst.tmp", "NoHeader.txt", CombinePosition::Before));
    // Here the target is the missing one, and the box names it instead of the file to be added.
    EXPECT_FALSE(CombineFiles(ui_, "NoTarget.tmp", "LRWDgst.tmp", CombinePosition::After));
    // A footer that opens but cannot be read is named as well.
    std::filesystem::create_directory("FooterDir");
    EXPECT_FALSE(CombineFiles(ui_, "LRWDgst.tmp", "FooterDir", CombinePosition::After));
    // After three failures the target must be whole, so a failed join may not leave it half
    // written.
    EXPECT_EQ(ReadFile("LRWDgst.tmp"), "body");
    EXPECT_EQ(ui_.events, (std::vector<std::string>{"box|File could not be opened \nNoHeader.txt",
                                                    "box|File could not be opened \nNoTarget.tmp",
                                                    "box|File could not be opened \nFooterDir"}));
}

}  // namespace
}  // namespace lorrow
