// CLorrowApp - prepares the program and runs the main window for the life of
// the program.
//
// Run: starts the networking layer (the program must survive a peer that
// closes a socket mid-write, so SIGPIPE is ignored, and a socket must be
// obtainable); on failure shows "Windows sockets initialization failed." and
// ends with 1. Otherwise chooses the list folder (CListFolderChoice: the
// folder named on the command line, the working folder when it holds a list,
// the folder used last, or the user's answer; none chosen ends the program
// with 0 and nothing written), makes it the working folder, fixes the
// configuration path (that folder + "/Lorrow.ini"), begins reading the
// folder's large files on other cores (CStartUpReads), makes the main window
// with its tray icon and notifications (CDesktopIntegration), runs the
// engine's start-up and puts the window where it stood last for that folder
// before it is first shown, and returns when the window closes (its place
// saved). A window closed for File > Open List Folder... or
// a recent folder is followed by a new one on that folder.
#pragma once

#include <QString>
#include <string>

namespace lorrow::ui {

class CLorrowApp {
public:
    static constexpr const char* kSocketsFailedText = "Windows sockets initialization failed.";

    // Run - `folderArgument` is the folder named on the command line, or
    // empty.
    int Run(const QString& folderArgument);

    // The configuration path for the present working folder; empty when the
    // working folder cannot be named.
    static std::string ConfigPath();
    // WriteProblem - the system's reason why no file can be made in
    // `folder`, or empty when one can.
    static std::string WriteProblem(const QString& folder);
    // StartNetworking - false when the program cannot use sockets.
    static bool StartNetworking();
};

}  // namespace lorrow::ui
