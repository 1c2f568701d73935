// CMimeReader - the MIME side of a post, read through GMime 3.
//
// This adapter is the only place that includes GMime: it tells whether an
// entity needs MIME at all, and reads a MIME entity into the text a reader
// sees (decoded, in UTF-8) and a list of its attachments. Nothing here
// changes the bytes of a post; the filing and the forwarding keep the
// original entity and use this only to decide and to show.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lorrow {

struct CMimeAttachment {
    std::string name;  // the file name (decoded, UTF-8), or empty
    std::string type;  // "type/subtype", lower case
    size_t size = 0;   // decoded bytes; an enclosed message's bytes as sent
};

struct CMimeText {
    // Every text/plain part that is not marked as an attachment (with or
    // without a file name; a Content-Type of "text" alone is text/plain),
    // decoded to UTF-8 and joined by an empty line; when the entity has
    // none, its first inline HTML part as plain text.
    std::string text;
    bool fromHtml = false;
    std::vector<CMimeAttachment> attachments;
};

// CMimeReport - what a multipart/report entity (RFC 6522) holds for the
// reading of returned mail.
struct CMimeReport {
    std::string reportType;       // the report-type parameter, lower case
    std::string deliveryStatus;   // the decoded message/delivery-status part (RFC 3464)
    std::string returnedHeaders;  // the returned message's header section (message/rfc822
                                  // or text/rfc822-headers), CR LF lines; empty without one
    std::string humanText;        // the first text/plain part, decoded
};

class CMimeReader {
public:
    // IsPlainAsciiText - true when an entity whose Content-Type and
    // Content-Transfer-Encoding values are these (empty when a field is
    // absent) is plain US-ASCII text that needs no decoding: no type or
    // text/plain, 7bit, 8bit, binary or no encoding (RFC 2045 sections 5.2
    // and 6.1 defaults), and no charset or us-ascii - or any charset when
    // `bodyIsAscii` (ASCII reads the same in every charset a client names).
    static bool IsPlainAsciiText(std::string_view contentType, std::string_view transferEncoding,
                                 bool bodyIsAscii = false);

    // ReadText - reads `entity` (its MIME header lines, an empty line, its
    // body, in canonical form) into `out`. False when it holds no MIME part
    // that can be read.
    static bool ReadText(std::string_view entity, CMimeText& out);

    // Phrase - `text` (UTF-8) as an RFC 5322 display name: as it is when it
    // is plain words, a quoted string when it holds specials, RFC 2047
    // encoded words for 8-bit characters.
    static std::string Phrase(std::string_view text);

    // ReadReport - reads `entity` (MIME header lines, an empty line, the
    // body) as a multipart/report. False when it is no multipart/report
    // (or cannot be parsed); `out` then holds nothing.
    static bool ReadReport(std::string_view entity, CMimeReport& out);

    // HeaderText - an unfolded header field value with its RFC 2047 encoded
    // words decoded, in UTF-8, as a reader sees it.
    static std::string HeaderText(std::string_view value);
};

}  // namespace lorrow
