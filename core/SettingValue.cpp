/*
 * Decides whether a typed text may be stored as a setting, and answers with an empty string or the
 * message to show. CheckSettingValue picks the test by the key's kind: texts and passwords go to
 * CheckText, address lists to AddressWords, numbers through ParseInteger and then the key's range.
 * Nothing here stores the value or keeps state between calls, so storing is left to the caller.
 */
#include "core/SettingValue.h"

#include <climits>

namespace lorrow {

namespace {
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// WellFormedAddress - local@domain: one "@", both parts non-empty, no
// character that an address written bare cannot hold, a dot inside the domain.
bool WellFormedAddress(std::string_view word) {
    size_t at = word.find('@');
    if (at == std::string_view::npos || at == 0 || word.find('@', at + 1) != std::string_view::npos) {
        return false;
    }
    for (char c : word) {
        // Unsigned, because a byte from 128 up may be negative as a plain char and would then fail
        // as a control character.
        unsigned char u = static_cast<unsigned char>(c);
        if (u <= ' ' || u == 127 || std::string_view("\"<>()[],;:\\").find(c) != std::string_view::npos) {
            return false;
        }
    }
    std::string_view domain = word.substr(at + 1);
    size_t dot = domain.find('.');
    // The dot test comes first: a dot that was found means the domain is not empty, so back() may
    // be called. "a@.org", "a@org." and "a@x..org" fail here.
    return dot != std::string_view::npos && dot != 0 && domain.back() != '.' &&
           domain.find("..") == std::string_view::npos;
}

void ReplaceFirst(std::string& text, std::string_view mark, const std::string& by) {
    size_t at = text.find(mark);
    if (at != std::string::npos) {
        text.replace(at, mark.size(), by);
    }
}
std::string CheckText(const CSettingKey& key, std::string_view text) {
    if (text.find_first_of("\r\n") != std::string_view::npos) {
        return kLineBreakInText;
    }
    if (text.size() > kSettingValueLimit) {
        return kValueTooLong;
    }
    if (key.notEmpty && text.find_first_not_of(" \t") == std::string_view::npos) {
        return kEmptyServerName;
    }
    if (key.kind == SettingKind::Password && !PasswordKept(text)) {
        // PasswordKept is false for both causes, so the length is asked again to pick the message.
        return text.size() > kPasswordLimit ? kPasswordTooLong : kPasswordNotKept;
    }
    return {};
}
}  // namespace

std::optional<int> ParseInteger(std::string_view text, bool allowNegative) {
    size_t at = 0;
    while (at < text.size() && IsBlank(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && text[at] == '-') {
        if (!allowNegative) {
            return std::nullopt;
        }
        negative = true;
        ++at;
    }
    long long magnitude = 0;
    size_t digits = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
        magnitude = magnitude * 10 + (text[at] - '0');
        // INT_MAX + 1 may pass here because it is the magnitude of INT_MIN: "-2147483648" is
        // accepted, while "2147483648" is refused below, once the sign is known.
        if (magnitude > static_cast<long long>(INT_MAX) + 1) {
            return std::nullopt;  // beyond any 32-bit value; stop before overflow
        }
    }
    // Refuses a lone "-" (no digits) and anything after the number: for "12 " the loop stops at 2
    // of 3 characters.
    if (digits == 0 || at != text.size()) {
        return std::nullopt;
    }
    long long value = negative ? -magnitude : magnitude;
    if (value > INT_MAX || value < INT_MIN) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::string RangeMessage(int minimum, int maximum) {
    std::string text = kIntegerOutOfRange;
    ReplaceFirst(text, "%1", std::to_string(minimum));
    ReplaceFirst(text, "%2", std::to_string(maximum));
    return text;
}

bool AddressWords(std::string_view text, std::vector<std::string>* words) {
    size_t at = 0;
    while (at < text.size()) {
        if (IsBlank(text[at])) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < text.size() && !IsBlank(text[end])) {
            ++end;
        }
        std::string_view word = text.substr(at, end - at);
        if (!WellFormedAddress(word)) {
            return false;
        }
        // Words are added as they are found, so after a false result `words` still holds the good
        // ones before the bad one.
        if (words != nullptr) {
            words->emplace_back(word);
        }
        at = end;
    }
    return true;
}

std::string CheckSettingValue(const CSettingKey& key, std::string_view text) {
    switch (key.kind) {
        case SettingKind::Text:
        case SettingKind::Password:
            return CheckText(key, text);
        case SettingKind::Flag:
            return text == "0" || text == "1" ? std::string() : kNotAFlag;
        case SettingKind::Addresses:
            return AddressWords(text, nullptr) ? std::string() : kNotAddresses;
        case SettingKind::Number:
            break;
    }
    std::optional<int> value = ParseInteger(text, key.allowNegative);
    if (!value) {
        return key.allowNegative ? kNotAnInteger : kNotAPositiveInteger;
    }
    if (key.HasRange() && (*value < key.minimum || *value > key.maximum)) {
        return RangeMessage(key.minimum, key.maximum);
    }
    return {};
}

}  // namespace lorrow
