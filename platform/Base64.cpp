#include "platform/Base64.h"

namespace lorrow {

namespace {

// Encode - `bytes` six bits at a time in `alphabet`; with `pad`, "=" fills
// the last group to four characters.
std::string Encode(std::string_view bytes, const char* alphabet, bool pad) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    unsigned value = 0;
    int bits = 0;
    for (char c : bytes) {
        value = value << 8 | static_cast<unsigned char>(c);
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += alphabet[value >> bits & 63];
        }
    }
    if (bits > 0) {
        out += alphabet[value << (6 - bits) & 63];
    }
    while (pad && out.size() % 4 != 0) {
        out += '=';
    }
    return out;
}

}  // namespace

std::string Base64(std::string_view bytes) {
    return Encode(bytes, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", true);
}

std::string Base64Url(std::string_view bytes) {
    return Encode(bytes, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", false);
}

}  // namespace lorrow
