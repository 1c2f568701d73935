/*
 * Recognises returned mail and extracts who could not be reached, with a status code and a cause
 * for each. IsReturnedMailHeader judges by header fields alone. ReadBounceNotice prefers a
 * structured delivery-status report, then sets automatic replies aside, and last searches the
 * plain text for known phrases. Both readers fill the same CBounceNotice: its form tells which
 * path was taken, and failed holds permanent failures only, so an empty list is a normal outcome.
 */
#include "processing/BounceReader.h"

#include <cctype>

#include "processing/HeaderFields.h"
#include "processing/HeaderParser.h"
#include "processing/MimeReader.h"
#include "processing/UpperCopy.h"
#include "store/MemberAddress.h"

namespace lorrow {

// The openings are compared with lower-cased text, so a new one must be written in lower case.
// Table order decides, not position in the text: the first entry found anywhere is used.
const std::vector<CBounceDetector> kBounceDetectors = {
    {"permanent-errors", "following addresses had permanent fatal errors"},
    {"failed-addresses", "following address(es) failed"},
    {"not-delivered", "could not be delivered to the following"},
    {"unable-to-deliver", "not able to deliver your message to the following"},
    {"cannot-be-reached", "following recipient(s) cannot be reached"},
};

namespace {

// Opening phrases of notices that tell of a delay, not a failure.
constexpr const char* kDelayPhrases[] = {
    "has not yet been delivered",
    "will continue to try",
    "delivery has been delayed",
    "still trying",
};

// Changes characters one for one, so an offset found in the copy is also valid in the original;
// MessageIdIn and ReadPlainText depend on that. The cast to unsigned char is needed because
// tolower is undefined for negative char values.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && EqualsNoCase(text.substr(0, start.size()), start);
}

std::vector<CHeaderField> FieldsOf(std::string_view text) {
    size_t bodyStart = 0;
    return SplitHeaderFields(HeaderSection(text, &bodyStart));
}

// A missing field and an empty one both give an empty string, so callers need no separate test.
std::string FieldValue(const std::vector<CHeaderField>& fields, std::string_view name) {
    const CHeaderField* field = FindHeaderField(fields, name);
    return field == nullptr ? std::string() : UnfoldedValue(field->value);
}

// The '@' belongs to the compared prefix, so a longer local part that merely begins with one of
// these names does not match.
bool FromMailSystem(const std::vector<CHeaderField>& fields) {
    std::string from = UpperCopy(CHeaderParser::ExtractAddress(FieldValue(fields, "From")));
    return StartsWithNoCase(from, "MAILER-DAEMON@") || StartsWithNoCase(from, "POSTMASTER@");
}

// StatusCode - the first RFC 3463 code "c.s.d" in `text`, else empty.
std::string StatusCode(std::string_view text) {
    // Five characters is the shortest code, such as 5.1.1. In "550 5.1.1 unknown" the first two
    // fives fail for want of a dot after them, and the match starts at index 4.
    for (size_t i = 0; i + 5 <= text.size(); ++i) {
        char c = text[i];
        if ((c != '2' && c != '4' && c != '5') || text[i + 1] != '.' ||
            (i > 0 && (std::isdigit(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '.'))) {
            continue;
        }
        size_t j = i + 2;
        size_t digits = 0;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])) && digits < 3) {
            ++j, ++digits;
        }
        // At most three digits were taken, so a fourth one stands where the dot should be and
        // rejects the candidate.
        if (digits == 0 || j >= text.size() || text[j] != '.') {
            continue;
        }
        size_t k = j + 1;
        digits = 0;
        while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])) && digits < 3) {
            ++k, ++digits;
        }
        // A fourth digit in the last part rejects the candidate too, instead of cutting 5.1.1234
        // down to 5.1.123.
        if (digits == 0 || (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])))) {
            continue;
        }
        return std::string(text.substr(i, k - i));
    }
    return {};
}

// AddressIn - the first address-like word of `line`: brackets, quotes and
// trailing punctuation dropped; empty when it is no address.
std::string AddressIn(std::string_view line) {
    size_t at = line.find('@');
    while (at != std::string_view::npos) {
        auto isAddressChar = [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) ||
                   std::string_view("._%+-=!#$&'*/?^`{|}~").find(c) != std::string_view::npos;
        };
        // Grows outwards from the '@' in both directions. A single quote ends the walk although
        // the set lists it, so an address in single quotes comes out bare.
        size_t start = at;
        while (start > 0 && isAddressChar(line[start - 1]) && line[start - 1] != '\'') {
            --start;
        }
        size_t end = at + 1;
        while (end < line.size() && isAddressChar(line[end]) && line[end] != '\'') {
            ++end;
        }
        std::string address(line.substr(start, end - start));
        // A full stop that ends the sentence is an allowed address character and was picked up by
        // the walk.
        while (!address.empty() && (address.back() == '.' || address.back() == '-')) {
            address.pop_back();
        }
        if (IsMemberAddress(address)) {
            return address;
        }
        at = line.find('@', at + 1);
    }
    return {};
}

std::string MessageIdIn(std::string_view text) {
    std::string lower = Lower(text);
    size_t at = lower.find("message-id:");
    if (at == std::string::npos) {
        return {};
    }
    size_t open = text.find('<', at);
    size_t lineEnd = text.find('\n', at);
    // The '<' may stand up to 80 characters past the line's end, which admits an id folded onto
    // the next line. With the line ending at 100, a '<' at 180 is accepted and one at 181 is not.
    if (open == std::string_view::npos || (lineEnd != std::string_view::npos && open > lineEnd + 80)) {
        return {};
    }
    size_t close = text.find('>', open);
    return close == std::string_view::npos ? std::string() : std::string(text.substr(open, close - open + 1));
}

// Blocks - the field groups of a delivery-status body, split at empty lines.
std::vector<std::vector<CHeaderField>> Blocks(std::string_view body, std::vector<std::string>& storage) {
    // Bare LF and CRLF both become CRLF, so a single search pattern finds the empty lines.
    std::string normal;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\r') {
            continue;
        }
        if (body[i] == '\n') {
            normal += "\r\n";
        } else {
            normal += body[i];
        }
    }
    storage.clear();
    size_t start = 0;
    while (start < normal.size()) {
        // The block keeps its own last CRLF (the + 2) and the search resumes after all four
        // characters. Another CRLF is added on storing, so each block ends with an empty line like
        // a header section.
        size_t end = normal.find("\r\n\r\n", start);
        std::string block =
            normal.substr(start, end == std::string::npos ? std::string::npos : end - start + 2);
        start = end == std::string::npos ? normal.size() : end + 4;
        // Surplus empty lines would otherwise give blank blocks and shift the numbering, and
        // ReadDeliveryStatus relies on block 0 being the first with content.
        if (block.find_first_not_of("\r\n \t") != std::string::npos) {
            storage.push_back(block + "\r\n");
        }
    }
    // Splitting waits until storage is complete: a later push_back could move strings the fields
    // may refer to. The caller owns storage so that the texts last as long as the fields.
    std::vector<std::vector<CHeaderField>> blocks;
    for (const std::string& block : storage) {
        blocks.push_back(SplitHeaderFields(block));
    }
    return blocks;
}

// TypedAddress - the address of "rfc822; addr" (RFC 3464 section 2.3.2).
std::string TypedAddress(const std::string& value) {
    size_t semicolon = value.find(';');
    std::string_view address = semicolon == std::string::npos ? std::string_view(value)
                                                              : std::string_view(value).substr(semicolon + 1);
    return AddressIn(address);
}

void ReadDeliveryStatus(const CMimeReport& report, CBounceNotice& notice) {
    std::vector<std::string> storage;
    std::vector<std::vector<CHeaderField>> blocks = Blocks(report.deliveryStatus, storage);
    notice.form = "delivery-status";
    notice.postMessageId = MessageIdIn(report.returnedHeaders);
    bool anyRecipient = false;
    // Block 0 holds the fields about the message as a whole (RFC 3464); recipients start at block
    // 1.
    for (size_t i = 1; i < blocks.size() && notice.failed.size() < kMaxBounceRecipients; ++i) {
        std::string address = TypedAddress(FieldValue(blocks[i], "Final-Recipient"));
        if (address.empty()) {
            address = TypedAddress(FieldValue(blocks[i], "Original-Recipient"));
        }
        if (address.empty()) {
            continue;
        }
        // Set before the action is judged, so a report of nothing but delays stays
        // "delivery-status" with an empty list and is not called malformed.
        anyRecipient = true;
        std::string action = Lower(FieldValue(blocks[i], "Action"));
        std::string status = StatusCode(FieldValue(blocks[i], "Status"));
        // These actions rule out a failure whatever the status says. A missing or unknown action
        // goes on and counts if its code is of class 5.
        if (action == "delayed" || action == "delivered" || action == "relayed" || action == "expanded") {
            continue;
        }
        if (status.empty()) {
            if (action != "failed") {
                continue;  // neither a failure nor a code: nothing is known
            }
            status = "5.0.0";
        }
        // Applies to "failed" as well: with status 4.4.1 the recipient is not listed.
        if (status[0] != '5') {
            continue;
        }
        notice.failed.push_back({address, status, CauseOfStatus(status)});
    }
    if (!anyRecipient) {
        notice.form = "malformed";
    }
}

void ReadPlainText(std::string_view text, CBounceNotice& notice) {
    std::string lower = Lower(text);
    // Delay phrases are looked for in the whole text before any detector, so a notice containing
    // both counts as a delay and lists nobody.
    for (const char* phrase : kDelayPhrases) {
        if (lower.find(phrase) != std::string::npos) {
            notice.form = "delayed";
            return;
        }
    }
    for (const CBounceDetector& detector : kBounceDetectors) {
        size_t at = lower.find(detector.opening);
        if (at == std::string::npos) {
            continue;
        }
        notice.form = detector.name;
        // Reading starts on the line after the opening; when no line follows, the loop does not
        // run.
        size_t lineStart = text.find('\n', at);
        std::string status;
        for (size_t line = 0; line < kMaxDetectorLines && lineStart != std::string_view::npos; ++line) {
            size_t next = text.find('\n', lineStart + 1);
            std::string_view current =
                text.substr(lineStart + 1,
                            next == std::string_view::npos ? std::string_view::npos : next - lineStart - 1);
            lineStart = next;
            std::string currentLower = Lower(current);
            // Stops where the returned message seems to begin, so that its addresses are not taken
            // for failed ones. A dashed line ends the list only once an address was found, since
            // one may also stand between the opening and the list.
            if (currentLower.find("original message") != std::string::npos ||
                currentLower.find("message-id:") != std::string::npos ||
                (StartsWithNoCase(current, "-----") && !notice.failed.empty())) {
                break;
            }
            if (status.empty()) {
                status = StatusCode(current);
            }
            std::string address = AddressIn(current);
            if (!address.empty() && notice.failed.size() < kMaxBounceRecipients) {
                bool seen = false;
                for (const CBounceRecipient& r : notice.failed) {
                    seen = seen || SameAddress(r.address, address);
                }
                if (!seen) {
                    // Status and cause are placeholders: the code may come on a later line, and
                    // the loop after the scan sets both for every entry.
                    notice.failed.push_back({address, {}, BounceCause::Member});
                }
            }
        }
        if (status.empty()) {
            status = "5.0.0";
        }
        if (status[0] != '5') {
            notice.failed.clear();  // a temporary failure counts for nothing
        }
        for (CBounceRecipient& r : notice.failed) {
            r.status = status;
            r.cause = CauseOfStatus(status);
        }
        // Searched from the opening onwards, so an id mentioned earlier in the text is passed
        // over.
        notice.postMessageId = MessageIdIn(text.substr(at));
        return;
    }
}

}  // namespace

// Tells a member's own failure from a refusal of the list's mail. 5.7.1 gives ListProblem and
// 5.1.1 gives Member; the length test keeps 5.4.50 from passing for x.4.5.
BounceCause CauseOfStatus(std::string_view status) {
    // RFC 3463: x.7.x is security or policy (blocklists, authentication),
    // x.4.5 a mail system congestion or the sender's quota.
    if (status.size() >= 4 && status.substr(1, 3) == ".7.") {
        return BounceCause::ListProblem;
    }
    if (status.size() == 5 && status.substr(1) == ".4.5") {
        return BounceCause::ListProblem;
    }
    return BounceCause::Member;
}

bool IsReturnedMailHeader(std::string_view headerText) {
    std::vector<CHeaderField> fields = FieldsOf(headerText);
    std::string type = Lower(FieldValue(fields, "Content-Type"));
    // rfind with position 0 is a starts-with test, so parameters may follow the type. Such a
    // report is accepted without a look at the sender.
    if (type.rfind("multipart/report", 0) == 0 && type.find("delivery-status") != std::string::npos) {
        return true;
    }
    std::string returnPath = FieldValue(fields, "Return-Path");
    // An empty return path is not enough, as automatic replies can carry one too; the sender must
    // also be a mail system.
    return returnPath == "<>" && FromMailSystem(fields);
}

// The order matters: a delivery-status report is read even if the header calls the message an
// automatic reply. Reports of other types fall through to the text search, and "unknown" remains
// when nothing there matches.
CBounceNotice ReadBounceNotice(std::string_view headerText, std::string_view entity) {
    CBounceNotice notice;
    notice.form = "unknown";
    CMimeReport report;
    if (CMimeReader::ReadReport(entity, report) && report.reportType == "delivery-status") {
        ReadDeliveryStatus(report, notice);
        return notice;
    }
    std::vector<CHeaderField> fields = FieldsOf(headerText);
    std::string autoSubmitted = Lower(FieldValue(fields, "Auto-Submitted"));
    // A mail system's own notice may carry this mark as well, so it is still searched for
    // failures.
    if (autoSubmitted.rfind("auto-replied", 0) == 0 && !FromMailSystem(fields)) {
        notice.form = "auto-reply";  // a vacation reply, RFC 3834
        return notice;
    }
    CMimeText text;
    std::string plain;
    if (CMimeReader::ReadText(entity, text) && !text.text.empty()) {
        plain = text.text;
    } else {
        // Without readable text the raw body after the header section is searched instead, or an
        // empty string when there is no body.
        size_t bodyStart = 0;
        HeaderSection(entity, &bodyStart);
        plain = bodyStart == std::string_view::npos ? std::string() : std::string(entity.substr(bodyStart));
    }
    ReadPlainText(plain, notice);
    return notice;
}

}  // namespace lorrow
