// Files - the working folder's files as the system sees them.
//
// The system's data files are named relative to the working folder, and their
// names match without regard to letter case: an existing file whose name
// differs from the requested one only in case is the file meant. Files that
// are written whole are replaced atomically (a temporary in the same folder,
// flushed to stable storage, then renamed over the old one), so a crash or a
// full disk never leaves half a file behind.
//
// Every failure carries a file-error reason code (FileErrorReason below), the
// small number that the operator notices show after a failed file operation.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lorrow {

// The reason codes, one per kind of file error, shared by every notice.
enum class FileError : int {
    None = 0,
    Generic = 1,
    FileNotFound = 2,
    BadPath = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5,
    InvalidFile = 6,
    RemoveCurrentDir = 7,
    DirectoryFull = 8,
    BadSeek = 9,
    HardIO = 10,
    SharingViolation = 11,
    LockViolation = 12,
    DiskFull = 13,
    EndOfFile = 14,
};

// FileErrorReason - the reason code for an errno value.
int FileErrorReason(int errnoValue);

// ResolveName - the name to open for `name`: `name` itself when it exists (or
// when no other file matches), otherwise the first entry of its folder whose
// name equals its last component without regard to case.
std::string ResolveName(const std::string& name);

// FileExists - true when a file of this name (in any letter case) exists.
bool FileExists(const std::string& name);

// ExactFileExists - true when a file of exactly this name exists. For a
// caller that knows no other letter case of the name can exist: a miss then
// costs no search of the folder.
bool ExactFileExists(const std::string& name);

// FullPath - `name` resolved against the working folder (absolute, with "."
// and ".." components folded), as the platform's full-path resolution gives.
std::string FullPath(const std::string& name);

// ReadWholeFile - reads the resolved file into `contents`. False with
// `*reason` set when it cannot be opened or read.
bool ReadWholeFile(const std::string& name, std::string& contents, int* reason = nullptr);

// ReplaceFileAtomically - replaces (or creates) the resolved file with
// `contents`: written to a temporary in the same folder, synced, renamed.
// A new file gets `mode`; an existing file keeps its permission bits unless
// `forceMode` is set. False with `*reason` set on failure, and then the
// previous file is left exactly as it was.
bool ReplaceFileAtomically(const std::string& name, std::string_view contents, int* reason = nullptr,
                           mode_t mode = 0644, bool forceMode = false);

// ReplaceExactFileAtomically - ReplaceFileAtomically of the file `name`
// exactly (not resolved: the caller knows no other letter case of it exists).
bool ReplaceExactFileAtomically(const std::string& name, std::string_view contents, int* reason = nullptr,
                                mode_t mode = 0644);

// A replace in two steps, for a caller that lets the sync run elsewhere:
// StageReplace writes `contents` to a new temporary beside the file (`name`
// exactly, or resolved unless `exact`; a new file gets `mode`, an existing
// one keeps its bits); FinishReplace syncs it, renames it over the file and
// syncs the folder, as ReplaceFileAtomically does. Until FinishReplace the
// file is as it was. Each reports false with `*reason` set, and a failed
// FinishReplace removes the temporary.
struct CStagedReplace {
    int fd = -1;
    std::string temporary;
    std::string target;
};
bool StageReplace(const std::string& name, bool exact, std::string_view contents, CStagedReplace& staged,
                  int* reason = nullptr, mode_t mode = 0644);
bool FinishReplace(CStagedReplace& staged, int* reason = nullptr);

// AppendToFileSynced - appends `data` to the resolved file, creating it when
// missing, and syncs it before returning. `*created` tells whether the file
// was new. False with `*reason` set on failure.
bool AppendToFileSynced(const std::string& name, std::string_view data, bool* created = nullptr,
                        int* reason = nullptr);

// AppendToFile - appends `data` to the resolved file, creating it when
// missing, without a sync: the caller syncs once at its commit point.
// `sizeBefore`, when given, gets the file's size before the write (-1 when
// it could not be opened), so that a failed write can be cut back.
bool AppendToFile(const std::string& name, std::string_view data, bool* created = nullptr,
                  int* reason = nullptr, long long* sizeBefore = nullptr);

// CAppendFile - one file kept open for appending while its owner writes
// many records to it (the message files during a check-mail cycle): the
// first Append opens the file as AppendToFile does, later ones to the same
// name only write. A failed Append closes the file; so do Close and the end
// of the object.
class CAppendFile {
public:
    CAppendFile() = default;
    ~CAppendFile() { Close(); }
    CAppendFile(const CAppendFile&) = delete;
    CAppendFile& operator=(const CAppendFile&) = delete;

    // Append - as AppendToFile, without the open and close of each call.
    bool Append(const std::string& name, std::string_view data, bool* created = nullptr,
                int* reason = nullptr, long long* sizeBefore = nullptr);
    void Close();

private:
    int fd_ = -1;
    std::string name_;    // as the caller named it
    std::string target_;  // as it was opened
    long long size_ = 0;  // the file's size after the last append
};

// WriteNewFile - creates the file `name` exactly (not resolved: the caller
// makes sure no file of another letter case stands for it), which must not
// exist yet, and writes `contents` without a sync. A file that could not be
// written whole is removed again; an existing one is left alone (reason:
// access denied).
constexpr mode_t kNewFileMode = 0644;
bool WriteNewFile(const std::string& name, std::string_view contents, int* reason = nullptr,
                  mode_t mode = kNewFileMode);

// SyncFile - fsync of the resolved file.
bool SyncFile(const std::string& name, int* reason = nullptr);
// SyncFileSystemOf - one sync of the whole file system that holds `name`'s
// folder: every file written there reaches stable storage with one call.
bool SyncFileSystemOf(const std::string& name, int* reason = nullptr);
// SyncFolderOf - fsync of the folder that holds `name` (its entries).
void SyncFolderOf(const std::string& name);
// TruncateFile - cuts the resolved file to `length` bytes.
bool TruncateFile(const std::string& name, long long length, int* reason = nullptr);
// RenameFile - renames `from` over `to` (both resolved).
bool RenameFile(const std::string& from, const std::string& to, int* reason = nullptr);
// FileSize - the resolved file's size, -1 when it does not exist.
long long FileSize(const std::string& name);

// RemoveFile - removes the resolved file. False with `*reason` set on failure.
bool RemoveFile(const std::string& name, int* reason = nullptr);

// CopyFileAtomically - replaces `to` with the bytes of `from`.
bool CopyFileAtomically(const std::string& from, const std::string& to, int* reason = nullptr);

// CSpareTempFiles - while one is in scope, ReplaceFileAtomically in its
// folder takes its temporary from a stock made in advance, several in a row:
// a journalling file system pays far more for a file made after a sync than
// for one made right after another. At most `expected` are made in all; the
// stock left at the end is removed. A temporary is still written, synced and
// renamed as before, so every replace is as durable as without the stock.
class CSpareTempFiles {
public:
    CSpareTempFiles(const std::string& folder, size_t expected);
    ~CSpareTempFiles();
    CSpareTempFiles(const CSpareTempFiles&) = delete;
    CSpareTempFiles& operator=(const CSpareTempFiles&) = delete;

    // Take - an open, empty temporary file in `dir` and its name; false when
    // `dir` is another folder or none is left.
    bool Take(const std::string& dir, int& fd, std::string& name);

private:
    struct Spare {
        int fd;
        std::string name;
    };
    std::string folder_;
    size_t left_;
    std::vector<Spare> stock_;
    CSpareTempFiles* outer_;
};

// FileNamesStartingWith - the names of the regular files in `folder` whose
// names start with `prefix`; empty when the folder cannot be read.
std::vector<std::string> FileNamesStartingWith(const std::string& folder, std::string_view prefix);

// RemoveStaleTemporaries - removes the temporaries of replaces (and spares)
// that a killed process left in `folder` (".lorrow-" and six characters).
// Only for a folder no other process works in. The count removed.
int RemoveStaleTemporaries(const std::string& folder);

namespace testing {
// Makes the writes of ReplaceFileAtomically and AppendToFileSynced fail with
// `errnoValue` once `bytes` more bytes have been written; a negative `bytes`
// turns the fault off. For tests that simulate a full disk mid-write.
void FailWritesAfter(long long bytes, int errnoValue);
}  // namespace testing

}  // namespace lorrow
