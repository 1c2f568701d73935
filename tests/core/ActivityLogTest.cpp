/*
 * Pins down how log entries are laid out, when they reach the disk and which file they go to. The
 * fixture fixes the clock so that stamps are known in advance, and works in a temporary folder
 * because the log is opened by a relative name. WriteLog holds entries in memory until a flush or
 * a size limit. ReadFile flushes first, so a test about the holding itself must read the file
 * another way. PrepareLogFile has to come before the first entry, since WriteLog does not create a
 * log that start-up never made.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/ActivityLog.h"
#include "platform/Clock.h"
#include "platform/PendingWrites.h"
#include "tests/support/FakeOperatorUi.h"
#include "tests/support/FixedTime.h"
#include "tests/support/TempFolder.h"

namespace lorrow {
namespace {

using test::CFakeOperatorUi;
using test::CTempWorkingFolder;
using test::ReadFile;

class ActivityLogTest : public ::testing::Test {
protected:
    test::CUtcClockScope time_{test::UtcTime(1997, 3, 5, 14, 3, 9)};
    CTempWorkingFolder folder_;
    CFakeOperatorUi ui_;
};

constexpr const char* kStamp = "05-Mar-97 14:03:09 V20a_01 | ";
// The stamp one second after the fixture's time, for entries written once the clock was moved on.
constexpr const char* kLaterStamp = "05-Mar-97 14:03:10 V20a_01 | ";

TEST_F(ActivityLogTest, NewLogStartsWithAnEmptyLineAndEntriesFollowIt) {
    CActivityLog log(ui_);
    log.PrepareLogFile();
    // ReadFile writes out the held entries first, as a wait does.
    log.WriteLog("Begin Checkmail");
    EXPECT_EQ(ReadFile("QKLog.txt"), std::string("\r\n") + kStamp + "Begin Checkmail\r\n");
    // An empty text still gives a full entry: the stamp and a line end.
    log.WriteLog("");
    EXPECT_EQ(ReadFile("QKLog.txt"), std::string("\r\n") + kStamp + "Begin Checkmail\r\n" + kStamp + "\r\n");
}

TEST_F(ActivityLogTest, EntriesAreHeldUntilTheProgramWaitsOrTheyPassTheLimit) {
    CActivityLog log(ui_);
    log.PrepareLogFile();
    // Reads the file directly, because ReadFile would write out the held entries and hide what is
    // tested here.
    auto onDisk = [] {
        std::ifstream in("QKLog.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    log.WriteLog("one");
    log.WriteLog("two");
    // The opening empty line is on disk already; only the two entries are held.
    EXPECT_EQ(onDisk(), "\r\n");
    FlushPendingWrites();  // what every wait of the program calls first
    EXPECT_EQ(onDisk(), std::string("\r\n") + kStamp + "one\r\n" + kStamp + "two\r\n");
    // Past the limit they go at once, in order and whole.
    std::string text(1000, 'x');
    std::string expected = onDisk();
    while (expected.size() < CActivityLog::kHeldLimit + 2) {
        log.WriteLog(text);
        // A round adds 1031 bytes: 29 of stamp, 1000 of text and the two of CR LF.
        expected += kStamp + text + "\r\n";
    }
    EXPECT_EQ(onDisk(), expected);
}

TEST_F(ActivityLogTest, EntryLayout) {
    // A line feed becomes CR LF, a lone CR stays, and a text that ends in a line feed gets no
    // second line end. "QUIT" with CR LF thus ends in CR CR LF. The limit of 2048 counts the text
    // without its stamp, and a longer text is replaced as a whole, not cut.
    struct Case {
        const char* name;
        std::string text;
        std::string written;
    } cases[] = {
        {"plain", "Reply: +OK", std::string(kStamp) + "Reply: +OK\r\n"},
        {"command ends with CR LF", "Sending: QUIT\r\n", std::string(kStamp) + "Sending: QUIT\r\r\n"},
        {"inner line feeds", "a\nb\rc", std::string(kStamp) + "a\r\nb\rc\r\n"},
        {"exactly 2048", std::string(2048, 'x'), std::string(kStamp) + std::string(2048, 'x') + "\r\n"},
        {"2049 is too long", std::string(2049, 'x'), std::string(kStamp) + "Message too long to log\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CActivityLog::FormatEntry(c.text, "05-Mar-97 14:03:09"), c.written) << c.name;
    }
}

TEST_F(ActivityLogTest, ExistingLogIsKeptAndAppendedTo) {
    // The name differs from QKLog.txt in case only, and the log must find it all the same.
    test::WriteFile("qklog.TXT", "old\r\n");
    CActivityLog log(ui_);
    log.PrepareLogFile();
    log.WriteLog("next");
    EXPECT_EQ(ReadFile("qklog.TXT"), std::string("old\r\n") + kStamp + "next\r\n");
    // Where file names ignore case both names lead to one file, so existence alone would not prove
    // that a second log was made.
    EXPECT_FALSE(std::filesystem::exists("QKLog.txt") &&
                 !std::filesystem::equivalent("QKLog.txt", "qklog.TXT"));
}

// The log stays open between entries; once a second it looks whether its
// name still leads to the open file. A log the operator removed or renamed
// gets nothing more: the next entry goes to the file the name leads to, a
// new QKLog.txt when there is none.
TEST_F(ActivityLogTest, RemovedOrRenamedLogIsLeftAloneAndTheNextEntryGoesToTheName) {
    struct Case {
        const char* name;
        void (*act)();
        std::string current;  // QKLog.txt after the entry
        std::string moved;    // the renamed file after it ("" when none)
    } cases[] = {
        {"removed", [] { std::filesystem::remove("QKLog.txt"); },
         std::string("\r\n") + kLaterStamp + "second\r\n", ""},
        {"renamed", [] { std::filesystem::rename("QKLog.txt", "QKLog.old"); },
         std::string("\r\n") + kLaterStamp + "second\r\n", std::string("\r\n") + kStamp + "first\r\n"},
        {"replaced by the operator's own file",
         [] {
             std::filesystem::rename("QKLog.txt", "QKLog.old");
             test::WriteFile("QKLog.txt", "mine\r\n");
         },
         std::string("mine\r\n") + kLaterStamp + "second\r\n", std::string("\r\n") + kStamp + "first\r\n"},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps a QKLog.old of one case out of the next.
        CTempWorkingFolder folder;
        CActivityLog log(ui_);
        log.PrepareLogFile();
        // Nothing has flushed this entry when the file is renamed, yet it is expected in the
        // renamed file and not under the old name.
        log.WriteLog("first");
        c.act();
        // One second on, the log looks at its name again. Afterwards the clock goes back, so that
        // "first" has the same stamp in the next case.
        time_.Clock().Set(time_.Clock().Now() + 1);
        log.WriteLog("second");
        time_.Clock().Set(time_.Clock().Now() - 1);
        EXPECT_EQ(ReadFile("QKLog.txt"), c.current) << c.name;
        EXPECT_EQ(std::filesystem::exists("QKLog.old") ? ReadFile("QKLog.old") : "", c.moved) << c.name;
    }
    EXPECT_TRUE(ui_.TimedTexts().empty());
}

TEST_F(ActivityLogTest, LogThatStartUpNeverMadeShowsTheOpenFailure) {
    CActivityLog log(ui_);
    log.WriteLog("lost");
    log.WriteLog("lost too");
    // One message for each entry: a failed entry is dropped and the next one tries again.
    EXPECT_EQ(ui_.TimedTexts(),
              (std::vector<std::string>{"Unable to open log file: 2", "Unable to open log file: 2"}));
    EXPECT_FALSE(std::filesystem::exists("QKLog.txt"));
}

}  // namespace
}  // namespace lorrow
