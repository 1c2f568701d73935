/*
 * Stores and reloads the record of a finished digest as keys in the list-index file of its body.
 * Writing replaces the whole file at once, and reading trusts the other keys only after "Finished"
 * is found to be 1.
 */
#include "digest/DigestSentRecord.h"

#include <charconv>

#include "platform/Files.h"
#include "platform/Profile.h"
#include "processing/ListDistributor.h"

namespace lorrow {

namespace {

constexpr const char* kIndexSection = "List Index";

// ReadNumber - a non-negative decimal key; 0 for a missing or damaged one.
template <typename Number>
Number ReadNumber(const std::string& file, const char* key) {
    std::string text = ProfileReadString(file, kIndexSection, key, "0");
    Number value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits that fit the type: "12x" or a number too large gives 0.
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

unsigned long long CDigestSentRecord::Checksum(std::string_view bytes) {
    unsigned long long hash = 14695981039346656037ULL;
    for (char c : bytes) {
        // Unsigned arithmetic wraps at 64 bits by definition, and the cast keeps bytes above 127
        // from being sign-extended.
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    return hash;
}

bool CDigestSentRecord::Write(const std::string& bodyFile) const {
    // One replacement holding every key: a position of 0 that means "done",
    // and what the clean-up needs.
    std::string text =
        std::string("[") + kIndexSection + "]\r\nCount=0\r\nFinished=1\r\nDigest=" + std::to_string(number) +
        "\r\nSize=" + std::to_string(size) + "\r\nChecksum=" + std::to_string(checksum) + "\r\n";
    return ReplaceFileAtomically(CListDistributor::ListIndexFile(bodyFile), text);
}

bool CDigestSentRecord::Read(const std::string& bodyFile) {
    std::string indexFile = CListDistributor::ListIndexFile(bodyFile);
    if (!FileExists(indexFile) || ProfileReadInt(indexFile, kIndexSection, "Finished", 0) != 1) {
        return false;
    }
    number = ProfileReadInt(indexFile, kIndexSection, "Digest", 0);
    // If both keys are missing, size and checksum are 0; the checksum of no bytes is the nonzero
    // start value, so StartsWithSent answers false.
    size = ReadNumber<long long>(indexFile, "Size");
    checksum = ReadNumber<unsigned long long>(indexFile, "Checksum");
    return true;
}

}  // namespace lorrow
