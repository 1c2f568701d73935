// One window per list folder, through the real local socket.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QTest>
#include <cstddef>
#include <functional>
#include <string>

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

// The folder's socket address, as another user's process would use it.
sockaddr_un AddressOf(const QString& folder, socklen_t& length) {
    std::string name = CSingleInstance::SocketName(folder).toStdString();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    name.copy(address.sun_path + 1, sizeof address.sun_path - 1);
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return address;
}

// AsAnotherUser - runs `act` in a child process that runs as nobody, and
// returns once the child has acted (its exit status, 0 when `act` said so).
// The child then waits for `hold` to be closed before it ends.
int AsAnotherUser(const std::function<bool()>& act, int hold) {
    int done[2];
    if (::pipe(done) != 0) {
        return -1;
    }
    pid_t child = ::fork();
    if (child == 0) {
        ::close(done[0]);
        bool ok = ::setgid(65534) == 0 && ::setuid(65534) == 0 && act();
        char said = ok ? 'y' : 'n';
        (void)!::write(done[1], &said, 1);
        char ignored;
        while (::read(hold, &ignored, 1) > 0) {
        }
        ::_exit(ok ? 0 : 1);
    }
    ::close(done[1]);
    char said = 'n';
    (void)!::read(done[0], &said, 1);
    ::close(done[0]);
    return child > 0 && said == 'y' ? 0 : 1;
}

TEST(SingleInstanceTest, AnotherUsersProcessIsNeitherObeyedNorAbleToStopAStart) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    lorrow::test::CTempWorkingFolder folder;
    QString path = QString::fromStdString(folder.Path().string());
    socklen_t length = 0;
    sockaddr_un address = AddressOf(path, length);

    // Another user holds the name first: the start is not stopped by it.
    int hold[2];
    ASSERT_EQ(::pipe(hold), 0);
    ASSERT_EQ(AsAnotherUser(
                  [&] {
                      ::close(hold[1]);
                      int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                      return ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                             ::listen(fd, 4) == 0;
                  },
                  hold[0]),
              0);
    {
        CSingleInstance start(path);
        EXPECT_TRUE(start.Claim());
    }
    ::close(hold[1]);
    ::close(hold[0]);
    ::wait(nullptr);

    // This user's process holds it: another user's request is not obeyed,
    // this user's is.
    CSingleInstance first(path);
    int raised = 0;
    first.onRaise = [&] { ++raised; };
    ASSERT_TRUE(first.Claim());
    ASSERT_EQ(::pipe(hold), 0);
    ASSERT_EQ(AsAnotherUser(
                  [&] {
                      ::close(hold[1]);
                      int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                      return ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                             ::write(fd, "raise\n", 6) == 6;
                  },
                  hold[0]),
              0);
    QTest::qWait(200);
    EXPECT_EQ(raised, 0);
    ::close(hold[1]);
    ::close(hold[0]);
    ::wait(nullptr);
    EXPECT_FALSE(CSingleInstance(path).Claim());
    EXPECT_TRUE(QTest::qWaitFor([&] { return raised == 1; }, 3000));
}

TEST(SingleInstanceTest, TheFolderIsFreeOnceItsProcessIsGone) {
    lorrow::test::CTempWorkingFolder folder;
    QString path = QString::fromStdString(folder.Path().string());
    {
        CSingleInstance first(path);
        ASSERT_TRUE(first.Claim());
        EXPECT_FALSE(CSingleInstance(path).Claim());
    }
    EXPECT_TRUE(CSingleInstance(path).Claim());
    // Nothing is left in the temporary folder for it.
    QString name = CSingleInstance::SocketName(path);
    for (const QString& entry : QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::Hidden)) {
        EXPECT_FALSE(entry == name || entry.startsWith(QStringLiteral(".lorrow-"))) << entry.toStdString();
    }
}

}  // namespace
}  // namespace lorrow::ui
