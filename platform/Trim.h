// TrimChars - `text` without the characters of `blanks` at either end; empty
// when it holds nothing else. Each caller names the blanks its format allows.
#pragma once

#include <string_view>

namespace lorrow {

inline std::string_view TrimChars(std::string_view text, std::string_view blanks) {
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace lorrow
