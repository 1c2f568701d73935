#include "ui/ProgramIcon.h"

#include "ui/DeferredIcon.h"

// The resource file lives in the static library: it must be registered by
// hand before the first use.
static void InitLorrowResources() {
    Q_INIT_RESOURCE(lorrow);
}

namespace lorrow::ui {

namespace {

constexpr int kSizes[] = {32, 64, 128};

}  // namespace

// The icon's files are read only when a size of it is first drawn or asked
// for, not at every start: many window systems never ask (Wayland,
// offscreen), and X11 asks when the window is made.
QIcon ProgramIcon() {
    static const QIcon icon = [] {
        QList<QSize> sizes;
        for (int size : kSizes) {
            sizes.append(QSize(size, size));
        }
        return DeferredIcon(
            [] {
                InitLorrowResources();
                QIcon made;
                for (int size : kSizes) {
                    made.addFile(QStringLiteral(":/lorrow/lorrow-%1.png").arg(size), QSize(size, size));
                }
                return made;
            },
            sizes);
    }();
    return icon;
}

}  // namespace lorrow::ui
