// ChooseFile - the file chooser of the settings pages and the address import
// and export: the desktop's own dialog where the platform has one.
//
// One name filter, `filterText` with its pattern in parentheses ("All files
// (*)" shows every file, names without a dot too), no file name given; a
// name that does not exist yet is accepted. A save chooser (`save`) says
// Save and leaves the overwrite question to its caller. Gives the chosen file's full
// path, or nothing when the operator cancels. The working folder is the same
// afterwards as before (the engine's data files are named relative to it).
//
// Tests install a hook that answers in place of the dialog; while a hook is
// set, no window is shown.
#pragma once

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace lorrow::ui {

struct CFileChoice {
    std::string title;       // e.g. "Select List Welcome file"
    std::string filterText;  // e.g. "All files (*)"
    bool save = false;       // a file to write (export), not one to read
};

using FileChooserHook = std::function<std::optional<std::string>(const CFileChoice&)>;

// SetFileChooserHook - installs `hook` process-wide (empty: the real dialog
// again); returns the hook it replaced.
FileChooserHook SetFileChooserHook(FileChooserHook hook);

std::optional<std::string> ChooseFile(QWidget* parent, const CFileChoice& choice);

}  // namespace lorrow::ui
