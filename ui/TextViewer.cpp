/*
 * Tries the ways to show a file in a fixed order: an installed launcher, the viewer program, the
 * desktop's handler. The first one present decides the result; if its start fails, the next is not
 * tried.
 */
#include "ui/TextViewer.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "platform/PendingWrites.h"

namespace lorrow::ui {

namespace {

ViewerLauncher& Launcher() {
    static ViewerLauncher launcher;
    return launcher;
}

QString FindViewer() {
    QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(kViewerProgram);
    if (QFileInfo(beside).isExecutable()) {
        return beside;
    }
    return QStandardPaths::findExecutable(kViewerProgram);
}

}  // namespace

ViewerLauncher SetViewerLauncher(ViewerLauncher launcher) {
    ViewerLauncher previous = std::move(Launcher());
    Launcher() = std::move(launcher);
    return previous;
}

bool StartTextViewer(const QString& file) {
    // The viewer may be showing the log: every entry made is in the file.
    FlushPendingWrites();
    if (Launcher()) {
        // A copy, so that a launcher which calls SetViewerLauncher does not destroy the function
        // it is running in.
        ViewerLauncher launcher = Launcher();
        return launcher(file);
    }
    QString viewer = FindViewer();
    if (!viewer.isEmpty()) {
        // The working folder is passed on because `file` may be relative to it.
        return QProcess::startDetached(viewer, {file}, QDir::currentPath());
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::current().absoluteFilePath(file)));
}

}  // namespace lorrow::ui
