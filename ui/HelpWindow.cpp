/*
 * Shows the help file in a text browser inside a window owned by the caller's widget. Each request
 * looks among the owner's direct children for an existing help window before making one, then
 * looks for the file again, loads it and brings the window to the front.
 */
#include "ui/HelpWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/ProgramIcon.h"

namespace lorrow::ui {

namespace {
constexpr const char* kHelpFileName = "lorrow-help.html";
}  // namespace

// Qt::Window gives the dialog a window of its own although it has a parent; the parent still
// deletes it.
CHelpWindow::CHelpWindow(QWidget* owner) : QDialog(owner, Qt::Window), browser_(new QTextBrowser(this)) {
    setObjectName("help");
    setWindowTitle("Lorrow Help");
    setWindowIcon(ProgramIcon());
    browser_->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(720, 560);
}

QString CHelpWindow::HelpFile() {
    const QString candidates[] = {
        QDir(QCoreApplication::applicationDirPath())
            .filePath(QStringLiteral("../share/lorrow/") + kHelpFileName),
        QStringLiteral(LORROW_SOURCE_DOCS "/") + kHelpFileName,
    };
    // The first candidate that exists wins, so the file beside the program goes before the one in
    // the source tree.
    for (const QString& candidate : candidates) {
        if (QFileInfo::exists(candidate)) {
            return QFileInfo(candidate).canonicalFilePath();
        }
    }
    return {};
}

CHelpWindow* CHelpWindow::ShowContents(QWidget* owner) {
    auto* help = owner->findChild<CHelpWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (help == nullptr) {
        help = new CHelpWindow(owner);
    }
    QString file = HelpFile();
    if (file.isEmpty()) {
        help->browser_->setPlainText("The help file lorrow-help.html was not found.");
    } else {
        help->browser_->setSource(QUrl::fromLocalFile(file));
        help->browser_->scrollToAnchor("contents");
    }
    help->show();
    help->raise();
    help->activateWindow();
    return help;
}

}  // namespace lorrow::ui
