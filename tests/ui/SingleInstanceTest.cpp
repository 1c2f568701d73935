// One window per list folder, through the real local socket.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QTest>

#include "tests/support/TempFolder.h"
#include "ui/SingleInstance.h"

namespace lorrow::ui {
namespace {

TEST(SingleInstanceTest, ASecondStartOnTheFolderRaisesTheFirstAndAnotherFolderIsItsOwn) {
    lorrow::test::CTempWorkingFolder folder;
    QString path = QString::fromStdString(folder.Path().string());
    CSingleInstance first(path);
    int raised = 0;
    first.onRaise = [&] { ++raised; };
    ASSERT_TRUE(first.Claim());

    // The same folder by another spelling of its path.
    CSingleInstance second(path + "/./");
    EXPECT_FALSE(second.Claim());
    EXPECT_TRUE(QTest::qWaitFor([&] { return raised == 1; }, 3000));

    QDir(path).mkdir("other");
    CSingleInstance other(path + "/other");
    EXPECT_TRUE(other.Claim());
    EXPECT_EQ(raised, 1);
}

TEST(SingleInstanceTest, ASocketLeftByAProcessThatEndedIsTakenOver) {
    lorrow::test::CTempWorkingFolder folder;
    QString path = QString::fromStdString(folder.Path().string());
    // What a killed first process leaves: the socket file, nobody listening.
    std::string file = QDir(QDir::tempPath()).filePath(CSingleInstance::SocketName(path)).toStdString();
    int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(file.size(), sizeof address.sun_path);
    file.copy(address.sun_path, file.size());
    ::unlink(file.c_str());
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);

    int raised = 0;
    {
        CSingleInstance first(path);
        first.onRaise = [&] { ++raised; };
        ASSERT_TRUE(first.Claim());
        for (int start = 1; start <= 2; ++start) {
            EXPECT_FALSE(CSingleInstance(path).Claim());
            EXPECT_TRUE(QTest::qWaitFor([&] { return raised == start; }, 3000));
        }
    }
    // The first gone, its socket went with it: the next start has the folder.
    EXPECT_NE(::access(file.c_str(), F_OK), 0);
    EXPECT_TRUE(CSingleInstance(path).Claim());
    EXPECT_EQ(raised, 2);
}

}  // namespace
}  // namespace lorrow::ui
