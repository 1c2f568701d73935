// CBounceRecord - "LRWBounce.dat": what returned mail said of each member.
//
// One line per bouncing member of either list (list, address, score, first
// and last bounce day, disabled since, warnings sent, day of the last
// warning, the status kept for re-enabling), one per recent post that
// failed for members (its Message-ID, first day, recipients, whether it was
// found to be a list problem, the failed addresses), and one line of the
// days the operator was last warned. Days are whole days since 1970 in local
// time. The first line "LRWBounce 1" names the format; a file that does not
// read whole is damaged (Decode says why) and must be kept, never replaced.
// Lookups go through a hash of list and address, any letter case.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lorrow {

inline constexpr const char* kBounceFileName = "LRWBounce.dat";
// Refusals at RCPT TO during delivery (after the commit), one "day<TAB>address"
// line each, folded into the record by the next cycle.
inline constexpr const char* kBounceRefusalsFile = "LRWBounce.new";
inline constexpr const char* kBounceListName = "list";
inline constexpr const char* kBounceDigestName = "digest";

struct CBounceEntry {
    std::string list;  // kBounceListName or kBounceDigestName
    std::string address;
    int score = 0;
    long firstDay = 0;
    long lastDay = 0;
    long disabledDay = 0;  // 0: receiving
    int warnings = 0;
    long lastWarningDay = 0;
    std::string keptStatus;  // the status before disabling
    bool operator==(const CBounceEntry&) const = default;
};

struct CPostFailures {
    std::string messageId;
    long firstDay = 0;
    int recipients = 0;
    bool problem = false;
    std::vector<std::string> addresses;
    bool operator==(const CPostFailures&) const = default;
};

class CBounceRecord {
public:
    std::vector<CPostFailures> posts;
    long ownerSummaryDay = 0;
    long problemWarningDay = 0;

    const std::vector<CBounceEntry>& Entries() const { return entries_; }
    CBounceEntry* Find(std::string_view list, std::string_view address);
    // Get - the entry, made empty when there is none.
    CBounceEntry& Get(std::string_view list, std::string_view address);
    void Remove(std::string_view list, std::string_view address);
    // RemoveIf - drops every entry `drop` is true for.
    template <typename F>
    void RemoveIf(F drop) {
        std::vector<CBounceEntry> kept;
        for (CBounceEntry& entry : entries_) {
            if (!drop(entry)) {
                kept.push_back(std::move(entry));
            }
        }
        entries_ = std::move(kept);
        Reindex();
    }
    void Clear();

    std::string Encode() const;
    // Decode - false, with `why`, when `text` is not a whole record.
    static bool Decode(std::string_view text, CBounceRecord& record, std::string& why);

private:
    static std::string Key(std::string_view list, std::string_view address);
    void Reindex();
    std::vector<CBounceEntry> entries_;
    std::unordered_map<std::string, size_t> index_;
};

// BounceDay - the local day of `when`, counted from 1970.
long BounceDay(long long when);
// BounceDayText - "YYYY-MM-DD" of a day, "-" for 0.
std::string BounceDayText(long day);

}  // namespace lorrow
