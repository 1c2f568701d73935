/*
 * Turns the held posts into tab-separated text lines and back, and loads or replaces the file that
 * holds them. Encode and DecodeLine share one fixed field order, so a change to one needs the same
 * change in the other. Reading is all or nothing: Decode fills a local record and hands it over
 * only after the last line has passed. The lookups return pointers into `entries`, which adding or
 * dropping entries can leave dangling.
 */
#include "processing/HeldRecord.h"

#include <cstdio>
#include <cstdlib>

#include "platform/Files.h"
#include "processing/OutgoingQueue.h"
#include "store/PendingRequests.h"

namespace lorrow {

namespace {

constexpr std::string_view kFirstLine = "LRWHeld 1";
// The "H" mark and the fourteen values of an entry; Encode must write exactly this many.
constexpr size_t kFieldCount = 15;

bool ReadNumber(std::string_view text, long long& value) {
    // Eighteen digits fit a long long, so the conversion cannot overflow. A sign is refused too,
    // which means that a negative value written by Encode would not read back.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    value = std::strtoll(std::string(text).c_str(), nullptr, 10);
    return true;
}

bool ReadTime(std::string_view text, std::time_t& when) {
    long long value = 0;
    if (!ReadNumber(text, value)) {
        return false;
    }
    when = static_cast<std::time_t>(value);
    return true;
}

bool DecodeLine(std::string_view line, CHeldEntry& entry) {
    std::vector<std::string_view> f;
    while (true) {
        size_t tab = line.find('\t');
        f.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) {
            break;
        }
        line.remove_prefix(tab + 1);
    }
    // Empty fields count, as two tabs in a row give an empty view. A raw tab inside a text would
    // raise the count and fail the line.
    if (f.size() != kFieldCount || f[0] != "H") {
        return false;
    }
    entry.token = f[1];
    entry.key = FieldText(f[2]);
    long long decision = 0;
    // Token and key must be present, while the sender, subject, date, decider and note may be
    // empty. ReadNumber gives no negatives, so the upper bound of 2 is enough to keep the cast
    // below within HeldDecision. A failure may leave `entry` half filled; Decode then discards it.
    if (!IsToken(entry.token) || entry.key.empty() || !ReadTime(f[3], entry.held) ||
        !ReadTime(f[4], entry.mailed) || !ReadNumber(f[5], decision) || decision > 2 ||
        !ReadTime(f[6], entry.decided) || !ReadTime(f[7], entry.used) || (f[8] != "0" && f[8] != "1") ||
        !ReadNumber(f[12], entry.size)) {
        return false;
    }
    entry.decision = static_cast<HeldDecision>(decision);
    entry.instructed = f[8] == "1";
    entry.from = FieldText(f[9]);
    entry.subject = FieldText(f[10]);
    entry.date = FieldText(f[11]);
    entry.decidedBy = FieldText(f[13]);
    entry.note = FieldText(f[14]);
    return true;
}

// Digest - 64-bit FNV-1a, as 16 hex digits: stable across runs and builds.
std::string Digest(std::string_view text) {
    unsigned long long hash = 1469598103934665603ull;
    for (char c : text) {
        // Without the cast, a byte from 0x80 up would be sign-extended where char is signed and
        // change the upper bits as well.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", hash);
    return out;
}

}  // namespace

// Used entries are found too, so a caller can tell a spent token from an unknown one by looking at
// `used`.
CHeldEntry* CHeldRecord::FindToken(std::string_view token) {
    for (CHeldEntry& entry : entries) {
        if (entry.token == token) {
            return &entry;
        }
    }
    return nullptr;
}

CHeldEntry* CHeldRecord::FindKey(std::string_view key) {
    for (CHeldEntry& entry : entries) {
        // A used entry is passed over, so the same post can have a new open entry beside it.
        if (entry.used == 0 && entry.key == key) {
            return &entry;
        }
    }
    return nullptr;
}

void CHeldRecord::Forget(std::time_t now) {
    std::erase_if(entries, [now](const CHeldEntry& entry) {
        // An open entry has `used` 0 and would look decades old, hence the first test. An entry
        // exactly 5184000 seconds old is still kept.
        return entry.used != 0 && now - entry.used > kUsedLifetime;
    });
}

std::string CHeldRecord::Encode(const CHeldRecord& from) {
    std::string text(kFirstLine);
    text += "\r\n";
    for (const CHeldEntry& e : from.entries) {
        text += "H\t" + e.token + "\t";
        AppendField(text, e.key);
        text += "\t" + std::to_string(e.held) + "\t" + std::to_string(e.mailed) + "\t" +
                std::to_string(static_cast<int>(e.decision)) + "\t" + std::to_string(e.decided) + "\t" +
                std::to_string(e.used) + "\t" + (e.instructed ? "1" : "0");
        // The size goes between these three texts and the last two, as DecodeLine expects it at
        // index 12.
        for (const std::string* field : {&e.from, &e.subject, &e.date}) {
            text += '\t';
            AppendField(text, *field);
        }
        text += "\t" + std::to_string(e.size);
        for (const std::string* field : {&e.decidedBy, &e.note}) {
            text += '\t';
            AppendField(text, *field);
        }
        text += "\r\n";
    }
    return text;
}

bool CHeldRecord::Decode(const std::string& text, CHeldRecord& into, std::string& error) {
    CHeldRecord read;
    size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        ++number;
        size_t end = text.find("\r\n", start);
        // A last line without CR LF counts as damage, which catches a file cut off in the middle
        // of a line.
        if (end == std::string::npos) {
            error = "line " + std::to_string(number) + " has no line end";
            return false;
        }
        std::string_view line = std::string_view(text).substr(start, end - start);
        start = end + 2;
        if (number == 1) {
            if (line != kFirstLine) {
                error = "line 1 is not \"" + std::string(kFirstLine) + "\"";
                return false;
            }
            continue;
        }
        CHeldEntry entry;
        if (!DecodeLine(line, entry)) {
            error = "line " + std::to_string(number) + " does not read";
            return false;
        }
        read.entries.push_back(entry);
    }
    // Only a file of no bytes gets here with 0; the first line alone is a valid record without
    // entries.
    if (number == 0) {
        error = "the file is empty";
        return false;
    }
    into = std::move(read);
    return true;
}

CHeldRecord::LoadResult CHeldRecord::Load(CHeldRecord& into, std::string& error, int& reason) {
    // A missing file is a normal start with no entries, so it is told apart from a failed read
    // before reading.
    if (!FileExists(kHeldRecordFile)) {
        into.entries.clear();
        return LoadResult::Missing;
    }
    std::string text;
    if (!ReadWholeFile(kHeldRecordFile, text, &reason)) {
        return LoadResult::Unreadable;
    }
    return Decode(text, into, error) ? LoadResult::Loaded : LoadResult::Damaged;
}

bool CHeldRecord::Save(const CHeldRecord& from, int& reason) {
    return ReplaceFileAtomically(kHeldRecordFile, Encode(from), &reason);
}

std::string PostKey(const std::string& uniqueId, const std::string& messageId, long long size,
                    std::string_view header) {
    // The prefixes keep the two kinds of key from ever matching. Without a unique id, Message-ID
    // "<a@b>" and size 1200 give "M:<a@b> 1200 " and the digest's 16 digits.
    if (!uniqueId.empty()) {
        return "U:" + uniqueId;
    }
    return "M:" + messageId + " " + std::to_string(size) + " " + Digest(header);
}

}  // namespace lorrow
