// fuzz_profile - the profile reader and updater on arbitrary text.
//
// The input is "section\nkey\nvalue\ntext...": the first three lines name
// what to look up and write, the rest is the profile text. Besides the
// sanitizers' checks: a value written with ProfileUpdate must read back with
// ProfileLookup, and the update must keep a lookup of another key in another
// section as it was, whenever the names and the value are ones the format can
// carry (no line breaks, brackets or "=", no blanks at the ends, within the
// length limit).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Profile.h"

namespace {

std::string_view TakeLine(std::string_view& in) {
    size_t lf = in.find('\n');
    std::string_view line = in.substr(0, lf);
    in.remove_prefix(lf == std::string_view::npos ? in.size() : lf + 1);
    return line;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

bool Carriable(std::string_view s, bool name) {
    if (s.size() > lorrow::kProfileValueLimit || (!s.empty() && (IsBlank(s.front()) || IsBlank(s.back())))) {
        return false;
    }
    if (name && (s.empty() || s.find_first_of("[]=") != std::string_view::npos)) {
        return false;
    }
    return s.find_first_of("\r\n") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::string_view section = TakeLine(in);
    std::string_view key = TakeLine(in);
    std::string_view value = TakeLine(in);
    std::string_view text = in;

    std::string found;
    lorrow::ProfileLookup(text, section, key, found);
    if (found.size() > lorrow::kProfileValueLimit) {
        __builtin_trap();
    }
    std::string updated = lorrow::ProfileUpdate(text, section, key, value);
    if (Carriable(section, true) && Carriable(key, true) && Carriable(value, false)) {
        std::string back;
        if (!lorrow::ProfileLookup(updated, section, key, back) || back != value) {
            __builtin_trap();
        }
        // Another key of a section with another name keeps its value.
        const std::string_view otherSection = "\x01other", otherKey = "\x01key";
        std::string before, after;
        bool had = lorrow::ProfileLookup(text, otherSection, otherKey, before);
        bool has = lorrow::ProfileLookup(updated, otherSection, otherKey, after);
        if (had != has || before != after) {
            __builtin_trap();
        }
    }
    return 0;
}
