// CSession - lorrow-cli's composition of the engine on the working folder:
// the terminal operator interface, no dial-up (the dial-up library has a
// window of its own), and CLorrowDlg on "Lorrow.ini" of the working folder.
//
// The commands that talk to the servers run through it: one cycle, the
// scheduler loop and the digest. Each returns the program's exit code.
#pragma once

#include <functional>
#include <string>

#include "cli/TerminalUi.h"
#include "engine/Dialup.h"
#include "engine/LorrowDlg.h"

namespace lorrow::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// LogRecovered - writes the log line of an interrupted cycle that a command
// finished or undone (CFolderWrite) into the activity log; nothing for none.
void LogRecovered(COperatorUi& ui, const std::string& recovered);

class CSession {
public:
    CSession();

    CTerminalUi& Ui() { return ui_; }
    CLorrowDlg& Engine() { return engine_; }

    // Open - the start-up's files: settings, counts, log, lists.
    void Open();
    // CheckOnce - one cycle: 0 when it ran to its end, 2 when a server
    // setting is missing (shown), 1 when it gave up (shown).
    int CheckOnce();
    // RunScheduled - the start-up (its optional first check), then a cycle
    // each check interval until SIGTERM or SIGINT; a signal during a cycle
    // lets it end first. 2 when no interval is set. `afterCycle` runs after
    // each cycle.
    int RunScheduled(const std::function<void()>& afterCycle);
    // SendDigest - the digest command: 0 when a digest went out.
    int SendDigest();

private:
    // AfterCycle - records the posts the cycle left waiting (a moderated
    // list's, after a cycle that ran to its end).
    void AfterCycle(bool completed);
    bool ServerSettingsComplete();
    void NoteDialup();

    CTerminalUi ui_;
    CNoDialup dialup_;
    CLorrowDlg engine_;
    bool dialupNoted_ = false;
};

}  // namespace lorrow::cli
