/*
 * Keeps addresses with the time of their first refusal and carries them to and from a text file.
 * The vector holds order and times, while the set holds the same addresses for quick duplicate
 * checks, so Add and Remove must change both. Changes stay in memory, marked by unsaved_, until
 * Save is called.
 */
#include "processing/DeferredRecipients.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/Files.h"

namespace lorrow {

bool CDeferredRecipients::Load() {
    entries_.clear();
    addresses_.clear();
    unsaved_ = false;
    std::string text;
    if (!ReadWholeFile(file_, text)) {
        return false;
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        size_t blank = line.find(' ');
        if (blank == 0 || blank == std::string::npos || blank + 1 >= line.size()) {
            continue;
        }
        std::string seconds = line.substr(0, blank);
        // strtoll would accept a sign or stop quietly at a letter, so only digits get through. It
        // sets errno for a number too large but does not clear it on success, hence the reset.
        if (seconds.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        errno = 0;
        long long when = std::strtoll(seconds.c_str(), nullptr, 10);
        if (errno != 0) {
            continue;
        }
        Add(line.substr(blank + 1), static_cast<std::time_t>(when));
    }
    // Add marked the loaded entries as changes, although they came from the file.
    unsaved_ = false;
    return true;
}

bool CDeferredRecipients::Save() {
    bool saved = false;
    if (entries_.empty()) {
        // With no entries, a file already missing counts as saved.
        saved = !ExactFileExists(file_) || RemoveFile(file_);
    } else {
        std::string text;
        for (const Entry& entry : entries_) {
            text += std::to_string(static_cast<long long>(entry.firstFailure)) + " " + entry.address + "\r\n";
        }
        saved = ReplaceExactFileAtomically(file_, text, nullptr, 0600);
    }
    // A failed write leaves the mark as it was, so pending changes still show as unsaved.
    unsaved_ = unsaved_ && !saved;
    return saved;
}

void CDeferredRecipients::Add(const std::string& address, std::time_t now) {
    if (addresses_.insert(address).second) {
        entries_.push_back(Entry{address, now});
        unsaved_ = true;
    }
}

void CDeferredRecipients::Remove(const std::string& address) {
    if (addresses_.erase(address) == 0) {
        return;
    }
    unsaved_ = true;
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& entry) { return entry.address == address; }),
                   entries_.end());
}

}  // namespace lorrow
