// CHeldRecord - the posts of a moderated list that wait on the server for a
// moderator's decision by mail, kept in "LRWHeld.dat" between cycles.
//
// Each entry binds one random token (as the confirmations make them: 128
// bits, 32 upper-case hex digits) to one post on the server through the
// post's key: "U:" + its unique id where the server offers UIDL, else
// "M:" + its Message-ID, size and a digest of its header. It remembers when
// the post was first held, when its MODERATE mail went out (at most once),
// whether a moderator's bare reply got the instructions (at most once), and
// the decision recorded for it (by a reply, or by `lorrow-cli moderate`)
// with the note for the author. An entry whose decision was carried out,
// or whose post was decided in the window or on a terminal, is kept as
// used for kUsedLifetime, so that its token is known as used and works
// only once.
//
// The file is text, CR LF lines:
//   LRWHeld 1
//   H <token> <key> <held> <mailed> <decision> <decided> <used> <instructed>
//     <from> <subject> <date> <size> <decided by> <note>
// fields separated by tabs, times in seconds since 1970, the texts written
// as the waiting-replies file writes its fields. A line that does not read
// makes the whole file damaged; a damaged file is never written over.
//
// The cycle writes the file through its transaction (staged, then put in
// place at the commit); `lorrow-cli moderate` writes it under the folder
// lock, replacing it atomically.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace lorrow {

inline constexpr const char* kHeldRecordFile = "LRWHeld.dat";
// How long a used token is remembered.
inline constexpr std::time_t kUsedLifetime = 60 * 24 * 60 * 60;

enum class HeldDecision { None = 0, Approve = 1, Reject = 2 };

struct CHeldEntry {
    std::string token;
    std::string key;
    std::time_t held = 0;    // first held
    std::time_t mailed = 0;  // its MODERATE mail queued; 0: not yet
    HeldDecision decision = HeldDecision::None;
    std::time_t decided = 0;  // when the decision was recorded
    std::time_t used = 0;     // carried out, or decided otherwise; 0: open
    bool instructed = false;  // a bare reply was answered with the instructions
    std::string from;
    std::string subject;
    std::string date;
    long long size = 0;  // octets; 0 while not known
    std::string decidedBy;
    std::string note;
    bool operator==(const CHeldEntry&) const = default;
};

class CHeldRecord {
public:
    enum class LoadResult { Loaded, Missing, Unreadable, Damaged };

    std::vector<CHeldEntry> entries;  // oldest first

    bool operator==(const CHeldRecord&) const = default;

    CHeldEntry* FindToken(std::string_view token);
    // FindKey - the open (unused) entry of the post with `key`, or nullptr.
    CHeldEntry* FindKey(std::string_view key);
    // Forget - drops used entries older than kUsedLifetime as of `now`.
    void Forget(std::time_t now);

    static std::string Encode(const CHeldRecord& from);
    static bool Decode(const std::string& text, CHeldRecord& into, std::string& error);
    // Load - from "LRWHeld.dat": Unreadable with `reason`, Damaged with
    // `error`; on either `into` is left as it was.
    static LoadResult Load(CHeldRecord& into, std::string& error, int& reason);
    // Save - replaces the file atomically; false with `reason`.
    static bool Save(const CHeldRecord& from, int& reason);
};

// PostKey - the key binding a token to a post: its unique id when there is
// one, else its Message-ID with `size` and a digest of `header` (the header
// lines as the server gave them).
std::string PostKey(const std::string& uniqueId, const std::string& messageId, long long size,
                    std::string_view header);

}  // namespace lorrow
