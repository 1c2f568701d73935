// Lorrow - the mailing-list server's desktop program. It takes no options:
// everything it needs is in Lorrow.ini in the folder it is started from.
#include <QApplication>

#include "ui/LorrowApp.h"
#include "ui/ProgramIcon.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Lorrow");
    QApplication::setDesktopFileName("lorrow");
    QApplication::setWindowIcon(lorrow::ui::ProgramIcon());
    lorrow::ui::CLorrowApp app;
    return app.Run();
}
