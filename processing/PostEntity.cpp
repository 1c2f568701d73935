/*
 * Works out whether a received post needs its MIME fields, and wraps such a post for mailing.
 * MimeEntityLines picks the header lines to keep with the filed text. SplitFiledMimePost later
 * cuts that text into author block and entity, and MimeTempPostFile puts both into a multipart
 * message. TempPostHeaderLength finds where the leading header lines of that message end. The
 * split parts are views, so the filed text must outlive them.
 */
#include "processing/PostEntity.h"

#include <random>
#include <vector>

#include "processing/HeaderFields.h"
#include "processing/MimeReader.h"
#include "processing/TemporaryFiles.h"

namespace lorrow {

namespace {

constexpr std::string_view kMimeVersion = "MIME-Version";
constexpr std::string_view kContentPrefix = "Content-";
constexpr size_t kBlockLines = 4;

// The size test asks for at least one character after the prefix, so a field named just "Content-"
// does not count.
bool IsEntityField(std::string_view name) {
    return EqualsNoCase(name, kMimeVersion) ||
           (name.size() > kContentPrefix.size() &&
            EqualsNoCase(name.substr(0, kContentPrefix.size()), kContentPrefix));
}

bool HasEightBit(std::string_view text) {
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up are negative; without the cast the comparison
        // would not find them.
        if (static_cast<unsigned char>(c) >= 0x80) {
            return true;
        }
    }
    return false;
}

// A boundary that the entity does not contain (RFC 2046 section 5.1.1): the
// "=_" cannot start a quoted-printable or base64 line, and the random part
// makes a clash with a text part unlikely; a clash is tried again.
std::string Boundary(std::string_view entity) {
    static std::mt19937_64 random{std::random_device{}()};
    static constexpr char kHex[] = "0123456789abcdef";
    for (;;) {
        std::string boundary = "=_lorrow_";
        uint64_t value = random();
        // Sixteen hex digits, lowest four bits first: a value ending in 0x1A gives "a1...".
        for (int i = 0; i < 16; ++i) {
            boundary += kHex[(value >> (4 * i)) & 0xF];
        }
        if (entity.find("--" + boundary) == std::string_view::npos) {
            return boundary;
        }
    }
}

}  // namespace

std::string MimeEntityLines(std::string_view header, std::string_view body) {
    std::vector<CHeaderField> fields = SplitHeaderFields(header);
    const CHeaderField* version = FindHeaderField(fields, kMimeVersion);
    const CHeaderField* type = FindHeaderField(fields, "Content-Type");
    const CHeaderField* encoding = FindHeaderField(fields, "Content-Transfer-Encoding");
    // A Content-Transfer-Encoding on its own does not make a post MIME; one of the other two
    // fields must be there.
    if (version == nullptr && type == nullptr) {
        return {};
    }
    if (CMimeReader::IsPlainAsciiText(type == nullptr ? "" : UnfoldedValue(type->value),
                                      encoding == nullptr ? "" : UnfoldedValue(encoding->value),
                                      !HasEightBit(body))) {
        return {};
    }
    std::string lines;
    // Reached with a Content-Type but no version field; the line is supplied because the entity
    // needs one to count as MIME.
    if (version == nullptr) {
        lines += "MIME-Version: 1.0\r\n";
    }
    for (const CHeaderField& field : fields) {
        if (IsEntityField(field.name)) {
            lines += field.text;
        }
    }
    return lines;
}

bool SplitFiledMimePost(std::string_view filed, CFiledMimePost& parts) {
    static constexpr std::string_view kNames[kBlockLines] = {"Date: ", "To: ", "From: ", "Subject: "};
    size_t at = 0;
    // The four names must stand in this order and letter case. Each search starts just past the
    // last CR LF, so `at` never passes the end of the text and substr cannot throw.
    for (std::string_view name : kNames) {
        if (filed.substr(at, name.size()) != name) {
            return false;
        }
        size_t end = filed.find("\r\n", at);
        if (end == std::string_view::npos) {
            return false;
        }
        at = end + 2;
    }
    std::string_view rest = filed.substr(at);
    // In a plain post the line after the block is empty, so lineEnd is 0 and any colon found lies
    // beyond it: the result is false. With "Content-Type: text/html" the colon is at 12, before
    // the line end, and the name is accepted.
    size_t colon = rest.find(':');
    size_t lineEnd = rest.find("\r\n");
    if (colon == std::string_view::npos || lineEnd == std::string_view::npos || colon > lineEnd ||
        !IsEntityField(rest.substr(0, colon))) {
        return false;
    }
    parts.block = filed.substr(0, at);
    parts.entity = rest;
    return true;
}

std::string MimeTempPostFile(const CFiledMimePost& parts) {
    const std::string boundary = Boundary(parts.entity);
    // Only the block decides the first part's charset, since the banner is ASCII and the entity
    // brings its own fields.
    const bool eightBit = HasEightBit(parts.block);
    std::string file;
    file.reserve(parts.entity.size() + parts.block.size() + 512);
    file += "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    file += "--" + boundary + "\r\n";
    file += eightBit ? "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n"
                     : "Content-Type: text/plain; charset=us-ascii\r\n";
    file += "Content-Disposition: inline\r\n\r\n";
    file += kTempPostBanner;
    file += parts.block;
    file += "\r\n--" + boundary + "\r\n";
    file += parts.entity;
    // The line end before a delimiter belongs to the delimiter, so the
    // entity's own last line end stays part of it.
    file += "\r\n--" + boundary + "--\r\n";
    return file;
}

size_t TempPostHeaderLength(std::string_view start) {
    if (start.substr(0, kMimeVersion.size() + 1) != "MIME-Version:") {
        return 0;
    }
    // The start handed in must reach through the empty line, or the result is 0 as for a plain
    // post. An empty line found at 75 gives 79, the offset of the first body byte.
    size_t blank = start.find("\r\n\r\n");
    return blank == std::string_view::npos ? 0 : blank + 4;
}

}  // namespace lorrow
