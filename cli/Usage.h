// Usage - lorrow-cli's help texts and the usage-error report.
//
// Each command has one entry: its synopsis and what it does. `--help` (or
// `-h`) after a command prints its entry; without a command, the overview.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lorrow::cli {

using Arguments = std::vector<std::string>;

// Overview - the program's help: synopsis, options, commands, exit codes.
std::string Overview();
// VersionText - "lorrow-cli <version>" and a line end.
std::string VersionText();
// CommandHelp - the entry of `command`, or empty when there is none.
std::string CommandHelp(std::string_view command);
// WantsHelp - true when `arguments` hold "--help" or "-h".
bool WantsHelp(const Arguments& arguments);
// UsageError - reports `problem` on stderr with where to find the command's
// help, and gives the usage exit code.
int UsageError(std::string_view command, const std::string& problem);

}  // namespace lorrow::cli
