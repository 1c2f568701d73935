#include "store/MemberAddress.h"

namespace lorrow {

namespace {

constexpr size_t kLocalPartLimit = 64;
constexpr size_t kAddressLimit = 254;
// Characters that separate, quote or enclose addresses and never belong to
// one bare address.
constexpr std::string_view kForbidden = ",<>()[];:\"\\";

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool AllowedCharacter(char c) {
    auto code = static_cast<unsigned char>(c);
    return code > 0x20 && code != 0x7f && kForbidden.find(c) == std::string_view::npos;
}

// A domain of two or more labels, none of them empty.
bool WellFormedDomain(std::string_view domain) {
    if (domain.find('.') == std::string_view::npos) {
        return false;
    }
    size_t start = 0;
    while (true) {
        size_t dot = domain.find('.', start);
        size_t end = dot == std::string_view::npos ? domain.size() : dot;
        if (end == start) {
            return false;
        }
        if (dot == std::string_view::npos) {
            return true;
        }
        start = dot + 1;
    }
}

}  // namespace

bool IsMemberAddress(std::string_view address) {
    if (address.empty() || address.size() > kAddressLimit) {
        return false;
    }
    for (char c : address) {
        if (!AllowedCharacter(c)) {
            return false;
        }
    }
    size_t at = address.find('@');
    if (at == std::string_view::npos || address.find('@', at + 1) != std::string_view::npos) {
        return false;
    }
    if (at == 0 || at > kLocalPartLimit) {
        return false;
    }
    return WellFormedDomain(address.substr(at + 1));
}

bool SameAddress(std::string_view a, std::string_view b) {
    if (a.empty() || a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace lorrow
