#include "engine/CycleJournal.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/FaultPoints.h"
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

unsigned long long Number(const std::string& text) {
    return std::strtoull(text.c_str(), nullptr, 10);
}

// TruncateOpenFile - cuts the open file `fd` (named `path`) to `length` and
// syncs it, with the fault points of a truncate and a sync.
bool TruncateOpenFile(int fd, const std::string& path, long long length) {
    FaultPoint(FaultOp::Truncate, false, path);
    NoteUnsyncedChange(path);
    bool ok = ::ftruncate(fd, static_cast<off_t>(length)) == 0;
    FaultPoint(FaultOp::Truncate, true, path);
    if (!ok) {
        return false;
    }
    FaultPoint(FaultOp::Sync, false, path);
    ok = !RealSyncs() || ::fsync(fd) == 0;
    if (ok) {
        NoteSynced(path);
    }
    FaultPoint(FaultOp::Sync, true, path);
    return ok;
}

}  // namespace

std::string CCycleJournal::StageName(const std::string& target) {
    return kStagePrefix + BaseName(target);
}

bool CCycleJournal::Begin(const std::vector<std::string>& appendFiles, const std::set<int>& tempPosts) {
    lengths_.clear();
    for (const std::string& file : appendFiles) {
        Recorded recorded{file};
        struct stat st {};
        if (::stat(ResolveName(file).c_str(), &st) == 0) {
            recorded.length = static_cast<long long>(st.st_size);
            recorded.identified = true;
            recorded.device = static_cast<unsigned long long>(st.st_dev);
            recorded.inode = static_cast<unsigned long long>(st.st_ino);
        }
        lengths_.push_back(recorded);
    }
    struct stat folder {};
    folderIdentified_ = ::stat(".", &folder) == 0;
    folderDevice_ = folderIdentified_ ? static_cast<unsigned long long>(folder.st_dev) : 0;
    tempPosts_ = tempPosts;
    replacements_.clear();
    committed_ = false;
    valid_ = true;
    // Staged files left by a cycle that never committed are worthless.
    RemoveStagedFiles();
    std::string text = std::string(kFirstLine) + "\n";
    if (folderIdentified_) {
        text += "folder\t" + std::to_string(folderDevice_) + "\n";
    }
    for (const Recorded& r : lengths_) {
        text += "length\t" + r.file + "\t" + std::to_string(r.length);
        if (r.identified) {
            text += "\t" + std::to_string(r.device) + "\t" + std::to_string(r.inode);
        }
        text += "\n";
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

int CCycleJournal::CutBack(const Recorded& r, std::vector<std::string>* notes) const {
    std::string path = ResolveName(r.file);
    // Opened once and judged by what is open: a rename between the look and
    // the cut cannot make it cut another file.
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;  // gone, or not ours to write: nothing is cut
    }
    struct stat st {};
    bool known = ::fstat(fd, &st) == 0;
    if (known && r.identified) {
        // A restart may give the file system another device number: then
        // the inode alone tells the file.
        struct stat folder {};
        bool renumbered = folderIdentified_ && ::stat(".", &folder) == 0 &&
                          static_cast<unsigned long long>(folder.st_dev) != folderDevice_;
        bool same = static_cast<unsigned long long>(st.st_ino) == r.inode &&
                    (renumbered || static_cast<unsigned long long>(st.st_dev) == r.device);
        if (!same) {
            ::close(fd);
            if (notes != nullptr) {
                notes->push_back(r.file +
                                 " was left as it is: it is not the file the check-mail cycle appended to "
                                 "(it was renamed or replaced since), so it was not cut back.");
            }
            return 0;
        }
    }
    int cut = known && st.st_size > r.length && TruncateOpenFile(fd, path, r.length) ? 1 : 0;
    ::close(fd);
    return cut;
}

int CCycleJournal::RollBack(std::vector<std::string>* notes) {
    int undone = 0;
    for (const Recorded& r : lengths_) {
        if (r.length < 0) {
            undone += FileExists(r.file) && RemoveFile(r.file) ? 1 : 0;
        } else {
            undone += CutBack(r, notes);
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
    folderIdentified_ = false;
    for (const std::string& line : lines) {
        std::vector<std::string> fields = Split(line, '\t');
        if (fields[0] == "length" && (fields.size() == 3 || fields.size() == 5)) {
            // Three fields: a journal of an earlier version, without the
            // file's identity.
            Recorded r{fields[1], std::strtoll(fields[2].c_str(), nullptr, 10)};
            if (fields.size() == 5 && r.length >= 0) {
                r.identified = true;
                r.device = Number(fields[3]);
                r.inode = Number(fields[4]);
            }
            lengths_.push_back(r);
        } else if (fields[0] == "folder" && fields.size() == 2) {
            folderIdentified_ = true;
            folderDevice_ = Number(fields[1]);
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
