/*
 * Finds the exact names of one delivery's files and keeps its list-index record on disk and in
 * memory. Resolve comes first: it derives both sibling names from the body file's path and reads
 * the record. WriteRecord then replaces the record as the delivery moves on, and DeferredFile puts
 * off its folder search until somebody asks for the name.
 */
#include "processing/PostFiles.h"

#include "platform/Files.h"
#include "platform/Profile.h"
#include "processing/TemporaryFiles.h"

namespace lorrow {

namespace {

constexpr const char* kSection = "List Index";

// Sibling - `path` with its last three characters replaced by `extension`.
std::string Sibling(const std::string& path, const char* extension) {
    // The dot stays: "LRWTemp7.txt" becomes "LRWTemp7.LI". A path shorter than three characters
    // gives the extension alone.
    return path.substr(0, path.size() >= 3 ? path.size() - 3 : 0) + extension;
}

int Number(const std::string& text, const char* key) {
    std::string value;
    return ProfileLookup(text, kSection, key, value) ? ProfileNumber(value) : 0;
}

}  // namespace

std::string CListIndexRecord::Text() const {
    std::string text = std::string("[") + kSection + "]\r\nCount=" + std::to_string(position) + "\r\n";
    // A finished record never mentions deferred members, even if the count is above 0.
    if (finished) {
        text += "Finished=1\r\n";
    } else if (deferred > 0) {
        text += "Deferred=" + std::to_string(deferred) + "\r\n";
    }
    return text;
}

CPostFiles CPostFiles::Resolve(const std::string& bodyFile, const CTempPostNumbers* scan) {
    CPostFiles files;
    files.body_ = bodyFile;
    files.bodyPath_ = ResolveName(bodyFile);
    std::string path = FullPath(bodyFile);
    files.listIndex_ = Sibling(path, "LI");
    files.deferredFile_ = Sibling(path, "DF");
    // A temporary post's files that had no spelling at the folder read are
    // only ever made under their exact names since.
    int number = scan != nullptr ? TempPostNumberOf(bodyFile) : 0;
    // The spelling must match too: "lrwtemp7.TXT" has number 7 but is not known. A known name
    // implies a scan, which is why `scan` can be used below without a null test.
    bool known = number > 0 && bodyFile == TempPostFileName(number);
    if (!known || scan->HadListIndex(number)) {
        files.listIndex_ = ResolveName(files.listIndex_);
    }
    files.deferredResolved_ = known && !scan->HadDeferredFile(number);
    std::string text;
    if (ExactFileExists(files.listIndex_) && ReadWholeFile(files.listIndex_, text)) {
        files.record_.position = Number(text, "Count");
        files.record_.deferred = Number(text, "Deferred");
        files.record_.finished = Number(text, "Finished") == 1;
    }
    return files;
}

const std::string& CPostFiles::DeferredFile() const {
    if (!deferredResolved_) {
        deferredFile_ = ResolveName(deferredFile_);
        deferredResolved_ = true;
    }
    return deferredFile_;
}

bool CPostFiles::WriteRecord(const CListIndexRecord& record) {
    // The file goes first, so that the record in memory never runs ahead of the disk.
    if (!ReplaceExactFileAtomically(listIndex_, record.Text(), nullptr, record.Mode())) {
        return false;
    }
    record_ = record;
    return true;
}

}  // namespace lorrow
