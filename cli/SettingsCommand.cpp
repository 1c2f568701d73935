// lorrow-cli settings - Lorrow.ini's keys by the key table: show them all,
// get one, set one with the settings pages' rules.
#include <unistd.h>

#include "cli/Commands.h"
#include "cli/Session.h"
#include "cli/Terminal.h"
#include "core/SettingValue.h"
#include "core/Settings.h"
#include "engine/FolderLock.h"
#include "engine/FolderWrite.h"
#include "platform/Files.h"
#include "platform/Profile.h"

namespace lorrow::cli {

namespace {

constexpr std::string_view kCommand = "settings";

std::string Ini() {
    return FullPath("Lorrow.ini");
}

// Shown - a key's value as stored, or the engine default when it is missing;
// a password only as whether one is set.
std::string Shown(const CSettingKey& key) {
    if (key.number != nullptr) {
        return std::to_string(ProfileReadInt(Ini(), key.section, key.name, key.numberDefault));
    }
    std::string value = ProfileReadString(Ini(), key.section, key.name, key.textDefault);
    if (key.kind == SettingKind::Password) {
        return value.empty() ? "(not set)" : "(set)";
    }
    return value;
}

int Show() {
    std::string text;
    for (const CSettingKey& key : SettingKeys()) {
        text += "[" + std::string(key.section) + "] " + std::string(key.name) + " = " + Shown(key) + "\n";
    }
    WriteText(STDOUT_FILENO, text);
    return kExitOk;
}

const CSettingKey* Key(const std::string& name) {
    const CSettingKey* key = FindSettingKey(name);
    if (key == nullptr) {
        UsageError(kCommand, "unknown key '" + name + "' (lorrow-cli settings show lists them)");
    }
    return key;
}

int Set(const CSettingKey& key, std::string value) {
    std::string problem = CheckSettingValue(key, value);
    if (!problem.empty()) {
        WriteText(STDERR_FILENO, "lorrow-cli: " + std::string(key.name) + ": " + problem + "\n");
        return kExitUsage;
    }
    if (std::string damaged = SettingsFileProblem(Ini()); !damaged.empty()) {
        WriteText(STDERR_FILENO, "lorrow-cli: " + damaged + " Lorrow.ini was not changed.\n");
        return kExitFailed;
    }
    // A cycle writes its counters into the same file: not in the middle of
    // one, and not before an interrupted one is finished or undone (its
    // staged Lorrow.ini would replace this write).
    CFolderLock lock(".");
    CFolderWrite write(lock);
    if (!write.Held()) {
        WriteText(STDERR_FILENO, "lorrow-cli: " + write.Refusal() + " Lorrow.ini was not changed.\n");
        return kExitFailed;
    }
    CTerminalUi ui(STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
    LogRecovered(ui, write.Recovered());
    bool written = false;
    if (key.kind == SettingKind::Password) {
        written = ProfileWriteString(Ini(), key.section, key.name, EncodePassword(value));
    } else if (key.number != nullptr) {
        written = ProfileWriteInt(Ini(), key.section, key.name, ParseInteger(value, true).value_or(0));
    } else {
        written = ProfileWriteString(Ini(), key.section, key.name, value);
    }
    if (!written) {
        WriteText(STDERR_FILENO, "lorrow-cli: Unable to write " + Ini() + "\n");
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace

int SettingsCommand(const Arguments& arguments) {
    if (std::string damaged = SettingsFileProblem(Ini()); !damaged.empty()) {
        // What follows shows the defaults, which the program would take.
        WriteText(STDERR_FILENO, "lorrow-cli: " + damaged + "\n");
    }
    if (arguments.empty() || (arguments[0] == "show" && arguments.size() == 1)) {
        return Show();
    }
    const std::string& action = arguments[0];
    if (action == "get") {
        if (arguments.size() != 2) {
            return UsageError(kCommand, "get takes one KEY");
        }
        const CSettingKey* key = Key(arguments[1]);
        if (key == nullptr) {
            return kExitUsage;
        }
        WriteText(STDOUT_FILENO, Shown(*key) + "\n");
        return kExitOk;
    }
    if (action != "set") {
        return UsageError(kCommand, "unknown settings action '" + action + "'");
    }
    if (arguments.size() < 2 || arguments.size() > 3) {
        return UsageError(kCommand, "set takes KEY and VALUE");
    }
    const CSettingKey* key = Key(arguments[1]);
    if (key == nullptr) {
        return kExitUsage;
    }
    if (key->kind != SettingKind::Password) {
        if (arguments.size() != 3) {
            return UsageError(kCommand, "set " + std::string(key->name) + " takes a VALUE");
        }
        return Set(*key, arguments[2]);
    }
    // A password on the command line would show in the process list.
    if (arguments.size() != 2) {
        return UsageError(kCommand, std::string(key->name) +
                                        " is read from the terminal or standard input, not given as VALUE");
    }
    std::string secret;
    if (!ReadSecret(STDIN_FILENO, std::string(key->name) + ": ", secret)) {
        WriteText(STDERR_FILENO, "lorrow-cli: no " + std::string(key->name) + " was given\n");
        return kExitUsage;
    }
    return Set(*key, secret);
}

}  // namespace lorrow::cli
