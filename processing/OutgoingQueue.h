// OutgoingItem / OutgoingQueue - the mail a check-mail cycle sends at its end.
//
// The cycle empties the queue when it starts; the command processor appends
// replies during the message loop; the cycle appends one list post per
// waiting temporary post file after the loop, then hands every item, in
// order, to the list distributor.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lorrow {

enum OutgoingKind : int {
    kListPost = 1,   // to the receiving members of the mailing list
    kReply = 2,      // to one address (any value other than 1 and 3 acts so)
    kDigest = 3,     // to the receiving members of the digest list
    kMimeReply = 4,  // to one address; the body file starts with its own MIME header lines
};

struct OutgoingItem {
    int kind = kReply;
    std::string recipient;  // empty for list posts and digests
    std::string bodyFile;   // a file name in the working folder
    std::string subject;
    // Text sent before the body file (a confirmation's line naming its
    // action); empty for most mail.
    std::string preamble = {};
    bool operator==(const OutgoingItem&) const = default;
};

using OutgoingQueue = std::vector<OutgoingItem>;

// The replies a committed cycle has still to send: written at the commit,
// shortened after each reply that went out, so that a reply is neither lost
// by a crash after the commit nor sent again once it went.
inline constexpr const char* kWaitingRepliesFile = "LRWReplies.dat";

// EncodeQueue / DecodeQueue - one item per line: kind, recipient, body file,
// subject and, when there is one, the preamble, separated by tabs; "%", tab, CR and LF inside a field are
// written as "%25", "%09", "%0D", "%0A". Lines that do not read are skipped.
// AppendField / FieldText - one field of such a line written, and read back.
void AppendField(std::string& out, std::string_view field);
std::string FieldText(std::string_view field);

std::string EncodeQueue(const OutgoingQueue& queue);
OutgoingQueue DecodeQueue(std::string_view text);

}  // namespace lorrow
