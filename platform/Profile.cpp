#include "platform/Profile.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "platform/Files.h"
#include "platform/Trim.h"

namespace lorrow {

namespace {

std::string_view Trim(std::string_view s) {
    return TrimChars(s, " \t\r");
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// One line of profile text: where it starts and ends (without its LF).
struct Line {
    size_t begin;
    size_t end;
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool NextLine(std::string_view text, size_t& pos, Line& line) {
    if (pos >= text.size()) {
        return false;
    }
    size_t lf = text.find('\n', pos);
    line.begin = pos == 0 && text.starts_with(kByteOrderMark) ? std::min(kByteOrderMark.size(), lf) : pos;
    line.end = lf == std::string_view::npos ? text.size() : lf;
    pos = lf == std::string_view::npos ? text.size() : lf + 1;
    return true;
}

// SectionName - true when the line opens a section, with its name.
bool SectionName(std::string_view line, std::string_view& name) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') {
        return false;
    }
    line.remove_prefix(1);
    size_t close = line.find(']');
    name = Trim(close == std::string_view::npos ? line : line.substr(0, close));
    return true;
}

// KeyValue - true when the line is "key=value", with both parts trimmed.
bool KeyValue(std::string_view line, std::string_view& key, std::string_view& value) {
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        return false;
    }
    key = Trim(line.substr(0, eq));
    value = Trim(line.substr(eq + 1));
    return true;
}

bool HoldsLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// FindKey - the value of the first "key=value" line whose key `keyWanted`
// accepts, within a section whose name `sectionWanted` accepts (lines before
// the first section belong to none).
template <class SectionWanted, class KeyWanted>
bool FindKey(std::string_view text, SectionWanted sectionWanted, KeyWanted keyWanted,
             std::string_view& value) {
    size_t pos = 0;
    Line line;
    bool inSection = false;
    while (NextLine(text, pos, line)) {
        std::string_view content = text.substr(line.begin, line.end - line.begin);
        std::string_view name;
        if (SectionName(content, name)) {
            inSection = sectionWanted(name);
            continue;
        }
        std::string_view k, v;
        if (inSection && KeyValue(content, k, v) && keyWanted(k)) {
            value = v;
            return true;
        }
    }
    return false;
}

std::string ReadProfileText(const std::string& file) {
    std::string text;
    ReadWholeFile(file, text);
    return text;
}

}  // namespace

bool ProfileIsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool ProfileHoldsKey(std::string_view text, std::initializer_list<std::string_view> sections) {
    std::string_view value;
    return FindKey(
        text,
        [&](std::string_view name) {
            return sections.size() == 0 ||
                   std::any_of(sections.begin(), sections.end(),
                               [&](std::string_view wanted) { return SameName(name, wanted); });
        },
        [](std::string_view k) { return !k.empty(); }, value);
}

bool ProfileKeepsValue(std::string_view value) {
    return value.size() <= kProfileValueLimit && !HoldsLineBreak(value) && Trim(value).size() == value.size();
}

bool ProfileLookup(std::string_view text, std::string_view section, std::string_view key,
                   std::string& value) {
    std::string_view found;
    if (!FindKey(
            text, [&](std::string_view name) { return SameName(name, section); },
            [&](std::string_view k) { return SameName(k, key); }, found)) {
        return false;
    }
    value.assign(found.substr(0, kProfileValueLimit));
    return true;
}

std::string ProfileUpdate(std::string_view text, std::string_view section, std::string_view key,
                          std::string_view value) {
    std::string newLine = std::string(key) + "=" + std::string(value);
    size_t pos = 0;
    Line line;
    bool inSection = false;
    bool sectionFound = false;
    size_t insertAt = std::string_view::npos;  // just after the section's last key line
    while (NextLine(text, pos, line)) {
        std::string_view content = text.substr(line.begin, line.end - line.begin);
        std::string_view name;
        if (SectionName(content, name)) {
            if (inSection) {
                break;  // the wanted section ended without the key
            }
            inSection = SameName(name, section);
            if (inSection) {
                sectionFound = true;
                insertAt = pos;
            }
            continue;
        }
        if (!inSection) {
            continue;
        }
        std::string_view k, v;
        if (KeyValue(content, k, v)) {
            if (SameName(k, key)) {
                // Replace this line's text, keeping the key as it was spelt and
                // the line's own ending.
                size_t keyStart = static_cast<size_t>(k.data() - text.data());
                std::string result(text.substr(0, keyStart));
                result += std::string(k) + "=" + std::string(value);
                size_t tail = line.end;
                if (tail > line.begin && text[tail - 1] == '\r') {
                    --tail;
                }
                result += text.substr(tail);
                return result;
            }
            insertAt = pos;
        } else if (!Trim(content).empty()) {
            insertAt = pos;
        }
    }
    std::string result(text);
    if (sectionFound) {
        std::string insert = newLine + "\r\n";
        if (insertAt > 0 && insertAt == text.size() && text.back() != '\n') {
            insert = "\r\n" + insert;
        }
        result.insert(insertAt, insert);
        return result;
    }
    if (!result.empty() && result.back() != '\n') {
        result += "\r\n";
    }
    result += "[" + std::string(section) + "]\r\n" + newLine + "\r\n";
    return result;
}

std::string ProfileReadString(const std::string& file, std::string_view section, std::string_view key,
                              std::string_view defaultValue) {
    std::string value;
    if (ProfileLookup(ReadProfileText(file), section, key, value)) {
        return value;
    }
    return std::string(defaultValue.substr(0, kProfileValueLimit));
}

int ProfileReadInt(const std::string& file, std::string_view section, std::string_view key,
                   int defaultValue) {
    std::string value;
    if (!ProfileLookup(ReadProfileText(file), section, key, value)) {
        return defaultValue;
    }
    return ProfileNumber(value);
}

int ProfileNumber(std::string_view value) {
    // A signed decimal: optional sign, digits up to the first other character;
    // no digits reads as 0. Out-of-range values are clamped.
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) {
        negative = value[i] == '-';
        ++i;
    }
    long long number = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        number = number * 10 + (value[i] - '0');
        if (number > static_cast<long long>(INT_MAX) + 1) {
            number = static_cast<long long>(INT_MAX) + 1;
        }
    }
    if (negative) {
        number = -number;
    }
    if (number > INT_MAX) {
        number = INT_MAX;
    }
    return static_cast<int>(number);
}

bool ProfileWriteString(const std::string& file, std::string_view section, std::string_view key,
                        std::string_view value) {
    if (HoldsLineBreak(section) || HoldsLineBreak(key) || HoldsLineBreak(value) ||
        key.find('=') != std::string_view::npos || section.find(']') != std::string_view::npos) {
        return false;
    }
    std::string text;
    if (!ReadWholeFile(file, text) && FileExists(file)) {
        return false;  // there, but unreadable: not replaced by a file of one key
    }
    if (!ProfileIsBlank(text) && !ProfileHoldsKey(text)) {
        return false;  // not a profile file: kept for the operator to repair
    }
    // Owner-only every time, whatever mode an older file had: Lorrow.ini
    // holds the passwords, in a form anyone who reads it can reverse.
    return ReplaceFileAtomically(file, ProfileUpdate(text, section, key, value), nullptr, kProfileMode, true);
}

bool ProfileWriteInt(const std::string& file, std::string_view section, std::string_view key, int value) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", value);
    return ProfileWriteString(file, section, key, number);
}

}  // namespace lorrow
