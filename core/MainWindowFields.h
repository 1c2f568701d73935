// CMainWindowFields - engine values that the main window shows besides the
// message counters (which live in the settings copy).
#pragma once

#include <string>

namespace lorrow {

struct CMainWindowFields {
    std::string nextCheckText;  // control 1004
    int listMemberCount = 0;    // control 1014: active list members
    int digestMemberCount = 0;  // control 1015: active digest members
};

}  // namespace lorrow
