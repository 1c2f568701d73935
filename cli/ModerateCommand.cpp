// lorrow-cli moderate - decides a post held for moderation by mail from a
// shell, and the by-mail part of `lorrow-cli held`.
#include <unistd.h>

#include <ctime>

#include "cli/Commands.h"
#include "cli/Session.h"
#include "cli/Terminal.h"
#include "cli/TerminalUi.h"
#include "engine/FolderLock.h"
#include "engine/FolderWrite.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "processing/Moderation.h"

namespace lorrow::cli {

namespace {

constexpr std::string_view kCommand = "moderate";

// Printable - `text` with control characters (a header may hold any) shown
// as "?", so that the listing cannot move the terminal's cursor.
std::string Printable(const std::string& text) {
    std::string shown;
    for (char c : text) {
        // Compared as unsigned: where char is signed, a UTF-8 byte such as 0xC3 would be negative,
        // fall below 0x20 and turn into "?".
        unsigned char u = static_cast<unsigned char>(c);
        shown += u < 0x20 || u == 0x7f ? '?' : c;
    }
    return shown;
}

// Age - the time since `held`, rounded down to whole minutes, hours or days: 3599 s gives "59
// min", 7200 s "2 h", 172799 s "47 h" and 172800 s "2 days", so "1 days" cannot appear.
std::string Age(std::time_t held) {
    long long seconds = static_cast<long long>(CurrentTime() - held);
    // A clock set back since the post was held would give a negative age; it shows as "0 min".
    if (seconds < 0) {
        seconds = 0;
    }
    if (seconds < 3600) {
        return std::to_string(seconds / 60) + " min";
    }
    if (seconds < 2 * 86400) {
        return std::to_string(seconds / 3600) + " h";
    }
    return std::to_string(seconds / 86400) + " days";
}

}  // namespace

std::string HeldByMailText() {
    if (!FileExists(kHeldRecordFile)) {
        return {};
    }
    CHeldRecord record;
    std::string error;
    int reason = 0;
    // A record that fails to load becomes a line of the returned text, so `held` still prints its
    // other part and keeps its exit code.
    switch (CHeldRecord::Load(record, error, reason)) {
        case CHeldRecord::LoadResult::Unreadable:
            return std::string("\n") + kHeldRecordFile + " cannot be read (" + std::to_string(reason) +
                   ").\n";
        case CHeldRecord::LoadResult::Damaged:
            return std::string("\n") + kHeldRecordFile + " is damaged (" + error + ").\n";
        default:
            break;
    }
    std::string text;
    int open = 0;
    for (const CHeldEntry& entry : record.entries) {
        // A used entry is neither listed nor counted; one decided but not yet used is still both,
        // with its decision shown below.
        if (entry.used != 0) {
            continue;
        }
        ++open;
        text += "\nToken: " + entry.token + "\nAge: " + Age(entry.held) + "\nFrom: " + Printable(entry.from) +
                "\nSubject: " + Printable(entry.subject) + "\nDate: " + Printable(entry.date) + "\n";
        text += "Moderators mailed: " + std::string(entry.mailed != 0 ? "yes" : "not yet") + "\n";
        if (entry.decision != HeldDecision::None) {
            text += std::string("Decided: ") +
                    (entry.decision == HeldDecision::Approve ? "APPROVE" : "REJECT") + " by " +
                    Printable(entry.decidedBy) + ", carried out at the next check\n";
        }
    }
    // The count is known only after the loop, so the heading is put in front here; its leading
    // line feed sets it apart from the text `held` prints before it.
    return "\n" + std::to_string(open) + (open == 1 ? " post is" : " posts are") +
           " held for moderation by mail (" + kHeldRecordFile + ").\n" + text;
}

int ModerateCommand(const Arguments& arguments) {
    // Guards the reads of arguments[0] and arguments[1] below.
    if (arguments.size() < 2) {
        return UsageError(kCommand, "moderate takes approve|reject and a TOKEN");
    }
    HeldDecision decision = HeldDecision::None;
    if (arguments[0] == "approve") {
        decision = HeldDecision::Approve;
    } else if (arguments[0] == "reject") {
        decision = HeldDecision::Reject;
    } else {
        return UsageError(kCommand, "unknown decision '" + arguments[0] + "' (approve or reject)");
    }
    std::string note;
    // Just two shapes pass: two arguments, or four with --note third. `reject TOKEN --note`
    // without a text has three and ends in the usage error.
    if (arguments.size() == 4 && arguments[2] == "--note") {
        if (decision != HeldDecision::Reject) {
            return UsageError(kCommand, "--note goes with reject only");
        }
        note = arguments[3];
    } else if (arguments.size() != 2) {
        return UsageError(kCommand, "moderate takes approve|reject TOKEN [--note TEXT]");
    }
    // The record is the cycle's too: not in the middle of one, and not
    // before an interrupted one is finished or undone.
    CFolderLock lock(".");
    CFolderWrite write(lock);
    // Checked before the record is touched: without the folder lock no decision is attempted.
    if (!write.Held()) {
        WriteText(STDERR_FILENO, "lorrow-cli: " + write.Refusal() + " Nothing was recorded.\n");
        return kExitFailed;
    }
    CTerminalUi ui(STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
    // Logged ahead of the decision, as the recovery has happened even if Decide then fails.
    LogRecovered(ui, write.Recovered());
    std::string message;
    if (!CModeration::Decide(arguments[1], decision, note, "lorrow-cli moderate", message)) {
        WriteText(STDERR_FILENO, "lorrow-cli: " + message + "\n");
        return kExitFailed;
    }
    WriteText(STDOUT_FILENO, message + "\n");
    return kExitOk;
}

}  // namespace lorrow::cli
