#include "store/MemberAddress.h"

#include "platform/Trim.h"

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

std::string_view TrimBlanks(std::string_view text) {
    return TrimChars(text, " \t");
}

// A name as written before "<address>": unquoted, or one quoted string with
// backslash escapes. Empty `name` for none. False when it cannot be a name.
bool ReadName(std::string_view text, std::string& name) {
    text = TrimBlanks(text);
    name.clear();
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        std::string_view inner = text.substr(1, text.size() - 2);
        for (size_t i = 0; i < inner.size(); ++i) {
            if (inner[i] == '\\' && i + 1 < inner.size()) {
                name += inner[++i];
            } else if (inner[i] == '"') {
                return false;  // a second quoted string
            } else {
                name += inner[i];
            }
        }
        name = std::string(TrimBlanks(name));
    } else {
        name = std::string(text);
    }
    for (char c : name) {
        auto code = static_cast<unsigned char>(c);
        if (code < 0x20 || code == 0x7f || c == '<' || c == '>') {
            return false;
        }
    }
    return true;
}

}  // namespace

bool ParseMailbox(std::string_view text, CMailbox& mailbox) {
    text = TrimBlanks(text);
    std::string_view address = text;
    std::string name;
    if (!text.empty() && text.back() == '>') {
        size_t open = text.rfind('<');
        if (open == std::string_view::npos) {
            return false;
        }
        address = TrimBlanks(text.substr(open + 1, text.size() - open - 2));
        if (!ReadName(text.substr(0, open), name)) {
            return false;
        }
    } else if (!text.empty() && (text.back() == ')' || text.back() == ']')) {
        size_t open = text.find(text.back() == ')' ? '(' : '[');
        if (open == std::string_view::npos) {
            return false;
        }
        address = TrimBlanks(text.substr(0, open));
        std::string_view inner = text.substr(open + 1, text.size() - open - 2);
        if (!ReadName(inner, name)) {
            return false;
        }
    }
    if (!IsMemberAddress(address)) {
        return false;
    }
    mailbox.address = std::string(address);
    mailbox.name = std::move(name);
    return true;
}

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
