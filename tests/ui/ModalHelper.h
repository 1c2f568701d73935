// WhenModalOpens - drives a modal window from a test: `action` runs on the
// window as soon as one is open (looked for every few milliseconds, for at
// most five seconds), from inside the window's own event loop.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace lorrow::ui::test {

inline void WhenModalOpens(std::function<void(QWidget*)> action) {
    auto* timer = new QTimer();
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr && ++*tries < 1000) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        if (modal != nullptr) {
            action(modal);
        }
    });
    timer->start(5);
}

}  // namespace lorrow::ui::test
