/*
 * Holds the help texts of lorrow-cli and the common way to report wrong arguments. The text
 * functions return strings and leave the writing to their caller; only UsageError writes, to
 * stderr, and it returns the exit status for the command to pass on. A command's name appears in
 * three places: its entry in kCommands, its line in Overview, and the name a command hands to
 * UsageError, which builds the hint from it. These are separate literals that nothing compares, so
 * a command that is added or renamed has to be changed in each of them by hand.
 */
#include "cli/Usage.h"

#include <unistd.h>

#include "LorrowVersion.h"

#include "cli/Session.h"
#include "cli/Terminal.h"

namespace lorrow::cli {

namespace {

// Both views point at string literals, which live as long as the program, so the table can be
// constexpr and needs no cleanup. Text built at run time would not fit here, because a view does
// not keep its characters alive.
struct CCommandHelp {
    std::string_view name;
    std::string_view text;
};

// These texts are prose that must follow the code by hand: in `signin`, status 1 for "none is
// held" is what Status returns when signedIn is false, and in `settings`, "an unknown KEY" stands
// for the kExitUsage return after Key gives null. Adjacent literals are joined without a
// separator, so each line carries its own "\n", and the comma after the name is what keeps it
// apart from the text. Each text ends in a line feed and can be written out as it is.
constexpr CCommandHelp kCommands[] = {
    {"check",
     "Usage: lorrow-cli check\n"
     "Runs one check-mail cycle on the list folder: reads the list's mailbox, answers\n"
     "commands, files and forwards posts, and sends what is queued. On a moderated\n"
     "list each post is shown on the terminal to accept (a), reject (r) or ignore (i);\n"
     "without a terminal every post waits on the server (see `lorrow-cli held`).\n"
     "Messages go to stderr and to the activity log; a progress line shows on a\n"
     "terminal. SIGINT (Ctrl+C) or SIGTERM lets the cycle end first; questions not\n"
     "yet answered then leave their posts waiting.\n"
     "\n"
     "Exit status:\n"
     "  0  the cycle ran to its end\n"
     "  1  the cycle gave up (the reason went to stderr and the activity log), or\n"
     "     another program works on the folder\n"
     "  2  a server setting is missing, or a usage error\n"},
    {"run",
     "Usage: lorrow-cli run\n"
     "Checks mail every \"Check Interval\" minutes (first at start when\n"
     "\"CheckmailOnStart\" is 1) until SIGTERM or SIGINT. A signal during a cycle lets\n"
     "the cycle end first. Made for a systemd service (see lorrow.service); a cycle\n"
     "that gives up is logged and the next one runs at its time.\n"
     "\n"
     "Exit status:\n"
     "  0  stopped by a signal\n"
     "  2  no \"Check Interval\" is set, the timer cannot be set, or a usage error\n"},
    {"digest",
     "Usage: lorrow-cli digest [--yes]\n"
     "Compiles the digest of the collected posts and sends it to the digest members,\n"
     "as \"Compile/Send Digest Now\" does. On a terminal it asks first, unless --yes is\n"
     "given; without a terminal it sends.\n"
     "\n"
     "Exit status:\n"
     "  0  a digest went out\n"
     "  1  no digest went out: none collected, declined, or a failure (reported)\n"
     "  2  a usage error\n"},
    {"held",
     "Usage: lorrow-cli held\n"
     "Lists the posts of a moderated list that the latest check by lorrow-cli left\n"
     "waiting on the server (from LRWHeld.txt), and the posts held for moderation\n"
     "by mail with their token and age (from LRWHeld.dat).\n"
     "\n"
     "Exit status:\n"
     "  0  the list was shown (or no check has recorded one)\n"
     "  1  LRWHeld.txt cannot be read\n"
     "  2  a usage error\n"},
    {"moderate",
     "Usage: lorrow-cli moderate approve|reject TOKEN [--note TEXT]\n"
     "Decides a post held for moderation by mail (see `lorrow-cli held` for the\n"
     "tokens), as a moderator's APPROVE or REJECT reply does. The decision is\n"
     "recorded at once and carried out by the next check, since the post waits on\n"
     "the server; a rejection's note is mailed to the author. The first decision\n"
     "for a post wins.\n"
     "\n"
     "Exit status:\n"
     "  0  the decision was recorded\n"
     "  1  unknown or used token, the post was decided already, or the record\n"
     "     cannot be read or written\n"
     "  2  a usage error\n"},
    {"members",
     "Usage: lorrow-cli members [list|digest] [show | add ADDRESS | remove ADDRESS |\n"
     "                          status ADDRESS STATUS | import FILE | export [--force] FILE |\n"
     "                          pending | approve ADDRESS | drop ADDRESS |\n"
     "                          bounces | reenable ADDRESS]\n"
     "Shows or changes the mailing list (default) or the digest list, as the\n"
     "maintenance pages do. A new member is \"Active\" (\"Active RO\" in newsletter\n"
     "mode). STATUS is one of: Active, \"Active RO\", \"Active PO\", InActive, Banned.\n"
     "Export files hold one \"address,status\" line per member; an import also\n"
     "takes one address a line, \"Name <address>\" keeping the name, with the status\n"
     "`add` gives, and names the lines it skipped by number. An export\n"
     "does not replace an existing file unless --force is given (or it is confirmed\n"
     "on a terminal). `pending` lists the subscription requests that wait for their\n"
     "owner's reply; `approve` applies an address's requests as its confirmation\n"
     "would (the reply goes out with the next check), `drop` forgets them.\n"
     "`bounces` lists the members whose mail comes back (address, score, last\n"
     "bounce day, and the status kept while the list holds them back); `reenable`\n"
     "gives such a member its kept status back and forgets its score.\n"
     "\n"
     "Exit status:\n"
     "  0  shown, or changed and saved\n"
     "  1  the change was refused or not saved (the reason went to stderr): an\n"
     "     unknown or existing address, a damaged list file, a file that cannot be\n"
     "     read or written, another program working on the folder\n"
     "  2  a usage error (an unknown action or STATUS, a missing argument)\n"},
    {"settings",
     "Usage: lorrow-cli settings [show | get KEY | set KEY [VALUE]]\n"
     "Shows or changes the keys of Lorrow.ini, with the settings pages' rules (numbers\n"
     "and their ranges, flags 0 or 1). KEY is a key's name, e.g. \"POP Server\" or\n"
     "\"Check Interval\" (quote names with blanks). A password (\"Password\",\n"
     "\"RAS Password\") takes no VALUE: it is read from the terminal without echo, or\n"
     "as one line of standard input, and stored encoded; `get` and `show` never print\n"
     "it.\n"
     "\n"
     "Exit status:\n"
     "  0  shown, or set and saved\n"
     "  1  Lorrow.ini cannot be written, or another program works on the folder\n"
     "  2  an unknown KEY, a VALUE out of its range, no password given, or a usage\n"
     "     error\n"},
    {"signin",
     "Usage: lorrow-cli signin [--device] [--no-browser] | signin --status\n"
     "Signs in with OAuth 2.0 for the logins set to OAuth (\"POP Login\" 1, \"SMTP\n"
     "Login\" 3), at the provider of \"OAuth Provider\", and keeps the tokens in\n"
     "LRWOAuth.dat (readable by its owner only). Without --device it prints the address\n"
     "to sign in at (and opens it in the desktop's browser unless --no-browser) and\n"
     "takes the answer on 127.0.0.1; the browser must run on this machine. --device\n"
     "prints a code to enter on any device instead (not offered by Google). --status\n"
     "shows the account, the access token's expiry and whether a refresh token is\n"
     "held.\n"
     "\n"
     "Exit status:\n"
     "  0  signed in (with --status: a sign-in is held)\n"
     "  1  the sign-in failed, was refused or timed out, or (with --status) none is\n"
     "     held\n"
     "  2  a usage error\n"},
};

}  // namespace

// The command list is written out here, not built from kCommands: a command added to the table
// alone would answer to its --help but be missing from this list. The columns are aligned with
// blanks inside the literals, so a longer command name means shifting the other lines too.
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
        "  moderate   approve or reject a post held for moderation by mail\n"
        "  members    show or change the mailing list or the digest list\n"
        "  settings   show or change Lorrow.ini\n"
        "  signin     sign in with OAuth 2.0, or show the sign-in's state\n"
        "\n"
        "Options:\n"
        "  -C DIR     work on the list folder DIR\n"
        "  -h, --help this help; `lorrow-cli COMMAND --help` for a command's\n"
        "  --version  the version of lorrow-cli\n"
        "\n"
        "Exit status: 0 done, 1 failed (the reason went to stderr), 2 usage or settings\n"
        "error.\n";
    return text;
}

// The pieces are joined at compile time as adjacent literals, so LORROW_VERSION has to be a macro
// for a quoted string; a number or a variable would not compile here.
std::string VersionText() {
    return "lorrow-cli " LORROW_VERSION "\n";
}

// Finds a command's help by its exact name, case included: "check" matches, "Check" and "chec" do
// not. The first match wins, so a second entry of the same name would never be shown.
std::string CommandHelp(std::string_view command) {
    for (const CCommandHelp& entry : kCommands) {
        if (entry.name == command) {
            return std::string(entry.text);
        }
    }
    // An unknown name gives an empty string. The caller can tell it from a real answer because no
    // entry in the table has an empty text.
    return {};
}

// An argument that is exactly --help or -h counts in any position, so {"get", "--help"} asks for
// help while {"--helpful"} does not. The test has to come before a command reads its arguments:
// SignInCommand would refuse --help as unknown, and `settings get` would look it up as a key.
bool WantsHelp(const Arguments& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            return true;
        }
    }
    return false;
}

// Writes the problem and a hint, then returns kExitUsage, so a command can report and leave in one
// return statement. A helper that cannot return a status, such as Key in the settings command,
// drops the result, and its caller returns kExitUsage itself.
int UsageError(std::string_view command, const std::string& problem) {
    // An empty command stands for an error that belongs to no command and points at the general
    // help. Otherwise the hint names the command: "signin" with "unknown argument '-x'" gives
    // "lorrow-cli: unknown argument '-x'" and, on the next line, "Try 'lorrow-cli signin --help'."
    std::string where =
        command.empty() ? "lorrow-cli --help" : "lorrow-cli " + std::string(command) + " --help";
    WriteText(STDERR_FILENO, "lorrow-cli: " + problem + "\nTry '" + where + "'.\n");
    return kExitUsage;
}

}  // namespace lorrow::cli
