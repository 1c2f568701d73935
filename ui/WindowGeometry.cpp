#include "ui/WindowGeometry.h"

#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QUrl>
#include <QWidget>
#include <algorithm>

namespace lorrow::ui {

CWindowGeometry::CWindowGeometry(QString configFile) : configFile_(std::move(configFile)) {}

QString CWindowGeometry::Key(const QString& folder) const {
    // A folder's path holds slashes, which QSettings reads as groups.
    return QStringLiteral("Window Geometry/") +
           QString::fromLatin1(QUrl::toPercentEncoding(QDir::cleanPath(QDir(folder).absolutePath())));
}

bool CWindowGeometry::Save(const QWidget& window, const QString& folder) const {
    QSettings settings(configFile_, QSettings::IniFormat);
    // The frame's top-left corner (what move() takes) with the window's size.
    settings.setValue(Key(folder), QRect(window.pos(), window.size()));
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        qWarning().noquote() << "Lorrow: unable to write" << configFile_;
        return false;
    }
    return true;
}

QRect CWindowGeometry::Saved(const QString& folder) const {
    return QSettings(configFile_, QSettings::IniFormat).value(Key(folder)).toRect();
}

bool CWindowGeometry::OnSomeScreen(const QRect& place) {
    // The top of the window, where its title bar is: what it is moved by.
    const QRect grip(place.topLeft(), QSize(place.width(), std::min(kVisibleHeight, place.height())));
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        const QRect shared = screen->availableGeometry().intersected(grip);
        if (shared.width() >= std::min(kVisibleWidth, place.width()) &&
            shared.height() >= std::min(kVisibleHeight, place.height())) {
            return true;
        }
    }
    return false;
}

bool CWindowGeometry::Restore(QWidget& window, const QString& folder) const {
    const QRect place = Saved(folder);
    if (!place.isValid() || !OnSomeScreen(place)) {
        return false;
    }
    if (window.minimumSize() != window.maximumSize()) {
        window.resize(place.size().expandedTo(window.minimumSize()).boundedTo(window.maximumSize()));
    }
    window.move(place.topLeft());
    return true;
}

}  // namespace lorrow::ui
