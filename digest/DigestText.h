// DigestText - the digest body for a digest file: every record as readers
// should see it.
//
// A plain post's record stays byte for byte. A MIME post's record (its
// author block, then its entity, see processing/PostEntity.h) becomes its
// author block, two empty lines, its text decoded to UTF-8 (its text/plain
// parts, or its HTML part as text when it has none) and one line per
// attachment, "[Attachment: <name>, <type>, <size> bytes]" (the decoded size;
// for an enclosed message, its size as sent), so a digest never
// shows raw base64 or HTML source. Records keep their separators, so the
// subjects are found as before. The text stays in transfer form: lines of
// the decoded text that start with "." get a second one.
#pragma once

#include <string>
#include <string_view>

namespace lorrow {

std::string DigestText(std::string_view digestFile);

// HasEightBitBytes - true when `text` holds a byte above 127.
bool HasEightBitBytes(std::string_view text);

}  // namespace lorrow
