// ShownHook - a measurement hook for the start-up benchmark (bench/startup).
//
// When the environment variable LORROW_SHOWN_FD holds the number of an open
// file descriptor, the first expose of the top-level window with the given
// object name, once handled (the window laid out and painted), writes one line
// "shown <CLOCK_MONOTONIC nanoseconds> <window title>\n" to that descriptor
// and ends the program's event loops, so that the program returns from its
// main as after a quit. Without the variable nothing is installed and
// nothing changes.
//
// Header only and toolkit only, so that the benchmark's minimal reference
// window is measured by the very same code as the program.
#pragma once

#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <string>

namespace lorrow::ui {

inline constexpr const char* kShownFdVariable = "LORROW_SHOWN_FD";

class CShownHook : public QObject {
public:
    CShownHook(int fd, QString windowName) : fd_(fd), windowName_(std::move(windowName)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Expose || !watched->isWindowType() ||
            !static_cast<QWindow*>(watched)->isExposed()) {
            return false;
        }
        QWidget* shown = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->windowHandle() == watched && widget->objectName() == windowName_) {
                shown = widget;
            }
        }
        if (shown == nullptr) {
            return false;
        }
        qApp->removeEventFilter(this);
        // Queued: runs once the expose has been handled, the window painted.
        QString title = shown->windowTitle();
        QMetaObject::invokeMethod(
            qApp,
            [fd = fd_, title] {
                timespec now{};
                ::clock_gettime(CLOCK_MONOTONIC, &now);
                std::string line = "shown " + std::to_string(now.tv_sec * 1000000000LL + now.tv_nsec) + " " +
                                   title.toStdString() + "\n";
                (void)!::write(fd, line.data(), line.size());
                ::close(fd);
                QCoreApplication::exit(0);
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    int fd_;
    QString windowName_;
};

// InstallShownHook - installs the hook on the application for the window
// named `windowName` when LORROW_SHOWN_FD is set to a descriptor number.
inline void InstallShownHook(const QString& windowName) {
    const char* value = std::getenv(kShownFdVariable);
    if (value == nullptr || *value == '\0') {
        return;
    }
    char* end = nullptr;
    long fd = std::strtol(value, &end, 10);
    if (*end != '\0' || fd < 0 || fd > 65535) {
        return;
    }
    qApp->installEventFilter(new CShownHook(static_cast<int>(fd), windowName));
}

}  // namespace lorrow::ui
