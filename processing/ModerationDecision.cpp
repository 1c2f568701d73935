/*
 * Turns the subject and body of a moderator's reply into a token, a decision and a note, keeping
 * no state between calls. ReadModerationReply gets the token from ModerationToken, scans the
 * subject words for a decision, then lets the first body line that is neither blank nor quoted
 * override it. Only a REJECT sends the remaining lines through Note. The word and line vectors are
 * views into the caller's text, which must outlive them; the result owns its strings.
 */
#include "processing/ModerationDecision.h"

#include <vector>

#include "processing/UpperCopy.h"
#include "store/PendingRequests.h"

namespace lorrow {

namespace {

constexpr std::string_view kModerate = "MODERATE";

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Words - the blank-separated words of `text`.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < text.size()) {
        if (IsSpace(text[at])) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < text.size() && !IsSpace(text[end])) {
            ++end;
        }
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// DecisionWord - APPROVE or REJECT in any case, with trailing punctuation.
HeldDecision DecisionWord(std::string_view word) {
    // The marks are peeled off one at a time, so "Approve!" and "REJECT..." both match while
    // "APPROVED" gives None. A word made only of these marks ends up empty and gives None too.
    while (!word.empty() && (word.back() == '.' || word.back() == '!' || word.back() == ',' ||
                             word.back() == ':' || word.back() == ';')) {
        word.remove_suffix(1);
    }
    std::string upper = UpperCopy(word);
    if (upper == "APPROVE") {
        return HeldDecision::Approve;
    }
    if (upper == "REJECT") {
        return HeldDecision::Reject;
    }
    return HeldDecision::None;
}

// Splits at LF and drops one CR before it, so both line endings give the same lines: "a\r\n\r\nb"
// yields "a", "" and "b". A final LF adds no extra empty line, and a last line without LF is still
// returned.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

bool IsBlankLine(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

bool IsQuoted(std::string_view line) {
    size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line[first] == '>';
}

// Note - `lines` without quoted text, the lines introducing it and the
// signature, trimmed of blank lines at both ends.
std::string Note(const std::vector<std::string_view>& lines) {
    std::vector<std::string_view> kept;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        // The comparison is exact: "--" without the blank after it does not end the note.
        if (line == "-- ") {
            break;
        }
        if (IsQuoted(line)) {
            continue;
        }
        // For a blank line find_last_not_of returns npos, and npos + 1 wraps to 0, so `trimmed` is
        // empty rather than out of range.
        std::string_view trimmed = line.substr(0, line.find_last_not_of(" \t") + 1);
        // A line ending in "wrote:" is dropped when it is the last line, or when a quoted line
        // follows directly or after a single blank one. "He wrote:" above plain text stays in the
        // note.
        bool introducesQuote =
            trimmed.size() >= 6 && trimmed.substr(trimmed.size() - 6) == "wrote:" &&
            (i + 1 >= lines.size() || IsQuoted(lines[i + 1]) ||
             (IsBlankLine(lines[i + 1]) && i + 2 < lines.size() && IsQuoted(lines[i + 2])));
        if (!introducesQuote) {
            kept.push_back(line);
        }
    }
    while (!kept.empty() && IsBlankLine(kept.front())) {
        kept.erase(kept.begin());
    }
    while (!kept.empty() && IsBlankLine(kept.back())) {
        kept.pop_back();
    }
    std::string note;
    for (std::string_view line : kept) {
        note += std::string(line) + "\r\n";
    }
    return note;
}

}  // namespace

std::string ModerationToken(std::string_view subject) {
    std::vector<std::string_view> words = Words(subject);
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        if (UpperCopy(words[i]) == kModerate) {
            std::vector<std::string> tokens = TokenCandidates(words[i + 1]);
            // The whole word must have the token's length, so a longer word is refused even when
            // one candidate is found in it.
            if (tokens.size() == 1 && words[i + 1].size() == kTokenLength) {
                return tokens.front();
            }
        }
    }
    return {};
}

CModerationReply ReadModerationReply(std::string_view subject, std::string_view body) {
    CModerationReply reply;
    reply.token = ModerationToken(subject);
    // The subject: any word before MODERATE, or the one right after the token.
    std::vector<std::string_view> words = Words(subject);
    for (size_t i = 0; i < words.size(); ++i) {
        if (UpperCopy(words[i]) == kModerate) {
            // In "Re: MODERATE T REJECT" i is 1 and the decision is words[3]. It is read only if
            // no word before MODERATE decided already.
            if (i + 2 < words.size() && reply.decision == HeldDecision::None) {
                reply.decision = DecisionWord(words[i + 2]);
            }
            // Stopping here keeps the words of the post's own subject from overwriting the
            // decision.
            break;
        }
        // A later word replaces an earlier one, so "APPROVE REJECT MODERATE ..." reads as Reject.
        if (HeldDecision word = DecisionWord(words[i]); word != HeldDecision::None) {
            reply.decision = word;
        }
    }
    std::vector<std::string_view> lines = Lines(body);
    size_t first = 0;
    while (first < lines.size() && (IsBlankLine(lines[first]) || IsQuoted(lines[first]))) {
        ++first;
    }
    // With nothing but blank and quoted lines the subject's decision stands, and the note stays
    // empty even for a REJECT.
    if (first == lines.size()) {
        return reply;
    }
    std::string_view line = lines[first];
    // The loop above skipped blank lines, so `start` is a valid position. `end` is npos when the
    // word runs to the end of the line.
    size_t start = line.find_first_not_of(" \t");
    size_t end = line.find_first_of(" \t", start);
    HeldDecision word = DecisionWord(line.substr(start, end == std::string_view::npos ? end : end - start));
    std::vector<std::string_view> rest(lines.begin() + static_cast<long>(first), lines.end());
    // The decision word is cut from its line: "REJECT: off topic" leaves "off topic" as the first
    // line of the note. Without such a word the line stays whole, and a REJECT from the subject
    // takes it as the start of the reason.
    if (word != HeldDecision::None) {
        reply.decision = word;
        rest.front() = end == std::string_view::npos ? std::string_view() : line.substr(end);
        size_t text = rest.front().find_first_not_of(" \t");
        rest.front() = text == std::string_view::npos ? std::string_view() : rest.front().substr(text);
    }
    if (reply.decision == HeldDecision::Reject) {
        reply.note = Note(rest);
    }
    return reply;
}

}  // namespace lorrow
