#include "ui/ProgramIcon.h"

#include <QIconEngine>
#include <QPainter>

// The resource file lives in the static library: it must be registered by
// hand before the first use.
static void InitLorrowResources() {
    Q_INIT_RESOURCE(lorrow);
}

namespace lorrow::ui {

namespace {

constexpr int kSizes[] = {32, 64, 128};

// CProgramIconEngine - the icon's files are read (an image reader each) only
// when a size of the icon is first drawn or asked for, not at every start:
// many window systems never ask (Wayland, offscreen), and X11 asks when the
// window is made.
class CProgramIconEngine : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        Files().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Files().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return Files().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Files().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int size : kSizes) {
            sizes.append(QSize(size, size));
        }
        return sizes;
    }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("LorrowProgramIcon"); }
    QIconEngine* clone() const override { return new CProgramIconEngine; }

private:
    static const QIcon& Files() {
        static bool registered = (InitLorrowResources(), true);
        (void)registered;
        static const QIcon icon = [] {
            QIcon made;
            for (int size : kSizes) {
                made.addFile(QStringLiteral(":/lorrow/lorrow-%1.png").arg(size), QSize(size, size));
            }
            return made;
        }();
        return icon;
    }
};

}  // namespace

QIcon ProgramIcon() {
    static const QIcon icon(new CProgramIconEngine);
    return icon;
}

}  // namespace lorrow::ui
