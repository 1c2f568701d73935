#include "ui/settings/AddressTransfer.h"

#include <QString>
#include <algorithm>
#include <string>
#include <string_view>

#include "engine/LorrowDlg.h"
#include "platform/Files.h"
#include "platform/ProgressWindow.h"
#include "ui/MessageBoxes.h"
#include "ui/settings/FileChooser.h"
#include "ui/settings/MemberFinder.h"

namespace lorrow {

namespace {

constexpr const char* kFormatError =
    "Import file format error! Each line of the import file must be in the format 'userid@domain,status' "
    "like "
    "'jsmith@example.com,Active'.";

// Imports of more lines than this show a progress window.
constexpr size_t kProgressLines = 2000;

CMembers& ListOf(CLorrowDlg& engine, bool digest) {
    return digest ? static_cast<CMembers&>(engine.Lists().digest)
                  : static_cast<CMembers&>(engine.Lists().list);
}

std::string WithReason(const std::string& text, const std::string& path, int reason) {
    return text + path + " (" + std::to_string(reason) + ")";
}

// The lines of a text file: split at LF, a CR before the LF dropped, a last
// line without a line end kept.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        size_t next = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view line =
            text.substr(start, (end == std::string_view::npos ? text.size() : end) - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        start = next;
    }
    return lines;
}

// Shows the import's progress when it is long; one step per hundredth.
class CImportProgress {
public:
    CImportProgress(COperatorUi& ui, size_t lines) : window_(ui) {
        if (lines > kProgressLines) {
            shown_ = window_.Create() == 1;
            every_ = std::max<size_t>(1, lines / 100);
            if (shown_) {
                window_.SetStatusText("Importing addresses...");
                window_.SetRange(0, 100);
                window_.SetStep(1);
            }
        }
    }
    void Line(size_t done) {
        if (shown_ && done % every_ == 0) {
            window_.StepIt();
        }
    }

private:
    CProgressWindow window_;
    bool shown_ = false;
    size_t every_ = 1;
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
        text.append(member.address).append(1, ',').append(member.status).append("\r\n");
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
    std::string text;
    int reason = 0;
    if (!ReadWholeFile(*chosen, text, &reason)) {
        ui::ShowMessageBox(parent, WithReason("Unable to open import file: ", *chosen, reason));
        return false;
    }
    COperatorUi& operatorUi = engine.Context().ui;
    operatorUi.BeginWaitCursor();
    std::vector<std::string_view> lines = SplitLines(text);
    int processed = 0;
    int added = 0;
    bool formatError = false;
    {
        CImportProgress progress(operatorUi, lines.size());
        // The finder answers as the list's address lookup does, without a
        // scan of the whole list per line.
        ui::CMemberFinder finder(list);
        for (std::string_view line : lines) {
            size_t comma = line.find(',');
            if (comma == std::string_view::npos) {
                formatError = true;
                break;
            }
            std::string_view address = line.substr(0, comma);
            std::string_view status = line.substr(comma + 1);
            size_t first = status.find_first_not_of(" \t");
            status = first == std::string_view::npos ? std::string_view() : status.substr(first);
            if (finder.Find(address) < 0) {
                AddMember(list, address, status.empty() ? std::string_view(kStatusInactive) : status);
                finder.Add();
                ++added;
            }
            ++processed;
            progress.Line(static_cast<size_t>(processed));
        }
    }
    operatorUi.EndWaitCursor();
    if (formatError) {
        // What the earlier lines appended stays in the list, unsaved.
        ui::ShowMessageBox(parent, kFormatError, MessageIcon::Stop);
        return false;
    }
    ui::ShowMessageBox(
        parent,
        QString::asprintf("%d records processed\n%d new records added", processed, added).toStdString());
    engine.Lists().SaveLists();
    return true;
}

}  // namespace lorrow
