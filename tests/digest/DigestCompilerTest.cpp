/*
 * Runs the digest compiler against a temporary working folder, a fake operator interface that
 * records events, and a scripted SMTP peer that stands in for the mail server. The fixture stores
 * digest number 12 and a count of 2, and files two records for one active and one post-only
 * member. Tests change the profile or the files, call CompileAndSendDigest, and compare the
 * recorded events, the mail received, the stored numbers and the files left in the folder. The
 * later tests plant a sent record first, to show how an interrupted clean-up is finished before
 * anything new goes out.
 */
#include "digest/DigestCompiler.h"
#include "digest/DigestSentRecord.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <filesystem>
#include <fstream>

#include "platform/Files.h"
#include "platform/Profile.h"
#include "platform/Socket.h"
#include "tests/support/FakeOperatorUi.h"
#include "tests/support/MessageIds.h"
#include "tests/support/ScriptedPeer.h"
#include "tests/support/TempFolder.h"

namespace lorrow {
namespace {

using test::CFakeOperatorUi;
using test::CScriptedPeer;
using test::CTempWorkingFolder;
using test::ReadFile;
using test::WriteFile;

// The line break in front of the separator belongs to the record, so records can be joined by
// plain concatenation and "<LRW>" still starts a line.
std::string Record(const std::string& subject) {
    return "\r\n<LRW>\r\nDate:  d\r\nTo:  t\r\nFrom: a@b\r\nSubject: " + subject + "\r\n\r\n\r\ntext\r\n";
}

class DigestCompilerTest : public ::testing::Test {
protected:
    DigestCompilerTest() {
        context_.log.PrepareLogFile();
        Set("Setup", "SMTP Server", "127.0.0.1");
        Set("Setup", "Email Address", "list@example.org");
        Set("Setup", "Time Out", "5");
        Set("Options", "Digest Number", "12");
        Set("Current", "Digest", "2");
        digest_ = Record("Hello") + Record("Re: Hello");
        WriteFile("LRWDgst.dat", digest_);
        // The second member is post-only, so a digest that goes out must name d1 as its sole
        // recipient.
        lists_.digest.members = {CMember{"d1@example.org", "", kStatusActive, ""},
                                 CMember{"d2@example.org", "", kStatusPostOnly, ""}};
    }
    // The redirects are set through free functions, not through a fixture member, so one left
    // behind would point later connections at a peer that is gone.
    ~DigestCompilerTest() override { lorrow::testing::ClearPortRedirects(); }

    void Set(const char* section, const char* key, const char* value) {
        ProfileWriteString(folder_.Ini(), section, key, value);
    }
    // The default of -1 keeps a missing key apart from a stored 0, which is the expected count
    // after a successful send.
    int Stored(const char* section, const char* key) {
        return ProfileReadInt(folder_.Ini(), section, key, -1);
    }
    void Serve(CScriptedPeer& peer) {
        peer.Start();
        lorrow::testing::RedirectPort(kSmtpPort, peer.Port());
    }
    std::vector<std::string> Boxes() const { return ui_.EventsStartingWith("box|"); }

    // The order of these members matters: each object below takes references to ones above it, and
    // the context needs the folder's profile path first. Destruction runs the other way, so the
    // folder goes last.
    CTempWorkingFolder folder_;
    CFakeOperatorUi ui_;
    CEngineContext context_{folder_.Ini(), ui_};
    CMemberLists lists_{ui_};
    CMessageStore store_{context_};
    CServerConnection connection_{context_};
    CSmtpTransaction smtp_{context_, connection_};
    CListDistributor distributor_{context_, lists_, smtp_};
    CDigestCompiler compiler_{context_, lists_, store_, distributor_};
    std::string digest_;
};

// The list keeps what follows "Subject:" as it stands, so the space after the colon adds a ninth
// blank to the eight of the indent. Without subjects the heading and the closing line break
// remain.
TEST_F(DigestCompilerTest, ContentsListTheSubjectsByteForByte) {
    WriteFile("LRWDgst.tmp", digest_);
    EXPECT_EQ(compiler_.Contents("LRWDgst.tmp"),
              "This list digest contains the following message subjects:\r\n\r\n"
              "         Hello\r\n         Re: Hello\r\n\n\n\r\n");
    WriteFile("LRWDgst.tmp", "no subjects here");
    EXPECT_EQ(compiler_.Contents("LRWDgst.tmp"),
              "This list digest contains the following message subjects:\r\n\r\n\r\n");
}

// One successful send moves the number from 12 to 13 and the count from 2 to 0, and removes the
// digest, its working copy and the sent record.
TEST_F(DigestCompilerTest, ASentDigestAdvancesTheNumberAndEmptiesTheDigest) {
    WriteFile("Header.txt", "HEADER\r\n");
    WriteFile("Footer.txt", "FOOTER\r\n");
    Set("Options", "Digest Header", "Header.txt");
    Set("Options", "Digest Footer", "Footer.txt");
    CScriptedPeer peer;
    peer.AutoSmtp();
    Serve(peer);
    compiler_.CompileAndSendDigest();
    peer.WaitDone();

    ASSERT_GE(ui_.events.size(), 2u);
    EXPECT_EQ(ui_.events[0], "readback");  // the edited count counts
    EXPECT_EQ(ui_.EventsStartingWith("ask|"),
              std::vector<std::string>{"ask|Confirm you wish to send out the digest now?"});
    EXPECT_TRUE(Boxes().empty());
    auto transactions = peer.Transactions();
    ASSERT_EQ(transactions.size(), 1u);
    EXPECT_EQ(transactions[0].recipients, std::vector<std::string>{"<d1@example.org>"});
    const std::string& data = transactions[0].data;
    // The message ID differs from run to run, so it is masked before the header block is compared
    // as one piece.
    EXPECT_NE(test::MaskMessageIds(data).find("Subject: QKDigest #12\r\nTo: QKDigest <list@example.org>\r\n"
                                              "Message-ID: <id>\r\nX-Loop: list@example.org\r\n\r\n\r\n"
                                              "This list digest contains"),
              std::string::npos)
        << data;
    EXPECT_NE(data.find("         Hello\r\n         Re: Hello\r\n"), std::string::npos);
    // Header and footer enclose the filed records directly, with no bytes added between them.
    EXPECT_NE(data.find("HEADER\r\n" + digest_ + "FOOTER\r\n"), std::string::npos);

    EXPECT_EQ(Stored("Options", "Digest Number"), 13);
    EXPECT_EQ(Stored("Current", "Digest"), 0);
    // The count has to drop in memory as well as in the profile file.
    EXPECT_EQ(context_.settings.digestCount, 0);
    EXPECT_FALSE(std::filesystem::exists("LRWDgst.dat"));
    EXPECT_FALSE(std::filesystem::exists("LRWDgst.tmp"));
    EXPECT_FALSE(std::filesystem::exists("LRWDgst.LI"));
    EXPECT_NE(ReadFile("QKLog.txt").find("Removing temporary file LRWDgst.tmp"), std::string::npos);
}

// The cases follow the order of the checks: the count, then the receiving members, then the
// question. A box ends the run before the operator is asked, so the answer is used in the third
// case alone.
TEST_F(DigestCompilerTest, NothingHappensWithoutPostsMembersOrConsent) {
    struct Case {
        const char* name;
        const char* count;
        const char* status;
        bool answer;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"no posts counted",
         "0",
         kStatusActive,
         true,
         {"readback", "box|There are no messages in the Digest."}},
        {"no receiving member",
         "2",
         kStatusPostOnly,
         true,
         {"readback", "box|There are no Active digest members."}},
        {"operator says no",
         "2",
         kStatusReceiveOnly,
         false,
         {"readback", "ask|Confirm you wish to send out the digest now?"}},
    };
    for (const Case& c : cases) {
        ui_.events.clear();
        Set("Current", "Digest", c.count);
        // Changing the first member is enough, because the second stays post-only and does not
        // receive. A receive-only member counts as a receiver, which is why the third case gets as
        // far as the question.
        lists_.digest.members[0].status = c.status;
        ui_.yesNoAnswers = {c.answer};
        compiler_.CompileAndSendDigest();
        EXPECT_EQ(ui_.events, c.events) << c.name;
        EXPECT_FALSE(std::filesystem::exists("LRWDgst.tmp")) << c.name;
        EXPECT_EQ(ReadFile("LRWDgst.dat"), digest_) << c.name;
        EXPECT_EQ(Stored("Options", "Digest Number"), 12) << c.name;
    }
}

TEST_F(DigestCompilerTest, AFailedSendKeepsEverythingForTheNextTry) {
    // A missing header is reported in a box but does not stop the attempt; the failed send adds a
    // second box.
    Set("Options", "Digest Header", "Missing.txt");
    CScriptedPeer peer;
    // The refusal comes as the greeting, so the session ends before a recipient can be named.
    peer.Send("554 no service\r\n");
    Serve(peer);
    compiler_.CompileAndSendDigest();
    peer.WaitDone();
    EXPECT_EQ(Boxes(), (std::vector<std::string>{
                           "box|File could not be opened \nMissing.txt",
                           "box|Digest 'Send' failed, NOT removing messages from the current digest",
                       }));
    EXPECT_EQ(ReadFile("LRWDgst.dat"), digest_);
    // The working copy stays too, and holds the bare records because no header could be added.
    EXPECT_EQ(ReadFile("LRWDgst.tmp"), digest_);
    EXPECT_EQ(Stored("Current", "Digest"), 2);
    EXPECT_EQ(Stored("Options", "Digest Number"), 12);
}

// A kill after the digest went to every member but before its clean-up: the
// next digest finishes the clean-up and sends only what was filed since, and
// a clean-up that had already cut the file does not cut it again.
TEST_F(DigestCompilerTest, ADigestSentBeforeAKillIsNotSentAgain) {
    // The record carries the digest's number, the length of what was sent and a checksum over
    // those bytes. Length and checksum together tell whether the file still begins with the sent
    // posts.
    CDigestSentRecord record{12, static_cast<long long>(digest_.size()),
                             CDigestSentRecord::Checksum(digest_)};
    ASSERT_TRUE(record.Write(kDigestBodyFile));
    WriteFile("LRWDgst.tmp", "the body that went out");
    // A post filed by a cycle after the kill.
    std::ofstream("LRWDgst.dat", std::ios::app | std::ios::binary) << Record("Later");
    // Three posts are counted: the two that were sent and the one filed later.
    Set("Current", "Digest", "3");

    CScriptedPeer peer;
    peer.AutoSmtp();
    Serve(peer);
    compiler_.CompileAndSendDigest();
    peer.WaitDone();
    auto transactions = peer.Transactions();
    ASSERT_EQ(transactions.size(), 1u);
    // Finishing the clean-up of digest 12 raises the number to 13, the later post goes out under
    // it, and that send raises it to 14.
    EXPECT_NE(transactions[0].data.find("Subject: QKDigest #13\r\n"), std::string::npos);
    EXPECT_NE(transactions[0].data.find("Subject: Later"), std::string::npos);
    EXPECT_EQ(transactions[0].data.find("Subject: Re: Hello"), std::string::npos);
    EXPECT_EQ(Stored("Options", "Digest Number"), 14);
    EXPECT_FALSE(std::filesystem::exists("LRWDgst.dat"));
    EXPECT_FALSE(std::filesystem::exists("LRWDgst.LI"));
    EXPECT_NE(ReadFile("QKLog.txt").find("Digest #12 had gone to every member; finishing its clean-up"),
              std::string::npos);

    // The record of a clean-up that was stopped after its cut: the file no
    // longer begins with what was sent, and stays whole.
    WriteFile("LRWDgst.dat", Record("Kept"));
    // The number already stands one past the record's 14, as it does when the clean-up got that
    // far, so it must not be raised again.
    Set("Options", "Digest Number", "15");
    // Five is the length of "other", and the first five bytes of the file differ from it, so no
    // cut is made. The extra parentheses keep the macro from splitting the braces at their commas.
    ASSERT_TRUE((CDigestSentRecord{14, 5, CDigestSentRecord::Checksum("other")}).Write(kDigestBodyFile));
    compiler_.CompileAndSendDigest();
    EXPECT_EQ(ReadFile("LRWDgst.dat"), Record("Kept"));
    EXPECT_EQ(Stored("Options", "Digest Number"), 15);
    EXPECT_FALSE(std::filesystem::exists("LRWDgst.LI"));
}

TEST_F(DigestCompilerTest, ACleanUpThatCannotCutKeepsItsRecordForTheNextDigest) {
    CDigestSentRecord record{12, static_cast<long long>(digest_.size()),
                             CDigestSentRecord::Checksum(digest_)};
    ASSERT_TRUE(record.Write(kDigestBodyFile));
    std::ofstream("LRWDgst.dat", std::ios::app | std::ios::binary) << Record("Later");
    const std::string before = ReadFile("LRWDgst.dat");
    // A full disk: the file without the sent posts cannot be written.
    lorrow::testing::FailWritesAfter(0, ENOSPC);
    // The fault is on during the whole call, yet the log line checked below must still be written.
    compiler_.CompileAndSendDigest();
    lorrow::testing::FailWritesAfter(-1, 0);
    // A cut that fails must leave the file byte for byte as it was, since it also holds a post
    // that nobody has received.
    EXPECT_EQ(ReadFile("LRWDgst.dat"), before);
    EXPECT_TRUE(std::filesystem::exists("LRWDgst.LI"));
    EXPECT_NE(ReadFile("QKLog.txt").find("Unable to remove the sent posts from LRWDgst.dat; the next digest tries again"),
              std::string::npos);

    // With room again, the next digest finishes the clean-up and sends only
    // the later post.
    CScriptedPeer peer;
    peer.AutoSmtp();
    Serve(peer);
    compiler_.CompileAndSendDigest();
    peer.WaitDone();
    auto transactions = peer.Transactions();
    ASSERT_EQ(transactions.size(), 1u);
    EXPECT_NE(transactions[0].data.find("Subject: Later"), std::string::npos);
    // The kept record is what marks the first two posts as sent; without it the second try would
    // mail them again.
    EXPECT_EQ(transactions[0].data.find("Subject: Re: Hello"), std::string::npos);
}

}  // namespace
}  // namespace lorrow
