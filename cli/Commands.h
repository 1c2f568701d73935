// Commands - lorrow-cli's commands. Each takes the arguments after its name
// (its `--help` handled before) and returns the exit code.
#pragma once

#include "cli/Usage.h"

namespace lorrow::cli {

int CheckCommand(const Arguments& arguments);
int RunCommand(const Arguments& arguments);
int DigestCommand(const Arguments& arguments);
int HeldCommand(const Arguments& arguments);
int MembersCommand(const Arguments& arguments);
int ModerateCommand(const Arguments& arguments);
// HeldByMailText - the posts held for moderation by mail, with token and
// age, for `held`; empty when none were ever held.
std::string HeldByMailText();
int SettingsCommand(const Arguments& arguments);
int SignInCommand(const Arguments& arguments);

}  // namespace lorrow::cli
