#include "ui/LorrowApp.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <vector>

#include "ui/MainWindow.h"
#include "ui/MessageBoxes.h"
#include "ui/QKDialup.h"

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

int CLorrowApp::Run() {
    if (!StartNetworking()) {
        ShowMessageBox(nullptr, kSocketsFailedText, MessageIcon::Exclamation);
        return 1;
    }
    std::string configPath = ConfigPath();
    if (configPath.empty()) {
        ShowMessageBox(nullptr, "The working folder cannot be named.", MessageIcon::Stop);
        return 1;
    }
    std::unique_ptr<CDialup> dialup = MakeProgramDialup();
    CMainWindow window(configPath, *dialup);
    window.StartUp();
    window.exec();
    return 0;
}

}  // namespace lorrow::ui
