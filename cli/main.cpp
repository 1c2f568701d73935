// lorrow-cli - the mailing-list server without a window, for servers, cron
// and systemd. It works on the list folder (the working folder or -C DIR)
// with the same files as the desktop program.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/Commands.h"
#include "cli/Session.h"
#include "cli/Terminal.h"

namespace {

using lorrow::cli::Arguments;

struct CCommand {
    const char* name;
    int (*run)(const Arguments&);
};

constexpr CCommand kCommands[] = {
    {"check", lorrow::cli::CheckCommand},     {"run", lorrow::cli::RunCommand},
    {"digest", lorrow::cli::DigestCommand},   {"held", lorrow::cli::HeldCommand},
    {"members", lorrow::cli::MembersCommand}, {"settings", lorrow::cli::SettingsCommand},
    {"signin", lorrow::cli::SignInCommand},   {"moderate", lorrow::cli::ModerateCommand},
};

}  // namespace

int main(int argc, char** argv) {
    using namespace lorrow::cli;
    Arguments arguments(argv + 1, argv + argc);
    size_t at = 0;
    while (at < arguments.size() && !arguments[at].empty() && arguments[at][0] == '-') {
        const std::string& option = arguments[at];
        if (option == "-h" || option == "--help") {
            WriteText(STDOUT_FILENO, Overview());
            return kExitOk;
        }
        if (option == "--version") {
            WriteText(STDOUT_FILENO, VersionText());
            return kExitOk;
        }
        if (option != "-C") {
            return UsageError({}, "unknown option '" + option + "'");
        }
        if (at + 1 >= arguments.size()) {
            return UsageError({}, "-C needs a folder");
        }
        if (::chdir(arguments[at + 1].c_str()) != 0) {
            WriteText(STDERR_FILENO,
                      "lorrow-cli: cannot work in " + arguments[at + 1] + ": " + std::strerror(errno) + "\n");
            return kExitUsage;
        }
        at += 2;
    }
    if (at >= arguments.size()) {
        return UsageError({}, "no command given");
    }
    const std::string name = arguments[at];
    Arguments rest(arguments.begin() + static_cast<long>(at) + 1, arguments.end());
    for (const CCommand& command : kCommands) {
        if (name != command.name) {
            continue;
        }
        if (WantsHelp(rest)) {
            WriteText(STDOUT_FILENO, CommandHelp(name));
            return kExitOk;
        }
        // A server that has gone is an error of the socket, never a signal.
        ::signal(SIGPIPE, SIG_IGN);
        return command.run(rest);
    }
    return UsageError({}, "unknown command '" + name + "'");
}
