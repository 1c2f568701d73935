#include "ui/settings/FileChooser.h"

#include <QFile>
#include <QFileDialog>
#include <filesystem>
#include <system_error>

#include "ui/Text.h"

namespace lorrow::ui {

namespace {

FileChooserHook& Hook() {
    static FileChooserHook hook;
    return hook;
}

// Puts the working folder back when the chooser (or a hook standing in for
// it) has moved it.
class CWorkingFolderGuard {
public:
    CWorkingFolderGuard() { folder_ = std::filesystem::current_path(error_); }
    ~CWorkingFolderGuard() {
        if (!error_) {
            std::error_code ignored;
            if (std::filesystem::current_path(ignored) != folder_) {
                std::filesystem::current_path(folder_, ignored);
            }
        }
    }
    CWorkingFolderGuard(const CWorkingFolderGuard&) = delete;
    CWorkingFolderGuard& operator=(const CWorkingFolderGuard&) = delete;

private:
    std::error_code error_;
    std::filesystem::path folder_;
};

std::optional<std::string> RunDialog(QWidget* parent, const CFileChoice& choice) {
    QFileDialog dialog(parent, ToQt(choice.title));
    // The platform's dialog when it has one (the desktop's portal or theme),
    // Qt's own otherwise.
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (choice.save) {
        // The caller asks before it overwrites, naming the full path.
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
    }
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(ToQt(choice.filterText));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return QFile::encodeName(dialog.selectedFiles().first()).toStdString();
}

}  // namespace

FileChooserHook SetFileChooserHook(FileChooserHook hook) {
    FileChooserHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}

std::optional<std::string> ChooseFile(QWidget* parent, const CFileChoice& choice) {
    CWorkingFolderGuard guard;
    if (Hook()) {
        FileChooserHook hook = Hook();  // copied: it may replace itself
        return hook(choice);
    }
    return RunDialog(parent, choice);
}

}  // namespace lorrow::ui
