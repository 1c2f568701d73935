// UpperCopy - an upper-case copy of a text, letter by letter in the "C"
// sense (bytes above 127 stay as they are). Headers and commands are matched
// against upper-case names in such a copy.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace lorrow {

inline std::string UpperCopy(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return upper;
}

}  // namespace lorrow
