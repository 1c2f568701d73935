// ChooseFile - the open-file chooser of the settings pages and the address
// import and export.
//
// One filter whose visible text is `filterText` and which shows every file
// (names without a dot too), the read-only box hidden, no file name given; a
// name that does not exist yet is accepted. Gives the chosen file's full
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
    std::string filterText;  // e.g. "Any File (*.*)"
};

using FileChooserHook = std::function<std::optional<std::string>(const CFileChoice&)>;

// SetFileChooserHook - installs `hook` process-wide (empty: the real dialog
// again); returns the hook it replaced.
FileChooserHook SetFileChooserHook(FileChooserHook hook);

std::optional<std::string> ChooseFile(QWidget* parent, const CFileChoice& choice);

}  // namespace lorrow::ui
