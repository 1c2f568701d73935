// CPendingFile - the file "LRWPending.txt" in the working folder that keeps
// the pending requests between cycles and runs. Every write of it goes
// through Save, which replaces it atomically.
//
// The file is text, CR LF lines, fields separated by tabs:
//   LRWPending 1
//   R <token> <action> <requested> <mailed> <address>   a pending request
//   W <when> <address>                                  a WHO refusal
//   N <when> <address>                                  a "no such request" reply
// (times in seconds since 1970). Load accepts only that: a line it cannot
// read makes the whole file damaged, and a damaged file is never replaced
// (the caller stops saving until it loads again), so what it held can still
// be recovered by hand.
#pragma once

#include <string>

#include "store/PendingRequests.h"

namespace lorrow {

inline constexpr const char* kPendingFileName = "LRWPending.txt";

class CPendingFile {
public:
    enum class LoadResult { Loaded, Missing, Unreadable, Damaged };

    // Load - replaces `into` with the file's contents (empty when Missing).
    // Unreadable: `reason` holds the file-error code; Damaged: `error` says
    // which line is wrong. On either `into` is left as it was.
    static LoadResult Load(CPendingRequests& into, std::string& error, int& reason);
    // Save - writes `from`; false with the file-error code in `reason`, and
    // the previous file is kept.
    static bool Save(const CPendingRequests& from, int& reason);

    // Encode / Decode - the file's text and back (Decode false with `error`).
    static std::string Encode(const CPendingRequests& from);
    static bool Decode(const std::string& text, CPendingRequests& into, std::string& error);
};

}  // namespace lorrow
