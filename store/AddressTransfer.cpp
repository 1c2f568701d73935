#include "store/AddressTransfer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/Files.h"
#include "platform/ProgressWindow.h"
#include "store/AddressImport.h"

namespace lorrow {

namespace {

// Imports of files larger than this (some two thousand lines) show a
// progress window.
constexpr long long kProgressBytes = 64 * 1024;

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

int ExportAddressFile(const CMembers& list, const std::string& path, std::string& message) {
    std::string text;
    int count = 0;
    for (const CMember& member : list.members) {
        text.append(ExportLine(member));
        ++count;
    }
    int reason = 0;
    if (!ReplaceFileAtomically(path, text, &reason)) {
        message = WithReason("Unable to create export file: ", path, reason);
        return 0;
    }
    message = std::to_string(count) + " addresses exported!";
    return count;
}

CImportResult ImportAddressFile(CMembers& list, const std::string& path, COperatorUi& ui,
                                std::string_view plainStatus) {
    CImportResult result;
    CImportFile file;
    int reason = 0;
    if (!file.Open(path, reason)) {
        result.outcome = CImportResult::Outcome::OpenFailed;
        result.message = WithReason("Unable to open import file: ", path, reason);
        result.icon = MessageIcon::Stop;
        return result;
    }
    const size_t before = list.members.size();
    ui.BeginWaitCursor();
    int skipped = 0;
    int known = 0;
    std::vector<int> skippedLines;
    {
        CImportProgress progress(ui, file.Size());
        CAddressImporter importer(list, plainStatus);
        std::string_view line;
        int number = 0;
        while (file.Next(line)) {
            ++number;
            progress.Read(file.Read());
            ImportLineResult outcome = importer.ImportLine(line);
            if (outcome == ImportLineResult::Blank) {
                continue;
            }
            if (outcome == ImportLineResult::Added) {
                ++result.added;
            } else if (outcome == ImportLineResult::Known) {
                ++known;
            } else if (skipped++ < 20) {
                skippedLines.push_back(number);
            }
            ++result.processed;
        }
    }
    ui.EndWaitCursor();
    if (file.failed) {
        result.outcome = CImportResult::Outcome::ReadFailed;
        result.message = WithReason("Unable to read import file: ", path, file.reason);
        result.icon = MessageIcon::Stop;
    } else if (skipped > 0 && result.added == 0 && known == 0) {
        // Not an address file at all (the wrong file chosen, another format).
        result.outcome = CImportResult::Outcome::FormatError;
        result.message = kImportFormatError;
        result.icon = MessageIcon::Stop;
    } else {
        result.message = std::to_string(result.processed) + " records processed\n" +
                         std::to_string(result.added) + " new records added";
        result.icon = MessageIcon::Information;
        if (skipped > 0) {
            result.message += "\n" + SkippedLinesText(skippedLines, skipped);
            result.icon = MessageIcon::Exclamation;
        }
        return result;
    }
    // A stopped import leaves the list as it was.
    list.members.resize(before);
    result.added = 0;
    return result;
}

}  // namespace lorrow
