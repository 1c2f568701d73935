// The MIME entity of a post, kept through filing and forwarding.
//
// A post whose header declares anything but plain US-ASCII text (see
// CMimeReader::IsPlainAsciiText) keeps its entity: the filed text holds, right
// after the four-line author block, the post's own MIME-Version and Content-*
// header fields byte for byte, an empty line, and the body as received. A
// plain post is filed as before (the block, two empty lines, the body), so
// old files and plain posts read exactly as they always did; a reader tells
// the two apart by the line after the block (empty, or a MIME field).
//
// The temporary post file of a MIME post is a multipart/mixed message of its
// own (RFC 2046 section 5.1.3): its MIME-Version and Content-Type lines, an
// empty line, then a text/plain part with the banner and the author block,
// then the post's entity unchanged. The distributor sends those leading lines
// as header lines of the outgoing mail.
#pragma once

#include <string>
#include <string_view>

namespace lorrow {

// MimeEntityLines - the MIME-Version and Content-* fields of `header` (a
// message's header section, CR LF lines), exactly as they stand, when the
// post with this `body` needs MIME; empty for a plain post.
std::string MimeEntityLines(std::string_view header, std::string_view body);

// The parts of a filed MIME post.
struct CFiledMimePost {
    std::string_view block;   // the four author lines, each with its CR LF
    std::string_view entity;  // the entity: its fields, the empty line, the body
};

// SplitFiledMimePost - true when `filed` is a filed MIME post (then `parts`
// views into it); false for a plain one or any other text.
bool SplitFiledMimePost(std::string_view filed, CFiledMimePost& parts);

// MimeTempPostFile - the temporary post file for a filed MIME post.
std::string MimeTempPostFile(const CFiledMimePost& parts);

// The header lines that a MIME temporary post file starts with end at its
// first empty line; TempPostHeaderLength gives their length (through that
// empty line), or 0 when the file starts with the banner of a plain post.
size_t TempPostHeaderLength(std::string_view start);

}  // namespace lorrow
