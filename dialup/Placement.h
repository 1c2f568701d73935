// Placement - where the dialing window opens.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace qkdial {

// The top-left corner that centres a window of `window` size over `owner`
// (integer arithmetic), moved back onto a screen of `screen` size: a negative
// coordinate becomes 0, else one that would push the window past the
// screen's edge becomes screen - window.
QPoint CentreOver(const QRect& owner, const QSize& window, const QSize& screen);

}  // namespace qkdial
