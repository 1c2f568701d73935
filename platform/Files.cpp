/*
 * Reads, appends, replaces, renames and removes files through POSIX calls, by default matching an
 * existing name without regard to letter case. Atomic replaces share one path: a temporary in the
 * target's folder is written, synced and renamed over the target, and then the folder is synced.
 * The private helpers put fault points around their system calls and note changes for the sync
 * tracking, so new code should go through them. The stock of spare temporaries and the simulated
 * write fault are process-wide variables without a lock; staging a replace uses both, finishing
 * one uses neither.
 */
#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/FaultPoints.h"
#include "platform/NewFileStock.h"

namespace lorrow {

namespace {

// Bytes that may still be written before the simulated failure strikes; negative means no fault is
// armed. One allowance covers every write that goes through WriteAll, whatever the file.
long long g_failAfter = -1;
int g_failErrno = ENOSPC;

// Lets callers pass null when they have no use for the reason.
void SetReason(int* reason, int err) {
    if (reason != nullptr) {
        *reason = FileErrorReason(err);
    }
}

// WriteAll - writes every byte, retrying short writes and EINTR. Honours the
// test fault so that a "full disk" can strike in the middle of a file.
bool WriteAll(int fd, const char* data, size_t size) {
    // Empty data never enters the loop, so a write of nothing succeeds even when the fault allows
    // no more bytes.
    while (size > 0) {
        size_t chunk = size;
        if (g_failAfter >= 0) {
            if (g_failAfter == 0) {
                errno = g_failErrno;
                return false;
            }
            // Cutting the chunk lets the bytes before the fault really reach the file: with 10
            // allowed and 25 to write, 10 are written, the allowance drops to 0 and the next pass
            // fails with 15 left over.
            if (static_cast<long long>(chunk) > g_failAfter) {
                chunk = static_cast<size_t>(g_failAfter);
            }
        }
        ssize_t written = ::write(fd, data, chunk);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (g_failAfter >= 0) {
            g_failAfter -= written;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Works on the text alone: "a/b" gives "a", "/x" gives "/" and a bare "x" gives ".".
std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

// Makes a new or changed folder entry durable, which an fsync of the file itself does not promise.
// Best effort: a folder that cannot be opened or synced is not reported to the caller.
void SyncDirectory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        FaultPoint(FaultOp::Sync, false, dir);
        if (RealSyncs()) {
            ::fsync(fd);
        }
        FaultPoint(FaultOp::Sync, true, dir);
        ::close(fd);
    }
}

// WriteFile - the bytes of one write to `path` with its two fault points.
bool WriteFile(int fd, const std::string& path, std::string_view data) {
    FaultPoint(FaultOp::Write, false, path);
    // Noted before the first byte goes out, so that a write failing halfway still counts as an
    // unsynced change.
    NoteUnsyncedChange(path);
    bool ok = WriteAll(fd, data.data(), data.size());
    FaultPoint(FaultOp::Write, true, path);
    return ok;
}

// SyncOpenFile - fsync of an open file, with its fault points.
bool SyncOpenFile(int fd, const std::string& path) {
    FaultPoint(FaultOp::Sync, false, path);
    // With real syncs switched off the step counts as a success, and the file is still noted as
    // synced.
    bool ok = !RealSyncs() || ::fsync(fd) == 0;
    if (ok) {
        NoteSynced(path);
    }
    FaultPoint(FaultOp::Sync, true, path);
    return ok;
}

bool Rename(const std::string& from, const std::string& to) {
    FaultPoint(FaultOp::Rename, false, to);
    bool ok = ::rename(from.c_str(), to.c_str()) == 0;
    // Only a rename the system accepted is noted; a refused one leaves the tracking as it was.
    if (ok) {
        NoteRenamed(from, to);
    }
    FaultPoint(FaultOp::Rename, true, to);
    return ok;
}

bool Unlink(const std::string& path) {
    FaultPoint(FaultOp::Remove, false, path);
    bool ok = ::unlink(path.c_str()) == 0;
    if (ok) {
        NoteRemoved(path);
    }
    FaultPoint(FaultOp::Remove, true, path);
    return ok;
}

}  // namespace

// Folds many errno values into few codes, and whatever is not listed becomes Generic. EEXIST
// counts as AccessDenied, which is how WriteNewFile reports a name that is already taken.
int FileErrorReason(int e) {
    switch (e) {
        case 0:
            return static_cast<int>(FileError::None);
        case ENOENT:
            return static_cast<int>(FileError::FileNotFound);
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
        case EINVAL:
            return static_cast<int>(FileError::BadPath);
        case EMFILE:
        case ENFILE:
            return static_cast<int>(FileError::TooManyOpenFiles);
        case EACCES:
        case EPERM:
        case EROFS:
        case EEXIST:
        case EISDIR:
            return static_cast<int>(FileError::AccessDenied);
        case EBADF:
            return static_cast<int>(FileError::InvalidFile);
        case EBUSY:
        case ETXTBSY:
            return static_cast<int>(FileError::SharingViolation);
        case EDEADLK:
        case ENOLCK:
            return static_cast<int>(FileError::LockViolation);
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return static_cast<int>(FileError::DiskFull);
        case ESPIPE:
            return static_cast<int>(FileError::BadSeek);
        case EIO:
            return static_cast<int>(FileError::HardIO);
        case ENOTEMPTY:
            return static_cast<int>(FileError::RemoveCurrentDir);
        default:
            return static_cast<int>(FileError::Generic);
    }
}

std::string ResolveName(const std::string& name) {
    struct stat st;
    // An exact match wins without a read of the folder. As lstat does not follow links, a symbolic
    // link whose target is gone still counts as an existing name.
    if (name.empty() || ::lstat(name.c_str(), &st) == 0) {
        return name;
    }
    size_t slash = name.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : name.substr(0, slash));
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) {
        return name;
    }
    std::string found;
    // With several entries that differ only in case, the first one readdir returns is taken, and
    // that order is up to the file system.
    while (dirent* entry = ::readdir(d)) {
        if (::strcasecmp(entry->d_name, base.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(d);
    if (found.empty()) {
        return name;
    }
    // Only the last component is corrected: "data/USERS" with an entry "users" becomes
    // "data/users", while the folder part keeps the caller's spelling and must already match
    // exactly.
    return slash == std::string::npos ? found : name.substr(0, slash + 1) + found;
}

// Here stat follows links, so a link with a missing target does not exist, although ResolveName
// accepts its name. A folder of this name counts as existing too.
bool FileExists(const std::string& name) {
    struct stat st;
    return !name.empty() && ::stat(ResolveName(name).c_str(), &st) == 0;
}

bool ExactFileExists(const std::string& name) {
    struct stat st;
    return !name.empty() && ::stat(name.c_str(), &st) == 0;
}

// Folds the path as text: no component is looked up, links are not followed and the path need not
// exist. When the working folder cannot be found out, the name comes back unchanged.
std::string FullPath(const std::string& name) {
    std::string path;
    if (!name.empty() && name[0] == '/') {
        path = name;
    } else {
        char buffer[PATH_MAX];
        if (::getcwd(buffer, sizeof buffer) == nullptr) {
            return name;
        }
        path = std::string(buffer) + "/" + name;
    }
    std::vector<std::string> parts;
    size_t start = 0;
    // A path ending in a slash gives one last empty part, which is dropped below like those of
    // doubled slashes.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        std::string part = path.substr(start, end - start);
        // A ".." at the root has nothing to drop and is ignored: "/a/./b/../c" gives "/a/c", and
        // "/.." gives "/".
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string& part : parts) {
        result += "/" + part;
    }
    return result.empty() ? "/" : result;
}

bool ReadWholeFile(const std::string& name, std::string& contents, int* reason) {
    // Cleared even when the open fails. A read error halfway leaves the bytes read so far, so the
    // contents are complete only when the result is true.
    contents.clear();
    int fd = ::open(ResolveName(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetReason(reason, errno);
        return false;
    }
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Kept before the close, which may set errno itself.
            int err = errno;
            ::close(fd);
            SetReason(reason, err);
            return false;
        }
        if (got == 0) {
            break;
        }
        contents.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return true;
}

namespace {

// The innermost stock in scope, or null. The constructor and destructor of CSpareTempFiles
// maintain it, and StageTarget reads it.
CSpareTempFiles* g_spares = nullptr;

constexpr std::string_view kTempPrefix = ".lorrow-";
constexpr size_t kTempSuffixLength = 6;  // mkstemp's XXXXXX

// The root is treated apart, so that it gives "/.lorrow-XXXXXX" and not a doubled slash.
std::string TempPattern(const std::string& dir) {
    return (dir == "/" ? std::string() : dir) + "/" + std::string(kTempPrefix) + "XXXXXX";
}

// MakeTemp - a new empty temporary in `dir`: `fd` open for writing.
bool MakeTemp(const std::string& dir, int& fd, std::string& name) {
    std::string pattern = TempPattern(dir);
    // mkostemp writes the chosen characters over the X's, so it needs a writable buffer with its
    // own terminator.
    std::vector<char> tmpName(pattern.begin(), pattern.end());
    tmpName.push_back('\0');
    fd = ::mkostemp(tmpName.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    name = tmpName.data();
    return true;
}

// First half of a replace: settles the mode, gets a temporary, fills it and hands it over in
// `staged`. On failure the temporary is removed and `staged` stays empty.
bool StageTarget(const std::string& target, std::string_view contents, int* reason, mode_t mode,
                 bool forceMode, CStagedReplace& staged) {
    staged = CStagedReplace{};
    std::string dir = DirectoryOf(target);
    struct stat st;
    // The rename puts a new file in the old one's place, so the old permission bits have to be
    // carried over: a target at 0600 stays 0600 although 0644 was asked for. `mode` stands only
    // for a missing target or with `forceMode`.
    if (!forceMode && ::stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    }
    int fd = -1;
    std::string tmp;
    // The stock refuses when it serves another folder or has run out; the temporary is then made
    // on the spot.
    if ((g_spares == nullptr || !g_spares->Take(dir, fd, tmp)) && !MakeTemp(dir, fd, tmp)) {
        SetReason(reason, errno);
        return false;
    }
    // mkostemp creates files open to their owner only, and fchmod ignores the umask, so the file
    // ends up with exactly `mode`.
    if (::fchmod(fd, mode) != 0 || !WriteFile(fd, tmp, contents)) {
        // Kept before the clean-up calls, which may overwrite errno.
        int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        SetReason(reason, err);
        return false;
    }
    // From here `staged` holds the open descriptor and the temporary. It has no destructor, so
    // without a FinishReplace both stay behind.
    staged.fd = fd;
    staged.temporary = std::move(tmp);
    staged.target = target;
    return true;
}

bool ReplaceTargetAtomically(const std::string& target, std::string_view contents, int* reason, mode_t mode,
                             bool forceMode) {
    CStagedReplace staged;
    return StageTarget(target, contents, reason, mode, forceMode, staged) && FinishReplace(staged, reason);
}

}  // namespace

bool ReplaceFileAtomically(const std::string& name, std::string_view contents, int* reason, mode_t mode,
                           bool forceMode) {
    return ReplaceTargetAtomically(ResolveName(name), contents, reason, mode, forceMode);
}

bool ReplaceExactFileAtomically(const std::string& name, std::string_view contents, int* reason,
                                mode_t mode) {
    return ReplaceTargetAtomically(name, contents, reason, mode, false);
}

bool StageReplace(const std::string& name, bool exact, std::string_view contents, CStagedReplace& staged,
                  int* reason, mode_t mode) {
    return StageTarget(exact ? name : ResolveName(name), contents, reason, mode, false, staged);
}

// The order matters: the data is synced before the rename, since otherwise a crash could leave the
// target's name on a file whose bytes never reached the disk. The folder comes last, to make the
// rename itself durable.
bool FinishReplace(CStagedReplace& staged, int* reason) {
    if (staged.fd < 0) {
        return false;
    }
    bool ok = SyncOpenFile(staged.fd, staged.temporary);
    int err = errno;
    // A failed close counts as a failed write, but does not replace the reason of an earlier
    // failed sync.
    if (::close(staged.fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // Marks the replace as used up, so a second call stops at the check above instead of closing a
    // descriptor number that may belong to another file by then.
    staged.fd = -1;
    if (ok && !Rename(staged.temporary, staged.target)) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(staged.temporary.c_str());
        SetReason(reason, err);
        return false;
    }
    // The new file is in place by now, so trouble with the folder sync does not change the result.
    SyncDirectory(DirectoryOf(staged.target));
    return true;
}

bool AppendToFileSynced(const std::string& name, std::string_view data, bool* created, int* reason) {
    std::string target = ResolveName(name);
    struct stat st;
    // Asked before the open, because O_CREAT does not tell whether it made the file.
    bool existed = ::stat(target.c_str(), &st) == 0;
    if (created != nullptr) {
        *created = !existed;
    }
    int fd = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetReason(reason, errno);
        return false;
    }
    // The sync runs only after a complete write; a failed write goes straight to the close.
    bool ok = WriteFile(fd, target, data) && SyncOpenFile(fd, target);
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        SetReason(reason, err);
        return false;
    }
    // Only a new file adds an entry to the folder, so an append to an existing one does without
    // this second sync.
    if (!existed) {
        SyncDirectory(DirectoryOf(target));
    }
    return true;
}

bool RemoveFile(const std::string& name, int* reason) {
    if (!Unlink(ResolveName(name))) {
        SetReason(reason, errno);
        return false;
    }
    return true;
}

// Holds the whole source in memory. Only the bytes are copied: an existing `to` keeps its own
// permission bits, and a new one gets the default mode instead of that of `from`.
bool CopyFileAtomically(const std::string& from, const std::string& to, int* reason) {
    std::string contents;
    if (!ReadWholeFile(from, contents, reason)) {
        return false;
    }
    return ReplaceFileAtomically(to, contents, reason);
}

// WriteAndClose - writes `data` to the open `fd` and closes it; a failed
// write or close sets the reason and is false.
static bool WriteAndClose(int fd, const std::string& path, std::string_view data, int* reason) {
    bool ok = WriteFile(fd, path, data);
    int err = errno;
    // Some file systems report a delayed write error only at the close, so its result counts as
    // well.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        SetReason(reason, err);
    }
    return ok;
}

// OpenForAppend - opens `name` for appending as AppendToFile does, creating
// it when missing; -1 with `*reason` set on failure.
static int OpenForAppend(const std::string& name, std::string& target, bool* created, int* reason) {
    // The exact name first: the resolved one is the same when it exists, and
    // resolving costs a look-up (a read of the folder when it is missing).
    target = name;
    int fd = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        target = ResolveName(name);
        fd = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    }
    // Neither open so far could create the file, so a valid descriptor proves that it was there;
    // this saves a separate stat.
    bool existed = fd >= 0;
    // Only a missing file is created; any other error, such as a refused access, is reported as it
    // is.
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    }
    if (fd < 0) {
        SetReason(reason, errno);
        return -1;
    }
    if (created != nullptr) {
        *created = !existed;
    }
    return fd;
}

bool AppendToFile(const std::string& name, std::string_view data, bool* created, int* reason,
                  long long* sizeBefore) {
    // Stays -1 unless the open succeeds. The lseek below is only there to learn the size, since
    // O_APPEND puts every write at the end by itself.
    if (sizeBefore != nullptr) {
        *sizeBefore = -1;
    }
    std::string target;
    int fd = OpenForAppend(name, target, created, reason);
    if (fd < 0) {
        return false;
    }
    if (sizeBefore != nullptr) {
        *sizeBefore = ::lseek(fd, 0, SEEK_END);
    }
    return WriteAndClose(fd, target, data, reason);
}

bool CAppendFile::Append(const std::string& name, std::string_view data, bool* created, int* reason,
                         long long* sizeBefore) {
    if (sizeBefore != nullptr) {
        *sizeBefore = -1;
    }
    // Compares the name as the caller spelled it, so another spelling of the same file closes and
    // reopens it.
    if (fd_ >= 0 && name != name_) {
        Close();
    }
    if (fd_ < 0) {
        fd_ = OpenForAppend(name, target_, created, reason);
        if (fd_ < 0) {
            return false;
        }
        name_ = name;
        // Asked of the system once per open and counted up from then on: at 100, an append of 20
        // bytes reports 100 as the size before and leaves 120. This holds only while nobody else
        // changes the file's length.
        size_ = ::lseek(fd_, 0, SEEK_END);
    } else if (created != nullptr) {
        *created = false;
    }
    if (sizeBefore != nullptr) {
        *sizeBefore = size_;
    }
    // Part of the data may be in the file by now, so the counted size can no longer be relied on.
    // The close makes the next Append open the file again and ask for its size.
    if (!WriteFile(fd_, target_, data)) {
        SetReason(reason, errno);
        Close();
        return false;
    }
    size_ += static_cast<long long>(data.size());
    return true;
}

// May be called again at any time; a negative `fd_` marks the file as closed and makes the next
// Append open it.
void CAppendFile::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// WriteStockedFile - writes `contents` to the unnamed file `fd` of the stock
// in scope and names it `target`; closes `fd`. False with `*done` true when
// it failed for the file (an existing name, a failed write); with `*done`
// false when naming is not possible here, for the caller to make the file
// itself.
static bool WriteStockedFile(int fd, const std::string& target, std::string_view contents, int* reason,
                             bool* done) {
    *done = true;
    // There is no name to remove after a failed write: an unnamed file vanishes when its
    // descriptor is closed.
    if (!WriteFile(fd, target, contents)) {
        SetReason(reason, errno);
        ::close(fd);
        return false;
    }
    // Named only once the contents are complete, so nobody can open the target while it is half
    // written.
    if (!NameUnnamedFile(fd, target)) {
        int err = errno;
        ::close(fd);
        if (err == EEXIST) {
            SetReason(reason, err);
            return false;
        }
        // Any errno but EEXIST is taken as a limit of the system, not of this file. What was
        // written goes with the close, and the caller writes it again to a file it opens by name.
        CNewFileStock::Current()->Unusable();
        *done = false;
        return false;
    }
    // The file has its name by now, so a failed close has to remove it.
    if (::close(fd) != 0) {
        SetReason(reason, errno);
        ::unlink(target.c_str());
        return false;
    }
    return true;
}

bool WriteNewFile(const std::string& name, std::string_view contents, int* reason, mode_t mode) {
    // Not resolved: a name that does not exist would cost a read of the
    // whole folder, and the caller knows no other case of it exists.
    const std::string& target = name;
    if (CNewFileStock* stock = CNewFileStock::Current()) {
        int unnamed = stock->Take(DirectoryOf(target), mode);
        bool done = false;
        // A negative descriptor means that the stock has nothing to give, and the file is created
        // the ordinary way below.
        if (unnamed >= 0) {
            bool written = WriteStockedFile(unnamed, target, contents, reason, &done);
            if (done) {
                return written;
            }
        }
    }
    // O_EXCL makes the check and the creation one step, so of two callers only one gets the file.
    // It also ensures that the unlink after a failed write removes a file made here and not an
    // older one.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
        ::fchmod(fd, mode);  // whatever the umask took away
    }
    if (fd < 0) {
        SetReason(reason, errno);
        return false;
    }
    if (!WriteAndClose(fd, target, contents, reason)) {
        ::unlink(target.c_str());
        return false;
    }
    return true;
}

bool SyncFile(const std::string& name, int* reason) {
    std::string target = ResolveName(name);
    // A descriptor opened for reading is enough for fsync, so no write access is needed.
    int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetReason(reason, errno);
        return false;
    }
    bool ok = SyncOpenFile(fd, target);
    int err = errno;
    ::close(fd);
    if (!ok) {
        SetReason(reason, err);
    }
    return ok;
}

bool SyncFileSystemOf(const std::string& name, int* reason) {
    // The absolute path gives the fault points a real folder name instead of ".".
    std::string dir = DirectoryOf(FullPath(name));
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        SetReason(reason, errno);
        return false;
    }
    FaultPoint(FaultOp::Sync, false, dir);
    // syncfs accepts any descriptor on the file system, so the folder stands for all the files and
    // none of them has to be opened.
    bool ok = !RealSyncs() || ::syncfs(fd) == 0;
    int err = errno;
    if (ok) {
        NoteSyncedAll();
    }
    FaultPoint(FaultOp::Sync, true, dir);
    ::close(fd);
    if (!ok) {
        SetReason(reason, err);
    }
    return ok;
}

void SyncFolderOf(const std::string& name) {
    SyncDirectory(DirectoryOf(FullPath(name)));
}

bool TruncateFile(const std::string& name, long long length, int* reason) {
    std::string target = ResolveName(name);
    FaultPoint(FaultOp::Truncate, false, target);
    // The new length counts as an unsynced change; this function does not sync it.
    NoteUnsyncedChange(target);
    bool ok = ::truncate(target.c_str(), static_cast<off_t>(length)) == 0;
    // Kept before the fault point, which runs ahead of the reason being set.
    int err = errno;
    FaultPoint(FaultOp::Truncate, true, target);
    if (!ok) {
        SetReason(reason, err);
    }
    return ok;
}

bool RenameFile(const std::string& from, const std::string& to, int* reason) {
    // `to` is resolved as well: a rename to "USERS" where "users" exists replaces that file and
    // keeps its spelling.
    if (!Rename(ResolveName(from), ResolveName(to))) {
        SetReason(reason, errno);
        return false;
    }
    return true;
}

long long FileSize(const std::string& name) {
    struct stat st;
    if (::stat(ResolveName(name).c_str(), &st) != 0) {
        return -1;
    }
    return static_cast<long long>(st.st_size);
}

// Makes no file yet; the first Take does. The folder is kept as an absolute path so that Take can
// compare it with any spelling. Stocks may nest, but only the innermost is asked, even for the
// folder of an outer one.
CSpareTempFiles::CSpareTempFiles(const std::string& folder, size_t expected)
    : folder_(FullPath(folder)), left_(expected), outer_(g_spares) {
    g_spares = this;
}

// Puts the outer stock back, so nested stocks must end in the reverse order of their creation.
// Spares that were never taken are closed and deleted.
CSpareTempFiles::~CSpareTempFiles() {
    g_spares = outer_;
    for (const Spare& spare : stock_) {
        ::close(spare.fd);
        ::unlink(spare.name.c_str());
    }
}

bool CSpareTempFiles::Take(const std::string& dir, int& fd, std::string& name) {
    if (FullPath(dir) != folder_) {
        return false;
    }
    if (stock_.empty()) {
        // Made in a row, between two syncs, so only the first one pays.
        constexpr size_t kStock = 32;
        // An early failure ends the batch, and the spares made until then are still handed out.
        for (size_t wanted = std::min(left_, kStock); stock_.size() < wanted;) {
            Spare spare{-1, {}};
            if (!MakeTemp(folder_, spare.fd, spare.name)) {
                break;
            }
            stock_.push_back(std::move(spare));
        }
        // The budget drops by the size of the batch: with 40 expected, the first Take makes 32 and
        // leaves 8, the 33rd makes the last 8, and the 41st finds nothing.
        left_ -= std::min(left_, kStock);
    }
    if (stock_.empty()) {
        return false;
    }
    // Descriptor and file now belong to the caller; once off the stock, the destructor no longer
    // touches them.
    fd = stock_.back().fd;
    name = std::move(stock_.back().name);
    stock_.pop_back();
    return true;
}

std::vector<std::string> FileNamesStartingWith(const std::string& folder, std::string_view prefix) {
    std::vector<std::string> names;
    DIR* d = ::opendir(folder.c_str());
    if (d == nullptr) {
        return names;
    }
    while (dirent* entry = ::readdir(d)) {
        std::string_view name = entry->d_name;
        // For a name shorter than the prefix, substr returns the whole name, which then compares
        // unequal. Letter case matters here, unlike in ResolveName.
        if (name.substr(0, prefix.size()) != prefix) {
            continue;
        }
        std::string path = (folder == "/" ? std::string() : folder) + "/" + std::string(name);
        struct stat st;
        // With lstat a symbolic link is judged as a link, so it is left out even when it points to
        // a regular file.
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            names.emplace_back(name);
        }
    }
    ::closedir(d);
    return names;
}

int RemoveStaleTemporaries(const std::string& folder) {
    int removed = 0;
    // The list is complete before the first unlink, so the folder does not change while it is
    // being read.
    for (const std::string& name : FileNamesStartingWith(folder, kTempPrefix)) {
        std::string path = (folder == "/" ? std::string() : folder) + "/" + name;
        // The prefix has 8 characters and the suffix 6, so only names of exactly 14 qualify; a
        // longer name that merely starts the same way is kept.
        if (name.size() == kTempPrefix.size() + kTempSuffixLength && ::unlink(path.c_str()) == 0) {
            ++removed;
        }
    }
    return removed;
}

namespace testing {
// The allowance runs across files: after a call with 100, a write of 60 bytes leaves 40, and a
// following one of 50 fails once 40 are written.
void FailWritesAfter(long long bytes, int errnoValue) {
    g_failAfter = bytes;
    g_failErrno = errnoValue;
}
}  // namespace testing

}  // namespace lorrow
