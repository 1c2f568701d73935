// The Lorrow program itself, started in a list folder against the private
// mail stack: one check at start-up handles a SUBSCRIBE, a post and a WHO.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "tests/support/MailStack.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/DemoList.h"

namespace lorrow::test {
namespace {

// Matches text anywhere in a message, so the checks below do not depend on the order of arrival.
bool AnyContains(const std::vector<std::string>& messages, const std::string& text) {
    for (const std::string& message : messages) {
        if (message.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Runs the real program as a separate process and judges it from outside, by the mail it sends and
// the files it leaves.
TEST(ProgramMailTest, ACheckAtStartUpAnswersTheCommandsAndSendsThePost) {
    CMailStack stack;
    std::string why = stack.Start();
    // A mail stack that cannot start skips the test with its reason instead of failing it.
    if (!why.empty()) {
        GTEST_SKIP() << why;
    }
    // The mail must be waiting before the program starts, since the check at start-up is the one
    // that has to find it.
    ASSERT_EQ(PlaceWaitingMessages(stack), "");
    CTempWorkingFolder folder;
    ASSERT_TRUE(WriteListFolder(folder.Path().string(), true));

    QProcess program;
    program.setWorkingDirectory(QString::fromStdString(folder.Path().string()));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Qt's offscreen platform lets the program open its window without a display.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.start(LORROW_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted());
    std::vector<std::string> received = stack.WaitForMessages(kMember, 3, 60000);
    program.terminate();
    // The files are read only after this wait, so that the program is not still writing them.
    program.waitForFinished();

    std::string log = ReadFile(folder.Path() / "QKLog.txt");
    ASSERT_EQ(received.size(), 3u) << log << stack.Logs();
    EXPECT_TRUE(AnyContains(received, "Subject: RE: Subscribe")) << log;
    EXPECT_TRUE(AnyContains(received, "Subject: RE: WHO")) << log;
    EXPECT_TRUE(AnyContains(received, kPostSubject)) << log;
    EXPECT_TRUE(AnyContains(received, "Welcome to the demo list."));
    EXPECT_TRUE(stack.Messages(kListAddress).empty()) << "every handled message is deleted";
    EXPECT_NE(ReadFile(folder.Path() / "QKMList.dat").find(kMember), std::string::npos);
    EXPECT_NE(ReadFile(folder.Path() / "LRWMsg.dat").find(kPostSubject), std::string::npos);
    EXPECT_NE(ReadFile(folder.Path() / "LRWWho.txt").find(kMember), std::string::npos);
}

}  // namespace
}  // namespace lorrow::test
