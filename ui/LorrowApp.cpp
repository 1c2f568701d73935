#include "ui/LorrowApp.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QAbstractEventDispatcher>
#include <QDir>

#include "engine/StartUpReads.h"
#include "platform/PendingWrites.h"
#include "ui/DesktopIntegration.h"
#include "ui/ImageWarmUp.h"
#include "ui/ListFolderChoice.h"
#include "ui/MainWindow.h"
#include "ui/MessageBoxes.h"
#include "ui/QKDialup.h"
#include "ui/SingleInstance.h"
#include "ui/Text.h"

namespace lorrow::ui {

bool CLorrowApp::StartNetworking() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (::sigaction(SIGPIPE, &ignore, nullptr) != 0) {
        return false;
    }
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    if (probe < 0) {
        return false;
    }
    ::close(probe);
    return true;
}

std::string CLorrowApp::WriteProblem(const QString& folder) {
    std::string probe = FromQt(folder) + "/.lorrow-write-test-XXXXXX";
    int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        return std::strerror(errno);
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

std::string CLorrowApp::ConfigPath() {
    std::vector<char> folder(PATH_MAX + 1, '\0');
    if (::getcwd(folder.data(), folder.size()) == nullptr) {
        return {};
    }
    std::string path = folder.data();
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path + "Lorrow.ini";
}

int CLorrowApp::Run(const QString& folderArgument) {
    if (!StartNetworking()) {
        ShowMessageBox(nullptr, kSocketsFailedText, MessageIcon::Exclamation);
        return 1;
    }
    CListFolderChoice choice;
    QString folder = choice.Choose(folderArgument, QDir::currentPath());
    if (folder.isEmpty()) {
        return 0;
    }
    std::unique_ptr<CDialup> dialup = MakeProgramDialup();
    // Whenever the event loop goes idle, what the program held back (its
    // log) is written out first.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [] { FlushPendingWrites(); });
    }
    while (!folder.isEmpty()) {
        std::string problem = WriteProblem(folder);
        if (!problem.empty()) {
            // Named once, with the system's reason, rather than as one box
            // per file the start-up would fail to make.
            ShowMessageBox(nullptr,
                           "Lorrow cannot write in the list folder " + FromQt(folder) + ": " + problem +
                               ". Choose another folder for the list.",
                           MessageIcon::Stop);
            folder = CListFolderChoice::PickFolder(nullptr, QDir::homePath());
            continue;
        }
        if (!QDir::setCurrent(folder)) {
            ShowMessageBox(nullptr, "Unable to work in the folder " + FromQt(folder), MessageIcon::Stop);
            return 1;
        }
        std::string configPath = ConfigPath();
        if (configPath.empty()) {
            ShowMessageBox(nullptr, "The working folder cannot be named.", MessageIcon::Stop);
            return 1;
        }
        CSingleInstance instance(folder);
        if (!instance.Claim()) {
            // The folder's window, raised by the process that has it.
            return 0;
        }
        // The folder's large files are read on other cores while the window
        // is made; the start-up takes what is still current.
        CStartUpReads reads;
        reads.Begin();
        // The image plugins the window's first frame needs load meanwhile on
        // another core (after the readers have started: see CImageWarmUp).
        CImageWarmUp images;
        CMainWindow window(configPath, *dialup, /*settingsFirst=*/true);
        CDesktopIntegration desktop(window, folder);
        instance.onRaise = [&window] {
            window.showNormal();
            window.raise();
            window.activateWindow();
        };
        window.SetFolderChoice(&choice);
        window.StartUp(&reads);
        desktop.RestoreGeometry();
        window.exec();
        desktop.SaveGeometry();
        folder = window.NextFolder();
        if (!folder.isEmpty()) {
            choice.Remember(folder);
        }
    }
    return 0;
}

}  // namespace lorrow::ui
