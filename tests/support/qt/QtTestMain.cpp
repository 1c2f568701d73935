// The main of the Qt test executables (ui, settings, dial-up): one
// QApplication for the whole run, headless on the offscreen platform
// (QT_QPA_PLATFORM=offscreen, set by the test registration). Kept out of
// lorrow_test_support, which the engine's tests link and which stays Qt-free.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery runs the executable outside ctest's environment too.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
