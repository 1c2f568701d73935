// CDigestSentRecord - the record that a digest went to every member.
//
// Written (whole, synced) into the digest body's list-index file right after
// the last batch and before anything is cleaned up: the digest's number, and
// the size and a checksum of "LRWDgst.dat" as it was compiled. A kill
// between the delivery and its clean-up then leaves the record, and the next
// digest command finishes the clean-up instead of sending the same posts
// again: it advances the number only if it has not advanced yet, and cuts the
// sent posts from the front of the digest file only if the file still begins
// with them (same size and checksum), so posts filed after the kill stay and
// nothing is cut twice.
#pragma once

#include <string>
#include <string_view>

namespace lorrow {

struct CDigestSentRecord {
    int number = 0;
    long long size = 0;
    unsigned long long checksum = 0;

    // Write - stores the record for `bodyFile`; false when it could not be
    // written (the delivery then counts as not recorded).
    bool Write(const std::string& bodyFile) const;
    // Read - true when `bodyFile` has a record of a finished digest.
    bool Read(const std::string& bodyFile);
    // Checksum - 64-bit FNV-1a of `bytes`.
    static unsigned long long Checksum(std::string_view bytes);
    // StartsWithSent - `posts` begins with the bytes this record was made of.
    bool StartsWithSent(std::string_view posts) const {
        return static_cast<long long>(posts.size()) >= size &&
               Checksum(posts.substr(0, static_cast<size_t>(size))) == checksum;
    }
};

}  // namespace lorrow
