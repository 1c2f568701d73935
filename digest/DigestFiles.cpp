/*
 * Reads subject lines out of a message file, and joins two files into one. The subject reader
 * loads the whole file into memory and hops from subject to record separator to the next subject.
 * The joiner works on open files in small blocks, builds the result in a scratch file and replaces
 * the target only once that is complete, so a failure before then leaves the target as it was.
 */
#include "digest/DigestFiles.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "platform/Files.h"
#include "platform/ProgressWindow.h"

namespace lorrow {

namespace {

constexpr std::string_view kSubjectTag = "Subject:";
constexpr std::string_view kRecordTag = "<LRW>";
constexpr const char* kScratchFile = "temp.txt";

using FileHandle = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The handle is null when fopen fails, and unique_ptr then calls no fclose, so callers can test it
// and return early.
FileHandle Open(const std::string& name, const char* mode) {
    return FileHandle(std::fopen(ResolveName(name).c_str(), mode), &std::fclose);
}

enum class CopyResult { Done, ReadFailed, WriteFailed };

// Copies the whole of `from` to `to` in blocks of 1024 bytes.
CopyResult CopyStream(std::FILE* from, std::FILE* to) {
    char block[1024];
    size_t got = 0;
    do {
        got = std::fread(block, 1, sizeof block, from);
        if (got > 0 && std::fwrite(block, 1, got, to) != got) {
            return CopyResult::WriteFailed;
        }
    } while (got == sizeof block);
    return std::ferror(from) == 0 ? CopyResult::Done : CopyResult::ReadFailed;
}

}  // namespace

int ReadSubjects(COperatorUi& ui, const std::string& file, std::string& text, SubjectMode mode) {
    std::string contents;
    if (!ReadWholeFile(file, contents)) {
        ui.ShowMessageBox("Unable to open message file: " + file, MessageIcon::None);
        return 0;
    }
    if (contents.empty()) {
        return 0;
    }
    const bool digest = mode == SubjectMode::Digest;
    CProgressWindow progress(ui);
    if (digest) {
        progress.Create();
        progress.SetStatusText("Getting Digest Subjects..");
        progress.StepIt();
    }
    // The first subject is looked for from the start of the file, so a file without separators
    // still yields one.
    size_t found = contents.find(kSubjectTag);
    if (found == std::string::npos) {
        return 0;
    }
    int count = 0;
    while (found != std::string::npos) {
        size_t start = found + kSubjectTag.size();
        size_t lineEnd = contents.find('\n', start);
        // "Subject: Hi" followed by CR LF becomes eight blanks, " Hi" with its leading blank, the
        // CR and an LF: only the LF is cut off, so a caller that wants the bare subject has to
        // trim it.
        text.append(8, ' ');
        if (lineEnd != std::string::npos) {
            text.append(contents, start, lineEnd - start);
        }
        text += '\n';
        ++count;
        // One subject per record: the next one is looked for behind the next
        // separator, so a record without a subject lends the search to the
        // record after it.
        size_t separator = contents.find(kRecordTag, start);
        // Going through the separator first skips any "Subject:" quoted later in the same record's
        // body.
        found = separator == std::string::npos ? std::string::npos
                                               : contents.find(kSubjectTag, separator + kRecordTag.size());
        if (!digest) {
            break;
        }
        progress.StepIt();
    }
    text += "\n\n";
    return count;
}

bool CombineFiles(COperatorUi& ui, const std::string& target, const std::string& other,
                  CombinePosition position) {
    auto cannotOpen = [&ui](const std::string& name) {
        ui.ShowMessageBox("File could not be opened \n" + name, MessageIcon::None);
        return false;
    };
    {
        FileHandle scratch = Open(kScratchFile, "wb");
        if (!scratch) {
            return cannotOpen(kScratchFile);
        }
        FileHandle otherFile = Open(other, "rb");
        if (!otherFile) {
            return cannotOpen(other);
        }
        FileHandle targetFile = Open(target, "rb");
        if (!targetFile) {
            return cannotOpen(target);
        }
        const bool before = position == CombinePosition::Before;
        // A file that opens but cannot be read (a folder, a bad disk) is named
        // like one that cannot be opened.
        const std::pair<std::FILE*, const std::string*> parts[] = {
            {before ? otherFile.get() : targetFile.get(), before ? &other : &target},
            {before ? targetFile.get() : otherFile.get(), before ? &target : &other},
        };
        // The order of the pair alone decides which file comes first; each part keeps its name for
        // the message box.
        for (const auto& [from, name] : parts) {
            CopyResult result = CopyStream(from, scratch.get());
            if (result == CopyResult::ReadFailed) {
                return cannotOpen(*name);
            }
            if (result == CopyResult::WriteFailed) {
                return cannotOpen(kScratchFile);
            }
        }
        // The handle's closing discards the result of fclose, so buffered bytes that cannot be
        // written have to show up here, before the target is replaced.
        if (std::fflush(scratch.get()) != 0) {
            return cannotOpen(kScratchFile);
        }
    }
    int reason = 0;
    // The inner block has ended, so all three files are closed before the scratch file is read
    // again and the target replaced.
    if (!CopyFileAtomically(kScratchFile, target, &reason)) {
        return cannotOpen(target);
    }
    return true;
}

}  // namespace lorrow
