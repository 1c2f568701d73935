// startup_reference - the start-up benchmark's reference: the least a Qt 6
// Widgets program shows as an application window, one main window with a
// File menu and a line of text, timed by the same hook as the Lorrow program
// (ui/ShownHook.h). The text matters: a window that shows none never loads
// the fonts, which every real window must before its first frame.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

#include "ui/ShownHook.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    lorrow::ui::InstallShownHook(QStringLiteral("mainWindow"));
    QMainWindow window;
    window.setObjectName(QStringLiteral("mainWindow"));
    window.setWindowTitle(QStringLiteral("Minimal window"));
    window.menuBar()
        ->addMenu(QStringLiteral("&File"))
        ->addAction(QStringLiteral("&Quit"), &window, &QWidget::close);
    window.setCentralWidget(new QLabel(QStringLiteral("A minimal Qt 6 window.")));
    window.show();
    return QApplication::exec();
}
