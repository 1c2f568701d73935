// The commands that talk to the servers (check, run, digest) and the list of
// held posts.
#include <unistd.h>

#include "cli/Commands.h"
#include "cli/HeldPosts.h"
#include "cli/Session.h"
#include "cli/StopSignal.h"
#include "cli/Terminal.h"
#include "platform/Files.h"

namespace lorrow::cli {

namespace {

// Summary - the main window's counts after a command, on standard output.
void PrintSummary(CSession& session) {
    // The counts are read from the engine as it stands, so callers print them after a failed cycle
    // too.
    CLorrowDlg& engine = session.Engine();
    CMessageStore& messages = engine.Messages();
    const CMainWindowFields& window = engine.Context().window;
    std::string text = "Members: " + std::to_string(window.listMemberCount) + " on the list, " +
                       std::to_string(window.digestMemberCount) + " on the digest.\n" +
                       "Messages: " + std::to_string(messages.Counter(MessageKind::Master)) + " posts, " +
                       std::to_string(messages.Counter(MessageKind::Command)) + " commands, " +
                       std::to_string(messages.Counter(MessageKind::Digest)) + " in the digest, " +
                       std::to_string(messages.Counter(MessageKind::Private)) + " private.\n";
    // The line is left out while the engine has no next check time to show.
    if (!window.nextCheckText.empty()) {
        text += "Next check: " + window.nextCheckText + "\n";
    }
    WriteText(STDOUT_FILENO, text);
}

}  // namespace

int CheckCommand(const Arguments& arguments) {
    if (!arguments.empty()) {
        return UsageError("check", "check takes no arguments");
    }
    // Installed before the session opens, so that a signal arriving while the files are read
    // already meets the handler.
    InstallStopSignals();
    CSession session;
    session.Open();
    int result = session.CheckOnce();
    // Printed whatever the result; the exit code is CheckOnce's alone.
    PrintSummary(session);
    return result;
}

int RunCommand(const Arguments& arguments) {
    if (!arguments.empty()) {
        return UsageError("run", "run takes no arguments");
    }
    InstallStopSignals();
    CSession session;
    session.Open();
    // The callback runs only inside RunScheduled, so its reference to the session stays valid.
    int result = session.RunScheduled([&] { PrintSummary(session); });
    // RunScheduled also returns when no interval is set, so the signal is named only if one came.
    if (StopRequested()) {
        session.Ui().Tell("Stopped by signal " + std::to_string(StopSignalNumber()) + ".");
    }
    return result;
}

int DigestCommand(const Arguments& arguments) {
    bool yes = false;
    // Arguments are checked before a session exists, so a mistyped one ends with no folder opened
    // and nothing sent.
    for (const std::string& argument : arguments) {
        if (argument == "--yes" || argument == "-y") {
            yes = true;
        } else {
            return UsageError("digest", "unknown argument '" + argument + "'");
        }
    }
    InstallStopSignals();
    CSession session;
    // The command is the request: without a terminal to ask, it is the yes.
    session.Ui().SetStandingAnswer(true);
    // Both answers are set before Open, so a question raised while the folder opens finds them in
    // place.
    if (yes) {
        session.Ui().AnswerQuestions(true);
    }
    session.Open();
    int result = session.SendDigest();
    PrintSummary(session);
    return result;
}

// Works from the two record files alone, without opening a session.
int HeldCommand(const Arguments& arguments) {
    if (!arguments.empty()) {
        return UsageError("held", "held takes no arguments");
    }
    std::string text;
    // A missing listing is no error: the posts held by mail are still shown and the exit code is
    // 0.
    if (!FileExists(kHeldPostsFileName)) {
        WriteText(STDOUT_FILENO,
                  "No check by lorrow-cli has recorded held posts in this folder.\n" + HeldByMailText());
        return kExitOk;
    }
    int reason = 0;
    if (!ReadWholeFile(kHeldPostsFileName, text, &reason)) {
        WriteText(STDERR_FILENO, std::string("lorrow-cli: Unable to read ") + kHeldPostsFileName + " (" +
                                     std::to_string(reason) + ")\n");
        return kExitFailed;
    }
    // Line feeds are kept because both parts are laid out in lines.
    WriteText(STDOUT_FILENO, Printable(text + HeldByMailText(), LineFeeds::Kept));
    return kExitOk;
}

}  // namespace lorrow::cli
