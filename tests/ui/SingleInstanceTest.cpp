// One window per list folder, through the real local socket.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace lorrow::ui
