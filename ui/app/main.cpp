// Lorrow - the mailing-list server's desktop program. Everything it needs is
// in Lorrow.ini in the list folder it works on:
//   Lorrow [DIR]     work on the list folder DIR (see CListFolderChoice for
//                    the folder used without one)
//   Lorrow --version, Lorrow --help
// The two informational options are answered before the toolkit starts, so
// they work without a display.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "LorrowVersion.h"
#include "ui/DeferredIconStyle.h"
#include "ui/FontWarmUp.h"
#include "ui/LorrowApp.h"
#include "ui/ProgramIcon.h"
#include "ui/ShownHook.h"

namespace {

constexpr const char* kHelpText =
    "Usage: Lorrow [DIR]\n"
    "Runs the Lorrow mailing-list server's window on the list folder DIR. Without\n"
    "DIR it works on the current folder when that holds a list (Lorrow.ini), else on\n"
    "the list folder used last, else it asks for one (offering ~/lorrow-list).\n"
    "\n"
    "Options:\n"
    "  -h, --help  this help\n"
    "  --version   the version of Lorrow\n";

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs("Lorrow " LORROW_VERSION "\n", stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelpText, stdout);
            return 0;
        }
    }
    // Before the toolkit starts: the font configuration loads meanwhile.
    lorrow::ui::CFontWarmUp fonts;
    QApplication application(argc, argv);
    QApplication::setApplicationName("Lorrow");
    QApplication::setApplicationVersion(LORROW_VERSION);
    QApplication::setDesktopFileName("org.lorrow.Lorrow");
    QApplication::setWindowIcon(lorrow::ui::ProgramIcon());
    // Icons are read when first drawn.
    lorrow::ui::CDeferredIconStyle::Install();
    // Measurement hook of the start-up benchmark: inert unless
    // LORROW_SHOWN_FD is set (ShownHook.h).
    lorrow::ui::InstallShownHook(QStringLiteral("mainWindow"));
    // What the toolkit left of the command line: the program, then DIR.
    QStringList arguments = QApplication::arguments();
    if (arguments.size() > 2 || (arguments.size() == 2 && arguments[1].startsWith('-'))) {
        std::fputs("Usage: Lorrow [DIR]  (Lorrow --help)\n", stderr);
        return 2;
    }
    lorrow::ui::CLorrowApp app;
    return app.Run(arguments.size() == 2 ? arguments[1] : QString());
}
