/*
 * Rewrites a digest file record by record. DigestText copies the separators and hands each stretch
 * between them to AppendRecord, which turns a MIME post into readable text and passes anything
 * else through. Decoding needs the entity out of transfer form, so it is unstuffed first and the
 * resulting text is stuffed again.
 */
#include "digest/DigestText.h"

#include "processing/MimeReader.h"
#include "processing/PostEntity.h"
#include "store/MessageStore.h"

namespace lorrow {

namespace {

// Unstuffed - the entity as its author wrote it: a line that starts with ".."
// in transfer form starts with "." (RFC 1939 section 3).
std::string Unstuffed(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool lineStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        if (lineStart && text[i] == '.' && i + 1 < text.size() && text[i + 1] == '.') {
            continue;
        }
        out += text[i];
        lineStart = text[i] == '\n';
    }
    return out;
}

// AppendTransferLines - `text` with CR LF line ends and stuffed dot lines.
void AppendTransferLines(std::string_view text, std::string& out) {
    bool lineStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (lineStart && c == '.') {
            out += '.';
        }
        // Every CR is dropped and each LF writes its own CR LF, so both kinds of line end come out
        // alike: ".x" with a bare LF becomes "..x" with CR LF.
        if (c == '\r') {
            continue;
        }
        if (c == '\n') {
            out += "\r\n";
            lineStart = true;
            continue;
        }
        out += c;
        lineStart = false;
    }
    // Ends an unfinished last line, so that what follows starts on a line of its own. Empty text
    // adds nothing.
    if (!lineStart) {
        out += "\r\n";
    }
}

void AppendRecord(std::string_view record, std::string& out) {
    CFiledMimePost post;
    CMimeText read;
    // A record that does not split as a MIME post, or whose entity cannot be read, is copied
    // unchanged, so no post drops out of the digest.
    if (!SplitFiledMimePost(record, post) || !CMimeReader::ReadText(Unstuffed(post.entity), read)) {
        out.append(record);
        return;
    }
    out.append(post.block).append("\r\n\r\n");
    AppendTransferLines(read.text, out);
    for (const CMimeAttachment& attachment : read.attachments) {
        std::string line = "[Attachment: " + (attachment.name.empty() ? "(no name)" : attachment.name) +
                           ", " + attachment.type + ", " + std::to_string(attachment.size) + " bytes]\n";
        AppendTransferLines(line, out);
    }
}

}  // namespace

bool HasEightBitBytes(std::string_view text) {
    for (char c : text) {
        // Where char is signed, a byte such as 0xC3 is negative and would fail the comparison
        // without the cast.
        if (static_cast<unsigned char>(c) >= 0x80) {
            return true;
        }
    }
    return false;
}

std::string DigestText(std::string_view digestFile) {
    std::string out;
    out.reserve(digestFile.size());
    size_t at = 0;
    while (at < digestFile.size()) {
        size_t separator = digestFile.find(kRecordSeparator, at);
        // A separator further on, or none at all, means a record starts here; it is never empty,
        // so each pass moves `at` forward. The last record runs to the end of the file.
        if (separator != at) {
            size_t end = separator == std::string_view::npos ? digestFile.size() : separator;
            AppendRecord(digestFile.substr(at, end - at), out);
            at = end;
            continue;
        }
        out.append(kRecordSeparator);
        at += kRecordSeparator.size();
    }
    return out;
}

}  // namespace lorrow
