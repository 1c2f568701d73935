#include "engine/CycleJournal.h"

#include <dirent.h>
#include <strings.h>

#include <cstdlib>

#include "platform/Files.h"
#include "processing/TemporaryFiles.h"

namespace lorrow {

namespace {

constexpr const char* kFirstLine = "Lorrow cycle journal";

std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t at = line.find(separator, start);
        fields.push_back(line.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) {
            return fields;
        }
        start = at + 1;
    }
}

std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// RemoveStagedFiles - every staged file in the working folder; the count.
int RemoveStagedFiles() {
    int removed = 0;
    std::vector<std::string> names;
    if (DIR* folder = ::opendir(".")) {
        while (dirent* entry = ::readdir(folder)) {
            if (::strncasecmp(entry->d_name, kStagePrefix, std::char_traits<char>::length(kStagePrefix)) ==
                0) {
                names.emplace_back(entry->d_name);
            }
        }
        ::closedir(folder);
    }
    for (const std::string& name : names) {
        removed += RemoveFile(name) ? 1 : 0;
    }
    return removed;
}

}  // namespace

std::string CCycleJournal::StageName(const std::string& target) {
    return kStagePrefix + BaseName(target);
}

bool CCycleJournal::Begin(const std::vector<std::string>& appendFiles, const std::set<int>& tempPosts) {
    lengths_.clear();
    for (const std::string& file : appendFiles) {
        lengths_.emplace_back(file, FileSize(file));
    }
    tempPosts_ = tempPosts;
    replacements_.clear();
    committed_ = false;
    valid_ = true;
    // Staged files left by a cycle that never committed are worthless.
    RemoveStagedFiles();
    std::string text = std::string(kFirstLine) + "\n";
    for (const auto& [file, length] : lengths_) {
        text += "length\t" + file + "\t" + std::to_string(length) + "\n";
    }
    for (int number : tempPosts_) {
        text += "temp\t" + std::to_string(number) + "\n";
    }
    return ReplaceFileAtomically(kJournalFile, text, nullptr, 0600);
}

bool CCycleJournal::Commit(const std::vector<Replacement>& replacements) {
    std::string record = "commit\n";
    for (const Replacement& r : replacements) {
        record += "replace\t" + r.staged + "\t" + r.target + "\n";
    }
    record += "end\n";
    if (!AppendToFileSynced(kJournalFile, record)) {
        return false;
    }
    replacements_ = replacements;
    committed_ = true;
    return true;
}

bool CCycleJournal::Apply() {
    bool ok = true;
    std::set<std::string> folders;
    for (const Replacement& r : replacements_) {
        if (!FileExists(r.staged)) {
            continue;  // put in place before a crash
        }
        if (!RenameFile(r.staged, r.target)) {
            // Another file system: copied, then the staged file goes.
            ok = CopyFileAtomically(r.staged, r.target) && RemoveFile(r.staged) && ok;
        }
        std::string path = FullPath(r.target);
        folders.insert(path.substr(0, path.rfind('/') + 1) + ".");
    }
    for (const std::string& folder : folders) {
        SyncFolderOf(folder);
    }
    if (!ok) {
        return false;  // the journal stays: the next start tries again
    }
    ok = RemoveFile(kJournalFile);
    replacements_.clear();
    committed_ = false;
    return ok;
}

int CCycleJournal::RollBack() {
    int undone = 0;
    for (const auto& [file, length] : lengths_) {
        long long size = FileSize(file);
        if (length < 0 && size >= 0) {
            undone += RemoveFile(file) ? 1 : 0;
        } else if (length >= 0 && size > length) {
            undone += TruncateFile(file, length) && SyncFile(file) ? 1 : 0;
        }
    }
    CTempPostNumbers present;
    if (valid_) {
        present.Scan();
    }
    for (int number : present.Numbers()) {
        if (tempPosts_.count(number) == 0) {
            std::string name = TempPostFileName(number);
            undone += RemoveFile(name) ? 1 : 0;
            if (FileExists(ListIndexName(name))) {
                RemoveFile(ListIndexName(name));
            }
        }
    }
    undone += RemoveStagedFiles();
    SyncFolderOf(kJournalFile);
    RemoveFile(kJournalFile);
    SyncFolderOf(kJournalFile);
    lengths_.clear();
    committed_ = false;
    return undone;
}

bool CCycleJournal::Load() {
    std::string text;
    if (!FileExists(kJournalFile) || !ReadWholeFile(kJournalFile, text)) {
        return FileExists(kJournalFile);
    }
    lengths_.clear();
    tempPosts_.clear();
    replacements_.clear();
    committed_ = false;
    bool inCommit = false;
    std::vector<Replacement> replacements;
    std::vector<std::string> lines = Split(text, '\n');
    // Without its first line it is no journal of ours: nothing in it is
    // trusted to say which posts the cycle created.
    valid_ = lines[0] == kFirstLine;
    if (!valid_) {
        return true;
    }
    for (const std::string& line : lines) {
        std::vector<std::string> fields = Split(line, '\t');
        if (fields[0] == "length" && fields.size() == 3) {
            lengths_.emplace_back(fields[1], std::strtoll(fields[2].c_str(), nullptr, 10));
        } else if (fields[0] == "temp" && fields.size() == 2) {
            tempPosts_.insert(std::atoi(fields[1].c_str()));
        } else if (fields[0] == "commit") {
            inCommit = true;
        } else if (inCommit && fields[0] == "replace" && fields.size() == 3) {
            replacements.push_back({fields[1], fields[2]});
        } else if (inCommit && fields[0] == "end") {
            committed_ = true;
            replacements_ = std::move(replacements);
            break;
        }
    }
    return true;
}

}  // namespace lorrow
