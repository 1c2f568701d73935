/*
 * Checks how a retrieved POP3 reply becomes filed text and where that text goes. FiledText is
 * tested alone on literal replies; the fixture tests then run FileMessage against a scripted POP3
 * peer and compare the archive files, the numbered temporary file, the counters and the log.
 * Message fields come from the shared context_, not from the reply, so the filed header shows the
 * context's values. The intake keeps a retrieved message until ForgetMessage is called, which is
 * why the tests count RETR commands.
 */
#include "processing/MessageIntake.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/Files.h"
#include "platform/Socket.h"
#include "processing/TemporaryFiles.h"
#include "tests/processing/ProcessingFixture.h"
#include "tests/support/ScriptedPeer.h"

namespace lorrow {
namespace {

using test::CScriptedPeer;
using test::ProcessingTest;
using test::ReadFile;
using test::WriteFile;

// Counts matches that do not overlap, since the search resumes behind each match. The part must
// not be empty, or the search would find the same place forever.
int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

TEST(FiledTextTest, HeaderBlockReplacesTheReceivedHeader) {
    // Values keep the blank that followed the colon in the original field, except the bare From
    // address. The block adds its own blank as well, hence the two blanks in "Date:  Tue" and one
    // in "From: ann".
    CMessageFields fields{" Tue, 7 Jan 1997", " list@example.org", "ann@example.org", " Hello"};
    struct Case {
        const char* name;
        const char* received;
        const char* filed;
    };
    // In each row the filed text stops just before the reply's last full stop. For a complete
    // reply that is the closing dot line, so a doubled ".." line stays as received; for "One. Two"
    // it leaves "One". A plain post has two empty lines behind the block, while a MIME post has
    // one behind its entity fields.
    const Case cases[] = {
        {"complete reply",
         "+OK 99 octets\r\nFrom: Ann <ann@example.org>\r\nSubject: Hello\r\n\r\nHi.\r\n..\r\n.\r\n",
         "Date:  Tue, 7 Jan 1997\r\nTo:  list@example.org\r\nFrom: ann@example.org\r\nSubject:  Hello\r\n"
         "\r\n\r\nHi.\r\n..\r\n"},
        {"plain ASCII with MIME fields is filed as a plain post",
         "+OK\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=\"us-ascii\"\r\n"
         "Content-Transfer-Encoding: 7bit\r\n\r\nHi.\r\n.\r\n",
         "Date:  Tue, 7 Jan 1997\r\nTo:  list@example.org\r\nFrom: ann@example.org\r\nSubject:  Hello\r\n"
         "\r\n\r\nHi.\r\n"},
        {"a MIME post keeps its entity fields, folded lines included",
         "+OK\r\nFrom: a@b\r\nMIME-Version: 1.0\r\nContent-Type: text/plain;\r\n charset=utf-8\r\n"
         "Subject: x\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\ncaf=C3=A9\r\n..\r\n.\r\n",
         "Date:  Tue, 7 Jan 1997\r\nTo:  list@example.org\r\nFrom: ann@example.org\r\nSubject:  Hello\r\n"
         "MIME-Version: 1.0\r\nContent-Type: text/plain;\r\n charset=utf-8\r\n"
         "Content-Transfer-Encoding: quoted-printable\r\n\r\ncaf=C3=A9\r\n..\r\n"},
        {"a Content-Type alone makes a MIME post", "+OK\r\nContent-Type: text/html\r\n\r\n<p>Hi</p>\r\n.\r\n",
         "Date:  Tue, 7 Jan 1997\r\nTo:  list@example.org\r\nFrom: ann@example.org\r\nSubject:  Hello\r\n"
         "MIME-Version: 1.0\r\nContent-Type: text/html\r\n\r\n<p>Hi</p>\r\n"},
        {"a shortened reply is cut at its last stop", "+OK\r\nA: b\r\n\r\nOne. Two",
         "Date:  Tue, 7 Jan 1997\r\n"
         "To:  list@example.org\r\nFrom: ann@example.org\r\nSubject:  Hello\r\n\r\n\r\nOne"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CMessageIntake::FiledText(c.received, fields), c.filed) << c.name;
    }
}

TEST(FiledTextTest, WithoutAnEmptyLineTheHeaderEndsAtTheFirstLineThatIsNoField) {
    CMessageFields fields{" d", " t", "ann@example.org", " Hello"};
    const std::string block = "Date:  d\r\nTo:  t\r\nFrom: ann@example.org\r\nSubject:  Hello\r\n";
    struct Case {
        const char* name;
        const char* received;  // behind the status line
        const char* body;      // what follows the block and its empty lines
    };
    // A field name is one word, with blanks allowed only right before the colon: "Subject : old
    // style" is a field, "Dear all: hi" is text. An indented line continues a field only if one
    // came before it, so a reply that opens with an indented line has no header, and even its
    // later From line is filed as text.
    const Case cases[] = {
        {"text right after the fields", "Return-Path: <x@y>\r\nSubject: x\r\nHello all,\r\nbye.\r\n.\r\n",
         "Hello all,\r\nbye.\r\n"},
        {"after a folded field", "Subject: a\r\n long one\r\n\tand more\r\nHi\r\n.\r\n", "Hi\r\n"},
        {"an empty line later in the text", "From: a@b\r\nHello\r\n\r\nSecond part\r\n.\r\n",
         "Hello\r\n\r\nSecond part\r\n"},
        {"a colon behind two words", "From: a@b\r\nDear all: hi\r\n.\r\n", "Dear all: hi\r\n"},
        {"a colon first", "From: a@b\r\n:-) hi\r\n.\r\n", ":-) hi\r\n"},
        {"8-bit text before a colon", "From: a@b\r\n\xC3\xA9t\xC3\xA9: chaud\r\n.\r\n",
         "\xC3\xA9t\xC3\xA9: chaud\r\n"},
        {"an indented line before any field", "  indented\r\nFrom: a@b\r\n.\r\n",
         "  indented\r\nFrom: a@b\r\n"},
        {"blanks before a colon are still a field", "Subject : old style\r\nHi\r\n.\r\n", "Hi\r\n"},
        {"fields only", "Return-Path: <x@y>\r\nSubject: x\r\n.\r\n", ""},
    };
    // None of these rows has MIME fields, so each body follows the block and two empty lines, even
    // when the body itself is empty.
    for (const Case& c : cases) {
        EXPECT_EQ(CMessageIntake::FiledText(std::string("+OK\r\n") + c.received, fields),
                  block + "\r\n\r\n" + c.body)
            << c.name;
    }
    // A MIME post keeps its fields, then the empty line it lacked, then its text.
    EXPECT_EQ(
        CMessageIntake::FiledText(
            "+OK\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\nCaf\xC3\xA9\r\n.\r\n",
            fields),
        block + "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nCaf\xC3\xA9\r\n");
}

// Runs the real connection, mailbox, store and intake on one context_. Members are built in the
// order they are declared, so connection_ must stay above mailbox_, and both mailbox_ and store_
// above intake_. The port redirect is set through a free function and is no member, so the
// destructor has to clear it.
class MessageIntakeTest : public ProcessingTest {
protected:
    MessageIntakeTest() {
        context_.settings.popServer = "127.0.0.1";
        context_.settings.userId = "list";
        context_.settings.password = "secret";
        context_.settings.timeOut = 5;
        context_.message = CMessageFields{" d", " t", "ann@example.org", " Hello"};
    }
    ~MessageIntakeTest() override { lorrow::testing::ClearPortRedirects(); }

    // The peer is started before its port is read, and the redirect is in place before Open, so
    // the mailbox reaches the script instead of the usual POP3 port. Tests give the peer its
    // messages before calling this.
    void Connect(CScriptedPeer& peer) {
        peer.Start();
        lorrow::testing::RedirectPort(kPop3Port, peer.Port());
        ASSERT_TRUE(mailbox_.Open());
    }

    CServerConnection connection_{context_};
    CPop3Mailbox mailbox_{context_, connection_};
    CMessageStore store_{context_};
    CMessageIntake intake_{context_, mailbox_, store_};
    const std::string message_ = "From: ann@example.org\r\nSubject: Hello\r\n\r\nHi all\r\n";
    // The filed form of message_: its own header is replaced by the block made from
    // context_.message, and the body follows two empty lines.
    const std::string filed_ =
        "Date:  d\r\nTo:  t\r\nFrom: ann@example.org\r\nSubject:  Hello\r\n\r\n\r\nHi all\r\n";
};

TEST_F(MessageIntakeTest, APostIsFiledInDigestAndMasterAndWaitsInATemporaryFile) {
    CScriptedPeer peer;
    peer.AutoPop3({message_});
    Connect(peer);
    // Takes the first temporary name, so the post must go to LRWTemp2.txt instead of overwriting a
    // post that still waits.
    WriteFile("LRWTemp1.txt", "an earlier post");
    ASSERT_TRUE(intake_.FileMessage("1", MessageKind::Digest));
    ASSERT_TRUE(intake_.FileMessage("1", MessageKind::Master));
    EXPECT_EQ(ReadFile("LRWDgst.dat"), "\r\n<LRW>\r\n" + filed_);
    EXPECT_EQ(ReadFile("LRWMsg.dat"), "\r\n<LRW>\r\n" + filed_);
    EXPECT_EQ(ReadFile("LRWTemp2.txt"), std::string(kTempPostBanner) + filed_);
    EXPECT_EQ(kTempPostBanner.size(), 50u);
    EXPECT_EQ(context_.settings.digestCount, 1);
    EXPECT_EQ(context_.settings.masterCount, 1);
    ASSERT_TRUE(intake_.FileMessage("1", MessageKind::Command));
    // Retrieved once for every filing of the message.
    EXPECT_EQ(Occurrences(peer.Received(), "RETR 1\r\n"), 1);
    // A message examined anew is retrieved anew; RETR is logged whatever
    // the Logging setting says.
    intake_.ForgetMessage();
    context_.settings.logging = 0;
    // The log grows during the test and already holds an earlier RETR, so only the text added
    // after this point is searched.
    std::string logBefore = Log();
    ASSERT_TRUE(intake_.FileMessage("1", MessageKind::Private));
    EXPECT_NE(Log().substr(logBefore.size()).find("RETR 1"), std::string::npos);
    // The session is ended and the peer has finished before its record is read, so the final count
    // covers the whole conversation.
    mailbox_.Quit();
    peer.WaitDone();
    EXPECT_EQ(Occurrences(peer.Received(), "RETR 1\r\n"), 2);
    EXPECT_EQ(peer.Mailbox().size(), 1u);  // filing never deletes
}

TEST_F(MessageIntakeTest, ATemporaryFileThatCannotBeWrittenIsShown) {
    CScriptedPeer peer;
    peer.AutoPop3({message_});
    Connect(peer);
    ASSERT_TRUE(intake_.FileMessage("1", MessageKind::Master));
    // The second Master record goes in (the counter waits for the cycle's
    // commit); the temporary file after it does not.
    intake_.ForgetMessage();
    // Allows exactly one more record and then fails with ENOSPC. The separator takes 9 bytes and
    // filed_ 70, so 79 bytes reach LRWMsg.dat and the next write, for the temporary file, fails.
    // Changing the order of these two writes would break the test.
    lorrow::testing::FailWritesAfter(static_cast<long long>(kRecordSeparator.size() + filed_.size()), ENOSPC);
    EXPECT_FALSE(intake_.FileMessage("1", MessageKind::Master));
    // The limit is lifted before the checks, so it affects FileMessage alone.
    lorrow::testing::FailWritesAfter(-1, 0);
    EXPECT_EQ(ReadFile("LRWMsg.dat"), "\r\n<LRW>\r\n" + filed_ + "\r\n<LRW>\r\n" + filed_);
    // The call returned false, yet the record is in the archive, so the counter must include it to
    // agree with the file.
    EXPECT_EQ(context_.settings.masterCount, 2);
    EXPECT_FALSE(FileExists("LRWTemp2.txt"));
    EXPECT_EQ(ui_.TimedTexts().back(), "File LRWTemp2.txt could not be created ");
}

TEST_F(MessageIntakeTest, ARefusedRetrievalFilesNothing) {
    CScriptedPeer peer;
    peer.AutoPop3({message_});
    Connect(peer);
    // The peer holds one message, so number 7 is refused. The failure has to come before the
    // archive file is created or the counter raised.
    EXPECT_FALSE(intake_.FileMessage("7", MessageKind::Private));
    EXPECT_FALSE(FileExists("LRWPrivate.dat"));
    EXPECT_EQ(context_.settings.privateCount, 0);
}

}  // namespace
}  // namespace lorrow
