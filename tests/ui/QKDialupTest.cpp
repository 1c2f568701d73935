// The program's dial-up seam reaches the QKDial library (its scripted
// backend stands in for the system's network service).
#include <gtest/gtest.h>

#include <QByteArray>

#include "tests/support/TempFolder.h"
#include "ui/QKDialup.h"

namespace lorrow::ui {
namespace {

TEST(QKDialupTest, ConnectionListComesFromTheLibrary) {
    lorrow::test::CTempWorkingFolder folder;
    std::string script = (folder.Path() / "links.script").string();
    lorrow::test::WriteFile(script, "connection Office\nconnection Home\n");
    QByteArray previous = qgetenv("QKDIAL_BACKEND");
    qputenv("QKDIAL_BACKEND", QByteArray("script:") + script.c_str());

    std::unique_ptr<CDialup> dialup = MakeProgramDialup();
    EXPECT_EQ(dialup->GetConnectionList(256), "Office,Home");
    EXPECT_EQ(dialup->GetConnectionList(0), "");

    if (previous.isNull()) {
        qunsetenv("QKDIAL_BACKEND");
    } else {
        qputenv("QKDIAL_BACKEND", previous);
    }
}

}  // namespace
}  // namespace lorrow::ui
