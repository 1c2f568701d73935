// lorrow-cli signin - the OAuth 2.0 sign-in from a terminal: the browser
// flow (the address printed, and opened when a desktop is at hand) or the
// device flow (a code to enter on any device), and the state of the tokens.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/Commands.h"
#include "cli/Session.h"
#include "cli/StopSignal.h"
#include "cli/Terminal.h"
#include "core/Settings.h"
#include "mail/oauth/OAuthSignIn.h"
#include "platform/Clock.h"
#include "platform/Files.h"

#include <vector>

// POSIX leaves declaring environ to the program; posix_spawnp needs it to hand the opener this
// process's environment.
extern char** environ;

namespace lorrow::cli {

namespace {

// The terminal's side of the sign-in: COAuthSignIn gets this object and calls back into it to show
// an address or a device code and to learn whether to go on waiting. The text is written before
// any opener is started, so the flow can be completed by hand whatever the opener does.
class CTerminalSignInUi : public COAuthSignInUi {
public:
    explicit CTerminalSignInUi(bool openBrowser) : openBrowser_(openBrowser) {}

    void OpenAddress(const std::string& url) override {
        WriteText(STDOUT_FILENO, "Open this address in a browser and sign in:\n\n  " + url +
                                     "\n\nWaiting for the answer (at most 5 minutes; Ctrl+C gives up)...\n");
        if (openBrowser_) {
            // The desktop's own opener, when there is one; its failure
            // leaves the printed address.
            pid_t child = 0;
            // The address is an argument of its own and no shell is involved, so an "&" or "?" in
            // its query reaches the opener unchanged.
            const char* argv[] = {"xdg-open", url.c_str(), nullptr};
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            // Whatever the opener prints goes to /dev/null; on the shared terminal it would mix
            // with the address and the waiting text.
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
            // posix_spawnp looks the opener up in PATH and returns an error number instead of
            // setting errno. Only on 0 is the child's pid valid and kept for KeepWaiting to
            // collect.
            if (::posix_spawnp(&child, "xdg-open", &actions, nullptr, const_cast<char**>(argv), environ) ==
                0) {
                children_.push_back(child);
            }
            posix_spawn_file_actions_destroy(&actions);
        }
    }
    void ShowDeviceCode(const std::string& uri, const std::string& code) override {
        WriteText(STDOUT_FILENO, "On any device, open\n\n  " + uri + "\n\nand enter the code\n\n  " + code +
                                     "\n\nWaiting for the sign-in (Ctrl+C gives up)...\n");
    }
    // Polled during the wait. WNOHANG makes waitpid return at once, so an opener that has ended is
    // collected and one still running does not hold up the sign-in. A pid collected earlier just
    // yields an error, which is ignored.
    bool KeepWaiting() override {
        for (pid_t child : children_) {
            ::waitpid(child, nullptr, WNOHANG);
        }
        return !StopRequested();
    }

private:
    bool openBrowser_;
    std::vector<pid_t> children_;
};

// The state is read and worded against the same instant, so an expiry cannot fall between the two.
// The exit status tells a script whether a sign-in is held.
int Status() {
    std::time_t now = CurrentTime();
    CSignInState state = ReadSignInState(now);
    WriteText(STDOUT_FILENO, SignInStateText(state, now) + "\n");
    return state.signedIn ? kExitOk : kExitFailed;
}

}  // namespace

// All arguments are checked before anything is done, so an unknown one is refused even after
// --status. --status wins over --device and returns before the settings are loaded or any signal
// handler is set.
int SignInCommand(const Arguments& arguments) {
    bool device = false;
    bool browser = true;
    bool status = false;
    for (const std::string& argument : arguments) {
        if (argument == "--device") {
            device = true;
        } else if (argument == "--no-browser") {
            browser = false;
        } else if (argument == "--status") {
            status = true;
        } else {
            return UsageError("signin", "unknown argument '" + argument + "'");
        }
    }
    if (status) {
        return Status();
    }
    CSettings settings;
    LoadSettings(FullPath("Lorrow.ini"), settings);
    // Needed before the flow starts: KeepWaiting learns of Ctrl+C only from the noted signal, and
    // without the handler SIGINT would end the process on the spot.
    InstallStopSignals();
    CTerminalSignInUi ui(browser);
    COAuthSignIn signIn(settings, ui);
    std::string message;
    bool done = device ? signIn.WithDevice(message) : signIn.WithBrowser(message);
    WriteText(done ? STDOUT_FILENO : STDERR_FILENO, (done ? "" : "lorrow-cli: ") + message + "\n");
    return done ? kExitOk : kExitFailed;
}

}  // namespace lorrow::cli
