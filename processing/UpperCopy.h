// UpperCopy - an upper-case copy of a text, letter by letter in the "C"
// sense (bytes above 127 stay as they are). Headers and commands are matched
// against upper-case names in such a copy.
#pragma once

#include <string>
#include <string_view>

namespace lorrow {

inline std::string UpperCopy(std::string_view text) {
    // The "C" rule spelt out (a to z only), which the compiler vectorises;
    // a call per byte was a measurable share of reading a mailbox.
    std::string upper(text);
    for (char& c : upper) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
    }
    return upper;
}

}  // namespace lorrow
