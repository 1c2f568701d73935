#include "ui/ProgramIcon.h"

// The resource file lives in the static library: it must be registered by
// hand before the first use.
static void InitLorrowResources() {
    Q_INIT_RESOURCE(lorrow);
}

namespace lorrow::ui {

QIcon ProgramIcon() {
    static bool registered = (InitLorrowResources(), true);
    (void)registered;
    static const QIcon icon = [] {
        QIcon made;
        for (int size : {32, 64, 128}) {
            made.addFile(QStringLiteral(":/lorrow/lorrow-%1.png").arg(size), QSize(size, size));
        }
        return made;
    }();
    return icon;
}

}  // namespace lorrow::ui
