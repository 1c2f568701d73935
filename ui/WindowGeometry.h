// CWindowGeometry - where the main window of each list folder stood, kept
// for the user (in the configuration file of CListFolderChoice, group
// "Window Geometry", one key per list folder), never in a list folder.
//
// Restore puts a window where its folder's window was saved, unless that
// place is off every screen the desktop has now (a monitor unplugged since,
// a smaller screen): the window then stays where the desktop puts it.
#pragma once

#include <QRect>
#include <QString>

#include "ui/ListFolderChoice.h"

class QWidget;

namespace lorrow::ui {

class CWindowGeometry {
public:
    // A saved place counts as on a screen when at least this much of the
    // top of the window (a grip on its title bar) lies on one.
    static constexpr int kVisibleWidth = 48;
    static constexpr int kVisibleHeight = 24;

    explicit CWindowGeometry(QString configFile = CListFolderChoice::DefaultConfigFile());

    // Save - the window's place and size for `folder`; false (logged, no
    // box) when the configuration cannot be written.
    bool Save(const QWidget& window, const QString& folder) const;
    // Restore - moves (and sizes, unless fixed) the window to the place
    // saved for `folder`; false when none was saved or it is off every
    // screen, the window left as it was.
    bool Restore(QWidget& window, const QString& folder) const;
    // Saved - what is saved for `folder` (empty when nothing is).
    QRect Saved(const QString& folder) const;

    static bool OnSomeScreen(const QRect& place);

private:
    QString Key(const QString& folder) const;

    QString configFile_;
};

}  // namespace lorrow::ui
