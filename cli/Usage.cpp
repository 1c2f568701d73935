#include "cli/Usage.h"

#include <unistd.h>

#include "cli/Session.h"
#include "cli/Terminal.h"

namespace lorrow::cli {

namespace {

struct CCommandHelp {
    std::string_view name;
    std::string_view text;
};

constexpr CCommandHelp kCommands[] = {
    {"check",
     "Usage: lorrow-cli check\n"
     "Runs one check-mail cycle on the list folder: reads the list's mailbox, answers\n"
     "commands, files and forwards posts, and sends what is queued. On a moderated\n"
     "list each post is shown on the terminal to accept (a), reject (r) or ignore (i);\n"
     "without a terminal every post waits on the server (see `lorrow-cli held`).\n"
     "Messages go to stderr and to the activity log; a progress line shows on a\n"
     "terminal. SIGINT (Ctrl+C) or SIGTERM lets the cycle end first; questions not\n"
     "yet answered then leave their posts waiting. Exits 0 when the cycle ran to its\n"
     "end, 1 when it gave up, 2 when a server setting is missing.\n"},
    {"run",
     "Usage: lorrow-cli run\n"
     "Checks mail every \"Check Interval\" minutes (first at start when\n"
     "\"CheckmailOnStart\" is 1) until SIGTERM or SIGINT. A signal during a cycle lets\n"
     "the cycle end first. Made for a systemd service (see lorrow.service). Exits 0\n"
     "when stopped, 2 when no interval is set.\n"},
    {"digest",
     "Usage: lorrow-cli digest [--yes]\n"
     "Compiles the digest of the collected posts and sends it to the digest members,\n"
     "as \"Compile/Send Digest Now\" does. On a terminal it asks first, unless --yes is\n"
     "given; without a terminal it sends. Exits 0 when a digest went out.\n"},
    {"held",
     "Usage: lorrow-cli held\n"
     "Lists the posts of a moderated list that the latest check by lorrow-cli left\n"
     "waiting on the server (from LRWHeld.txt).\n"},
    {"members",
     "Usage: lorrow-cli members [list|digest] [show | add ADDRESS | remove ADDRESS |\n"
     "                          status ADDRESS STATUS | import FILE | export [--force] FILE |\n"
     "                          pending | approve ADDRESS | drop ADDRESS |\n"
     "                          bounces | reenable ADDRESS]\n"
     "Shows or changes the mailing list (default) or the digest list, as the\n"
     "maintenance pages do. A new member is \"Active\" (\"Active RO\" in newsletter\n"
     "mode). STATUS is one of: Active, \"Active RO\", \"Active PO\", InActive, Banned.\n"
     "Import and export files hold one \"address,status\" line per member; an export\n"
     "does not replace an existing file unless --force is given (or it is confirmed\n"
     "on a terminal). `pending` lists the subscription requests that wait for their\n"
     "owner's reply; `approve` applies an address's requests as its confirmation\n"
     "would (the reply goes out with the next check), `drop` forgets them.\n"
     "`bounces` lists the members whose mail comes back (address, score, last\n"
     "bounce day, and the status kept while the list holds them back); `reenable`\n"
     "gives such a member its kept status back and forgets its score.\n"},
    {"settings",
     "Usage: lorrow-cli settings [show | get KEY | set KEY [VALUE]]\n"
     "Shows or changes the keys of Lorrow.ini, with the settings pages' rules (numbers\n"
     "and their ranges, flags 0 or 1). KEY is a key's name, e.g. \"POP Server\" or\n"
     "\"Check Interval\" (quote names with blanks). A password (\"Password\",\n"
     "\"RAS Password\") takes no VALUE: it is read from the terminal without echo, or\n"
     "as one line of standard input, and stored encoded; `get` and `show` never print\n"
     "it.\n"},
};

}  // namespace

std::string Overview() {
    std::string text =
        "Usage: lorrow-cli [-C DIR] COMMAND [ARGUMENTS]\n"
        "Runs the Lorrow mailing-list server without a window, on the list folder: the\n"
        "working folder, or DIR. It uses the same files as the desktop program\n"
        "(Lorrow.ini, the member lists, the message files, QKLog.txt), and the two never\n"
        "run a cycle on one folder at the same time (the lock file Lorrow.lock).\n"
        "\n"
        "Commands:\n"
        "  check      one check-mail cycle\n"
        "  run        check on the configured interval until stopped\n"
        "  digest     compile and send the digest\n"
        "  held       list the posts waiting for moderation\n"
        "  members    show or change the mailing list or the digest list\n"
        "  settings   show or change Lorrow.ini\n"
        "\n"
        "Options:\n"
        "  -C DIR     work on the list folder DIR\n"
        "  -h, --help this help; `lorrow-cli COMMAND --help` for a command's\n"
        "\n"
        "Exit status: 0 done, 1 failed (the reason went to stderr), 2 usage or settings\n"
        "error.\n";
    return text;
}

std::string CommandHelp(std::string_view command) {
    for (const CCommandHelp& entry : kCommands) {
        if (entry.name == command) {
            return std::string(entry.text);
        }
    }
    return {};
}

bool WantsHelp(const Arguments& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            return true;
        }
    }
    return false;
}

int UsageError(std::string_view command, const std::string& problem) {
    std::string where =
        command.empty() ? "lorrow-cli --help" : "lorrow-cli " + std::string(command) + " --help";
    WriteText(STDERR_FILENO, "lorrow-cli: " + problem + "\nTry '" + where + "'.\n");
    return kExitUsage;
}

}  // namespace lorrow::cli
