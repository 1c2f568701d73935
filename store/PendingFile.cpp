/*
 * Stores pending requests and refusals as lines of tab-separated fields and reads them back. Save
 * encodes the whole set and replaces the file; Load reads the whole file and passes it to Decode.
 * Encode and DecodeLine must agree on the letter, order and number of fields.
 */
#include "store/PendingFile.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/Files.h"
#include "store/MemberAddress.h"

namespace lorrow {

namespace {

constexpr std::string_view kFirstLine = "LRWPending 1";

// Empty fields are kept, so "W\t\tx" gives three, and even an empty line gives one; f[0] therefore
// exists for the caller. The views point into `line` and last no longer than its text.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        size_t tab = line.find('\t', start);
        fields.push_back(
            line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

// At most 18 digits, so the value fits a long long; signs and spaces are refused.
bool ReadTime(std::string_view text, std::time_t& when) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    when = static_cast<std::time_t>(std::strtoll(std::string(text).c_str(), nullptr, 10));
    return true;
}

bool DecodeLine(std::string_view line, CPendingRequests& into) {
    std::vector<std::string_view> f = Fields(line);
    if (f[0] == "R" && f.size() == 6) {
        CPendingRequest request;
        request.token = f[1];
        request.address = f[5];
        // The push stands last in the && chain, so a line that fails a check adds nothing.
        return IsToken(request.token) && ActionFromName(f[2], request.action) &&
               ReadTime(f[3], request.requested) && ReadTime(f[4], request.mailed) &&
               IsMemberAddress(request.address) && (into.requests.push_back(request), true);
    }
    if ((f[0] == "W" || f[0] == "N") && f.size() == 3) {
        CWhoRefusal refusal;
        refusal.address = f[2];
        std::vector<CWhoRefusal>& refusals = f[0] == "W" ? into.whoRefusals : into.confirmRefusals;
        return ReadTime(f[1], refusal.when) && IsMemberAddress(refusal.address) &&
               (refusals.push_back(refusal), true);
    }
    return false;
}

}  // namespace

std::string CPendingFile::Encode(const CPendingRequests& from) {
    std::string text(kFirstLine);
    text += "\r\n";
    for (const CPendingRequest& r : from.requests) {
        text += "R\t" + r.token + "\t" + ActionName(r.action) + "\t" + std::to_string(r.requested) + "\t" +
                std::to_string(r.mailed) + "\t" + r.address + "\r\n";
    }
    for (const CWhoRefusal& w : from.whoRefusals) {
        text += "W\t" + std::to_string(w.when) + "\t" + w.address + "\r\n";
    }
    for (const CWhoRefusal& n : from.confirmRefusals) {
        text += "N\t" + std::to_string(n.when) + "\t" + n.address + "\r\n";
    }
    return text;
}

// Fills a local set and moves it out only once every line has passed; on failure `into` is
// unchanged.
bool CPendingFile::Decode(const std::string& text, CPendingRequests& into, std::string& error) {
    CPendingRequests read;
    size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            error = "line " + std::to_string(number + 1) + " has no line end";
            return false;
        }
        std::string_view line(text.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        ++number;
        bool ok = number == 1 ? line == kFirstLine : DecodeLine(line, read);
        if (!ok) {
            error = "line " + std::to_string(number) + " cannot be read";
            return false;
        }
        start = end + 1;
    }
    if (number == 0) {
        error = "the file is empty";
        return false;
    }
    into = std::move(read);
    return true;
}

// A missing file counts as an empty set and clears `into`. `reason` is passed on for Unreadable,
// `error` is set for Damaged.
CPendingFile::LoadResult CPendingFile::Load(CPendingRequests& into, std::string& error, int& reason) {
    if (!FileExists(kPendingFileName)) {
        into = CPendingRequests();
        return LoadResult::Missing;
    }
    std::string text;
    if (!ReadWholeFile(kPendingFileName, text, &reason)) {
        return LoadResult::Unreadable;
    }
    return Decode(text, into, error) ? LoadResult::Loaded : LoadResult::Damaged;
}

// Nothing is merged with the old file, so `from` must hold every entry to be kept.
bool CPendingFile::Save(const CPendingRequests& from, int& reason) {
    // Owner-only: the file names who asked to join and holds live tokens.
    return ReplaceFileAtomically(kPendingFileName, Encode(from), &reason, 0600);
}

}  // namespace lorrow
