// OutgoingItem / OutgoingQueue - the mail a check-mail cycle sends at its end.
//
// The cycle empties the queue when it starts; the command processor appends
// replies during the message loop; the cycle appends one list post per
// waiting temporary post file after the loop, then hands every item, in
// order, to the list distributor.
#pragma once

#include <string>
#include <vector>

namespace lorrow {

enum OutgoingKind : int {
    kListPost = 1,  // to the receiving members of the mailing list
    kReply = 2,     // to one address (any value other than 1 and 3 acts so)
    kDigest = 3,    // to the receiving members of the digest list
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

}  // namespace lorrow
