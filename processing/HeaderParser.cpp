/*
 * Fills the context's message record from one header text: date, recipient and subject are copied
 * from their lines, the sender is reduced to a bare address. The record is cleared first, so
 * nothing of an earlier message stays behind. The sender is looked up before the subject, because
 * the subject search begins where the sender's name ended. A failed lookup is logged and shown,
 * and the later ones still run.
 */
#include "processing/HeaderParser.h"

#include "processing/LoopGuard.h"
#include "processing/UpperCopy.h"

namespace lorrow {

namespace {

// The characters that end a display name before an address, and those that
// start one after it.
constexpr std::string_view kClosingSet = " \"')]";
constexpr std::string_view kOpeningSet = " \"'([";
constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";

}  // namespace

std::string CHeaderParser::FindHeaderValue(std::string_view text, std::string_view upperName, bool* found,
                                           size_t* end) {
    // Only the copy is searched, but the index found is then used on `text`, so the copy must keep
    // every byte at its place.
    std::string upper = UpperCopy(text);
    size_t at = upper.find(upperName);
    *found = at != std::string::npos;
    if (!*found) {
        return {};
    }
    size_t start = at + upperName.size();
    if (end != nullptr) {
        *end = start;
    }
    size_t lineEnd = text.find("\r\n", start);
    // The name occurs but its line has no end: `*found` stays true with an empty value, so
    // ParseText reports nothing missing.
    if (lineEnd == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(start, lineEnd - start));
}

bool CHeaderParser::ParseText(CEngineContext& context, std::string_view text) {
    CMessageFields& message = context.message;
    message = CMessageFields{};
    bool found = false;

    message.msgDate = FindHeaderValue(text, "DATE:", &found);
    if (!found) {
        context.Log("Error finding Date: " + std::string(text));
        context.ShowMessage("Error finding Date:");
    }

    message.msgTo = FindHeaderValue(text, "TO:", &found);
    if (!found) {
        context.Log("Error finding To: " + std::string(text));
        context.ShowMessage("Error finding To:");
        message.msgTo = "Unknown";
    }

    size_t fromEnd = 0;
    std::string rawFrom = FindHeaderValue(text, "FROM:", &found, &fromEnd);
    bool fromFound = found;
    if (fromFound) {
        context.Log("From about to be parsed: " + rawFrom);
        message.msgFrom = ExtractAddress(rawFrom);
        context.Log("From after being parsed: " + message.msgFrom);
        // A sender line without a usable address gets the same default as a missing one, but no
        // notice.
        if (message.msgFrom.empty()) {
            message.msgFrom = "Unknown";
        }
    } else {
        context.Log("Error finding From: " + std::string(text));
        context.ShowMessage("Error finding From:");
        message.msgFrom = "Unknown";
    }

    // The subject is looked for only behind the sender line when there is one.
    std::string_view searched = fromFound ? text.substr(fromEnd) : text;
    message.msgSubject = FindHeaderValue(searched, "SUBJECT:", &found);
    if (!found) {
        context.Log("Error finding Subject: " + std::string(searched));
        context.ShowMessage("Error finding Subject:");
        message.msgSubject = "Subject Unknown";
    }

    message.msgLoopReason = LoopReason(text, context.settings.emailAddress);
    return true;
}

std::string CHeaderParser::ExtractAddress(std::string_view line) {
    size_t first = line.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    line = line.substr(first, line.find_last_not_of(kWhiteSpace) - first + 1);

    // The first "@" splits the line and stays with the right half, so joining the trimmed halves
    // gives the whole address.
    size_t at = line.find('@');
    if (at == std::string_view::npos) {
        return {};
    }
    std::string_view left = line.substr(0, at);
    std::string_view right = line.substr(at);

    bool leftBracketed = false;
    size_t lt = left.rfind('<');
    size_t ld = left.find_last_of(kClosingSet);
    bool hasLt = lt != std::string_view::npos;
    bool hasLd = ld != std::string_view::npos;
    // The delimiter nearest the "@" decides. In "Name <a@b>" the left half is "Name <a": "<" at 5
    // lies behind the blank at 4, so "<a" is kept.
    if (hasLt && (!hasLd || lt > ld)) {
        left = left.substr(lt);
        leftBracketed = true;
    } else if (hasLd) {
        left = left.substr(ld + 1);
    }

    bool rightBracketed = false;
    size_t gt = right.find('>');
    size_t rd = right.find_first_of(kOpeningSet);
    bool hasGt = gt != std::string_view::npos;
    bool hasRd = rd != std::string_view::npos;
    // The mirror of the left side: in "@b (Name)" the blank at 2 comes first and leaves "@b",
    // while "@b>" keeps its bracket.
    if (hasGt && (!hasRd || gt < rd)) {
        right = right.substr(0, gt + 1);
        rightBracketed = true;
    } else if (hasRd) {
        right = right.substr(0, rd);
    } else {
        // An address with nothing after it counts as unbracketed on both sides.
        leftBracketed = false;
    }

    if (leftBracketed != rightBracketed) {
        return {};
    }
    std::string candidate = std::string(left) + std::string(right);
    // Brackets come off only as a pair: "<a@b>" becomes "a@b".
    if (candidate.size() >= 2 && candidate.front() == '<' && candidate.back() == '>') {
        candidate = candidate.substr(1, candidate.size() - 2);
    }
    return candidate;
}

}  // namespace lorrow
