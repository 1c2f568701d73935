#include "ui/settings/AddressTransfer.h"

#include <sys/stat.h>

#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/LorrowDlg.h"
#include "platform/Files.h"
#include "platform/ProgressWindow.h"
#include "store/AddressImport.h"
#include "ui/MessageBoxes.h"
#include "ui/settings/FileChooser.h"

namespace lorrow {

namespace {

// Imports of files larger than this (some two thousand lines) show a
// progress window.
constexpr long long kProgressBytes = 64 * 1024;

CMembers& ListOf(CLorrowDlg& engine, bool digest) {
    return digest ? static_cast<CMembers&>(engine.Lists().digest)
                  : static_cast<CMembers&>(engine.Lists().list);
}

std::string WithReason(const std::string& text, const std::string& path, int reason) {
    return text + path + " (" + std::to_string(reason) + ")";
}

// CImportFile - the lines of the import file, read one at a time so that
// the file's size does not matter: split at LF, a CR before the LF dropped,
// a last line without a line end kept.
class CImportFile {
public:
    ~CImportFile() {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
        std::free(buffer_);
    }

    // Open - false with the reason code when the file cannot be opened.
    bool Open(const std::string& path, int& reason) {
        file_ = std::fopen(ResolveName(path).c_str(), "rb");
        if (file_ == nullptr) {
            reason = FileErrorReason(errno);
            return false;
        }
        struct stat status {};
        if (::fstat(::fileno(file_), &status) == 0) {
            size_ = static_cast<long long>(status.st_size);
        }
        return true;
    }
    // Next - the next line; false at the end of the file or when it cannot
    // be read further (`failed` then tells which, with the reason code).
    bool Next(std::string_view& line) {
        ssize_t length = ::getline(&buffer_, &capacity_, file_);
        if (length < 0) {
            if (std::ferror(file_) != 0) {
                failed = true;
                reason = FileErrorReason(errno);
            }
            return false;
        }
        read_ += length;
        line = std::string_view(buffer_, static_cast<size_t>(length));
        if (!line.empty() && line.back() == '\n') {
            line.remove_suffix(1);
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
        }
        return true;
    }
    long long Size() const { return size_; }
    long long Read() const { return read_; }

    bool failed = false;
    int reason = 0;

private:
    FILE* file_ = nullptr;
    char* buffer_ = nullptr;
    size_t capacity_ = 0;
    long long size_ = 0;
    long long read_ = 0;
};

// Shows the progress of an import of a large file, one step per hundredth of
// its bytes.
class CImportProgress {
public:
    CImportProgress(COperatorUi& ui, long long bytes) : window_(ui), bytes_(bytes) {
        if (bytes > kProgressBytes) {
            shown_ = window_.Create() == 1;
            if (shown_) {
                window_.SetStatusText("Importing addresses...");
                window_.SetRange(0, 100);
                window_.SetStep(1);
            }
        }
    }
    void Read(long long done) {
        if (!shown_) {
            return;
        }
        while (steps_ < 100 && done * 100 >= (steps_ + 1) * bytes_) {
            window_.StepIt();
            ++steps_;
        }
    }

private:
    CProgressWindow window_;
    long long bytes_;
    long long steps_ = 0;
    bool shown_ = false;
};

}  // namespace

int ExportAddresses(QWidget* parent, CLorrowDlg& engine, bool digest) {
    CMembers& list = ListOf(engine, digest);
    if (list.members.empty()) {
        ui::ShowMessageBox(parent, "Nothing to export", MessageIcon::Information);
        return 0;
    }
    std::optional<std::string> chosen =
        ui::ChooseFile(parent, ui::CFileChoice{"Export to file", "Export destination file (*.*)"});
    if (!chosen) {
        return 0;
    }
    std::string path = *chosen;
    if (FileExists(path) && !ui::AskYesNo(parent, "OK to overwrite " + FullPath(ResolveName(path)))) {
        return 0;
    }
    std::string text;
    int count = 0;
    for (const CMember& member : list.members) {
        text.append(ExportLine(member));
        ++count;
    }
    // Written whole and then put in place, so a full disk leaves an existing
    // file as it was instead of half written.
    int reason = 0;
    if (!ReplaceFileAtomically(path, text, &reason)) {
        ui::ShowMessageBox(parent, WithReason("Unable to create export file: ", path, reason));
        return 0;
    }
    ui::ShowMessageBox(parent, QString::asprintf("%d addresses exported!", count).toStdString());
    return count;
}

bool ImportAddresses(QWidget* parent, CLorrowDlg& engine, bool digest) {
    CMembers& list = ListOf(engine, digest);
    std::optional<std::string> chosen =
        ui::ChooseFile(parent, ui::CFileChoice{"Import from file", "Import source file (*.*)"});
    if (!chosen) {
        return false;
    }
    CImportFile file;
    int reason = 0;
    if (!file.Open(*chosen, reason)) {
        ui::ShowMessageBox(parent, WithReason("Unable to open import file: ", *chosen, reason));
        return false;
    }
    COperatorUi& operatorUi = engine.Context().ui;
    operatorUi.BeginWaitCursor();
    int processed = 0;
    int added = 0;
    int refused = 0;
    int firstRefusedLine = 0;
    std::string firstRefused;
    bool formatError = false;
    {
        CImportProgress progress(operatorUi, file.Size());
        CAddressImporter importer(list);
        std::string_view line;
        while (file.Next(line)) {
            ImportLineResult result = importer.ImportLine(line);
            if (result == ImportLineResult::NoComma) {
                formatError = true;
                break;
            }
            if (result == ImportLineResult::Added) {
                ++added;
            } else if (result == ImportLineResult::NotAnAddress && refused++ == 0) {
                firstRefusedLine = processed + 1;
                firstRefused = std::string(line.substr(0, line.find(',')));
            }
            ++processed;
            progress.Read(file.Read());
        }
    }
    operatorUi.EndWaitCursor();
    if (formatError) {
        // What the earlier lines appended stays in the list, unsaved.
        ui::ShowMessageBox(parent, kImportFormatError, MessageIcon::Stop);
        return false;
    }
    if (file.failed) {
        // As a format error: the lines before stay appended, unsaved.
        ui::ShowMessageBox(parent, WithReason("Unable to read import file: ", *chosen, file.reason));
        return false;
    }
    std::string summary =
        QString::asprintf("%d records processed\n%d new records added", processed, added).toStdString();
    if (refused > 0) {
        summary += "\n" + NotAnAddressText(refused, firstRefusedLine, firstRefused);
    }
    ui::ShowMessageBox(parent, summary);
    engine.Lists().SaveLists();
    return true;
}

}  // namespace lorrow
