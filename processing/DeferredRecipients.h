// CDeferredRecipients - the members of one delivery whose RCPT TO got a
// temporary refusal, kept in a small file beside the body file (its name
// with the last three characters replaced by "DF", see CPostFiles) so that
// later cycles can send the post to them alone.
//
// One line per member: the moment of the first refusal in seconds since the
// epoch, a blank, and the address. Lines that do not read that way are
// dropped when the file is loaded. The file is replaced whole (synced) at
// every save and removed when nobody is left.
#pragma once

#include <ctime>
#include <string>
#include <unordered_set>
#include <vector>

namespace lorrow {

class CDeferredRecipients {
public:
    // How long a member is tried again from its first refusal.
    static constexpr std::time_t kRetrySeconds = 3 * 24 * 60 * 60;

    struct Entry {
        std::string address;
        std::time_t firstFailure = 0;
    };

    // `file` is the exact name of the file (CPostFiles::DeferredFile).
    explicit CDeferredRecipients(std::string file) : file_(std::move(file)) {}

    // Load - reads the file; false (and no entries) when there is none.
    bool Load();
    // Save - writes the entries, synced, or removes the file when there are
    // none. False when the file could not be written or removed.
    bool Save();
    // Unsaved - entries were added or removed since the last Load or Save.
    bool Unsaved() const { return unsaved_; }
    // The file Load and Save use.
    const std::string& File() const { return file_; }

    // Add - defers `address` from `now`; an address already deferred keeps
    // its first refusal.
    void Add(const std::string& address, std::time_t now);
    void Remove(const std::string& address);
    bool Expired(const Entry& entry, std::time_t now) const {
        return now - entry.firstFailure >= kRetrySeconds;
    }

    const std::vector<Entry>& Entries() const { return entries_; }
    bool Empty() const { return entries_.empty(); }
    int Count() const { return static_cast<int>(entries_.size()); }

private:
    std::string file_;
    bool unsaved_ = false;
    std::vector<Entry> entries_;
    std::unordered_set<std::string> addresses_;
};

}  // namespace lorrow
