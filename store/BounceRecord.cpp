/*
 * Keeps the bounce entries in a vector, with a map from key to vector position beside it, and
 * turns the whole record into tab-separated text and back. Lookups and additions go through the
 * map, and a removal rebuilds it because positions shift. Encode and Decode must agree on the
 * order and number of fields, so a change to one needs the same change in the other. The day
 * functions at the end turn a time into a day number and that number into a date.
 */
#include "store/BounceRecord.h"

#include <cstdlib>
#include <ctime>

namespace lorrow {

namespace {

constexpr const char* kFormatLine = "LRWBounce 1";

// Empty parts are kept, so "a,,b" gives three parts and an empty line gives one; callers may
// therefore read the first part unchecked. The parts point into `line` and copy nothing.
std::vector<std::string_view> Split(std::string_view line, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t end = line.find(separator, start);
        parts.push_back(
            line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// Takes digits only, so a sign or blank fails. Eighteen digits at most stay within a 64-bit long,
// and `out` is untouched on failure.
bool Number(std::string_view text, long& out) {
    if (text.empty() || text.size() > 18) {
        return false;
    }
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

}  // namespace

std::string CBounceRecord::Key(std::string_view list, std::string_view address) {
    std::string key(list);
    key += '\t';
    for (char c : address) {
        key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return key;
}

void CBounceRecord::Reindex() {
    index_.clear();
    for (size_t i = 0; i < entries_.size(); ++i) {
        index_.emplace(Key(entries_[i].list, entries_[i].address), i);
    }
}

// The pointer goes into the vector, so it holds only until an entry is added or removed.
CBounceEntry* CBounceRecord::Find(std::string_view list, std::string_view address) {
    auto found = index_.find(Key(list, address));
    return found == index_.end() ? nullptr : &entries_[found->second];
}

// A new entry keeps the address in the letter case given first. Adding another may move the vector
// and end earlier references.
CBounceEntry& CBounceRecord::Get(std::string_view list, std::string_view address) {
    if (CBounceEntry* entry = Find(list, address)) {
        return *entry;
    }
    CBounceEntry entry;
    entry.list = std::string(list);
    entry.address = std::string(address);
    entries_.push_back(entry);
    index_.emplace(Key(list, address), entries_.size() - 1);
    return entries_.back();
}

void CBounceRecord::Remove(std::string_view list, std::string_view address) {
    // The key is a copy made before anything moves, so the arguments may point into the very entry
    // being removed.
    std::string key = Key(list, address);
    RemoveIf([&](const CBounceEntry& entry) { return Key(entry.list, entry.address) == key; });
}

void CBounceRecord::Clear() {
    entries_.clear();
    index_.clear();
    posts.clear();
    ownerSummaryDay = 0;
    problemWarningDay = 0;
}

// Texts are written unescaped: tab and LF belong to the format, and the comma separates a post's
// addresses.
std::string CBounceRecord::Encode() const {
    std::string text = std::string(kFormatLine) + "\n";
    text += "W\t" + std::to_string(ownerSummaryDay) + "\t" + std::to_string(problemWarningDay) + "\n";
    for (const CBounceEntry& e : entries_) {
        text += "M\t" + e.list + "\t" + e.address + "\t" + std::to_string(e.score) + "\t" +
                std::to_string(e.firstDay) + "\t" + std::to_string(e.lastDay) + "\t" +
                std::to_string(e.disabledDay) + "\t" + std::to_string(e.warnings) + "\t" +
                std::to_string(e.lastWarningDay) + "\t" + e.keptStatus + "\n";
    }
    for (const CPostFailures& p : posts) {
        text += "P\t" + p.messageId + "\t" + std::to_string(p.firstDay) + "\t" +
                std::to_string(p.recipients) + "\t" + (p.problem ? "1" : "0") + "\t";
        for (size_t i = 0; i < p.addresses.size(); ++i) {
            text += (i == 0 ? "" : ",") + p.addresses[i];
        }
        text += "\n";
    }
    return text;
}

bool CBounceRecord::Decode(std::string_view text, CBounceRecord& record, std::string& why) {
    record.Clear();
    if (text.empty()) {
        return true;
    }
    std::vector<std::string_view> lines = Split(text, '\n');
    if (lines.front() != kFormatLine) {
        why = "its first line is not \"" + std::string(kFormatLine) + "\"";
        return false;
    }
    // Encode ends every line with LF, so a whole text splits into a last part that is empty.
    if (!lines.back().empty()) {
        why = "its last line is cut short";
        return false;
    }
    // Starts after the format line and stops before that empty part.
    for (size_t n = 1; n + 1 < lines.size(); ++n) {
        std::vector<std::string_view> f = Split(lines[n], '\t');
        std::string where = "line " + std::to_string(n + 1) + " does not read";
        long a = 0, b = 0, c = 0, d = 0, e = 0, g = 0;
        if (f[0] == "W" && f.size() == 3 && Number(f[1], a) && Number(f[2], b)) {
            record.ownerSummaryDay = a;
            record.problemWarningDay = b;
        } else if (f[0] == "M" && f.size() == 10 && (f[1] == kBounceListName || f[1] == kBounceDigestName) &&
                   !f[2].empty() && Number(f[3], a) && Number(f[4], b) && Number(f[5], c) &&
                   Number(f[6], d) && Number(f[7], e) && Number(f[8], g) &&
                   record.Find(f[1], f[2]) == nullptr) {
            // The condition has refused a key already present, so Get adds a fresh entry here and
            // a repeated member fails the whole text.
            CBounceEntry& entry = record.Get(f[1], f[2]);
            entry.score = static_cast<int>(a);
            entry.firstDay = b;
            entry.lastDay = c;
            entry.disabledDay = d;
            entry.warnings = static_cast<int>(e);
            entry.lastWarningDay = g;
            entry.keptStatus = std::string(f[9]);
        } else if (f[0] == "P" && f.size() == 6 && !f[1].empty() && Number(f[2], a) && Number(f[3], b) &&
                   (f[4] == "0" || f[4] == "1")) {
            CPostFailures post{std::string(f[1]), a, static_cast<int>(b), f[4] == "1", {}};
            // Splitting an empty field would yield one empty address.
            if (!f[5].empty()) {
                for (std::string_view address : Split(f[5], ',')) {
                    post.addresses.emplace_back(address);
                }
            }
            record.posts.push_back(std::move(post));
        } else {
            why = where;
            // Drops what earlier lines filled in, so a refused text leaves no partial record.
            record.Clear();
            return false;
        }
    }
    return true;
}

// Adding the UTC offset first makes the day change at local midnight: 82800 (23:00 UTC) at two
// hours east is 90000, which is day 1.
long BounceDay(long long when) {
    std::time_t moment = static_cast<std::time_t>(when);
    std::tm local{};
    localtime_r(&moment, &local);
    return static_cast<long>((static_cast<long long>(moment) + local.tm_gmtoff) / 86400);
}

std::string BounceDayText(long day) {
    if (day == 0) {
        return "-";
    }
    std::time_t moment = static_cast<std::time_t>(day) * 86400;
    std::tm utc{};
    // The day number already includes the local offset, so UTC is right here; local time could
    // shift the date. Day 1 gives 1970-01-02.
    gmtime_r(&moment, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return text;
}

}  // namespace lorrow
