#include "Placement.h"

namespace qkdial {

namespace {

int Clamp(int start, int length, int screen) {
    if (start < 0) {
        return 0;
    }
    if (start + length > screen) {
        return screen - length;
    }
    return start;
}

}  // namespace

QPoint CentreOver(const QRect& owner, const QSize& window, const QSize& screen) {
    const int left = owner.left() + (owner.width() - window.width()) / 2;
    const int top = owner.top() + (owner.height() - window.height()) / 2;
    return QPoint(Clamp(left, window.width(), screen.width()), Clamp(top, window.height(), screen.height()));
}

}  // namespace qkdial
