/*
 * Runs the engine's mail cycles for the command line and turns their outcome into exit codes. Open
 * has to come first, as the checks and the scheduler read the settings it loads. Each cycle,
 * single or scheduled, then passes through AfterCycle, which moves the held posts gathered by the
 * terminal interface into the listing file. The digest bypasses that step.
 */
#include "cli/Session.h"

#include <unistd.h>

#include "cli/StopSignal.h"
#include "core/ActivityLog.h"
#include "platform/Files.h"

namespace lorrow::cli {

namespace {
constexpr const char* kNoDialText =
    "Auto Dialup is on, but lorrow-cli does not dial: it uses the network connection as it is.";
constexpr const char* kNoIntervalText =
    "No check interval is set: set one with lorrow-cli settings set \"Check Interval\" MINUTES.";
}  // namespace

void LogRecovered(COperatorUi& ui, const std::string& recovered) {
    if (recovered.empty()) {
        return;
    }
    CActivityLog log(ui);
    log.PrepareLogFile();
    log.WriteLog(recovered);
}

// The engine is handed ui_ and dialup_, so both must stay declared ahead of it in the class.
CSession::CSession()
    : ui_(STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO), engine_(FullPath("Lorrow.ini"), ui_, dialup_) {
    ui_.Watch(engine_.Context().message);
}

void CSession::Open() {
    engine_.OpenFolder();
}

bool CSession::ServerSettingsComplete() {
    const CSettings& settings = engine_.Context().settings;
    return !settings.popServer.empty() && !settings.smtpServer.empty() && !settings.userId.empty() &&
           (!settings.password.empty() || PopUsesOAuth(settings));
}

void CSession::NoteDialup() {
    if (!dialupNoted_ && engine_.Context().settings.autoDialup != 0) {
        ui_.Tell(kNoDialText);
        dialupNoted_ = true;
    }
}

// The gathered posts are cleared on every path, or the next cycle could record them again. A cycle
// that gave up leaves the earlier listing file as it is, and a failed write is told without
// changing the exit code.
void CSession::AfterCycle(bool completed) {
    NoteDialup();
    if (!completed || engine_.Context().settings.moderatedList == 0) {
        ui_.Held().clear();
        return;
    }
    std::string error;
    if (!WriteHeldPosts(ui_.Held(), error)) {
        ui_.Tell(error);
    }
    ui_.Held().clear();
}

int CSession::CheckOnce() {
    bool completed = engine_.CheckMail();
    AfterCycle(completed);
    if (completed) {
        return kExitOk;
    }
    return ServerSettingsComplete() ? kExitFailed : kExitUsage;
}

int CSession::RunScheduled(const std::function<void()>& afterCycle) {
    if (engine_.Context().settings.checkInterval <= 0) {
        ui_.Tell(kNoIntervalText);
        return kExitUsage;
    }
    int minutes = engine_.Context().settings.checkInterval;
    bool firstCheck = engine_.Context().settings.checkmailOnStart != 0;
    if (firstCheck) {
        AfterCycle(engine_.CheckMail());
        // The check may have reloaded the settings: with 15 minutes read before it, a new 30 takes
        // over, while 0 keeps 15.
        int reloaded = engine_.Context().settings.checkInterval;
        minutes = reloaded > 0 ? reloaded : minutes;
    }
    if (!engine_.SetCheckInterval(minutes)) {
        return kExitUsage;
    }
    engine_.ShowNextCheckTime(minutes);
    if (firstCheck) {
        afterCycle();
    }
    // A stop during a cycle is seen here before another sleep begins; the period is asked anew
    // each round, so that a changed interval can take effect.
    while (!StopRequested() && SleepUnlessStopped(ui_.CheckPeriod())) {
        AfterCycle(engine_.OnCheckTimer());
        afterCycle();
        // The cycle reloaded the settings: a changed interval takes effect
        // from now, as the Preferences page would set it (an interval of 0
        // keeps the running one: stopping is the signal's job).
        int reloaded = engine_.Context().settings.checkInterval;
        if (reloaded > 0 && reloaded != minutes) {
            minutes = reloaded;
            engine_.SetCheckInterval(minutes);
        }
    }
    // A stop by signal ends in 0 even if some cycles gave up.
    return kExitOk;
}

int CSession::SendDigest() {
    return engine_.CompileAndSendDigest() ? kExitOk : kExitFailed;
}

}  // namespace lorrow::cli
