// CLorrowApp - prepares the program and runs the main window for the life of
// the program.
//
// Run: starts the networking layer (the program must survive a peer that
// closes a socket mid-write, so SIGPIPE is ignored, and a socket must be
// obtainable); on failure shows "Windows sockets initialization failed." and
// ends with 1. Otherwise fixes the configuration path (the working folder at
// start + "/Lorrow.ini"), makes the main window, runs the engine's start-up
// before the window is first shown, and returns when the window closes.
#pragma once

#include <string>

namespace lorrow::ui {

class CLorrowApp {
public:
    static constexpr const char* kSocketsFailedText = "Windows sockets initialization failed.";

    int Run();

    // The configuration path for the present working folder; empty when the
    // working folder cannot be named.
    static std::string ConfigPath();
    // StartNetworking - false when the program cannot use sockets.
    static bool StartNetworking();
};

}  // namespace lorrow::ui
