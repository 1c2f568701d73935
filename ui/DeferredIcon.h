// DeferredIcon - an icon whose images are made only when it is first drawn
// or measured, not when it is handed out.
//
// Reading an image file at start-up is dear: the toolkit loads its image
// plugins (several libraries) to learn the file's format before it decodes
// the file. Many icons a start makes are never drawn: the program's icon
// under window systems that never ask for it (Wayland, offscreen), the menu
// bar's overflow button while the menus fit.
#pragma once

#include <QIcon>
#include <QList>
#include <QSize>
#include <functional>

namespace lorrow::ui {

// `load` makes the real icon, once, on first use; `sizes`, when given, are
// the sizes reported before that, without loading.
QIcon DeferredIcon(std::function<QIcon()> load, QList<QSize> sizes = {});

}  // namespace lorrow::ui
