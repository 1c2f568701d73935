#include "processing/LoopGuard.h"

#include <vector>

#include "processing/HeaderFields.h"

namespace lorrow {

namespace {

// The value's first word (before a ";" comment or parameter), lower case.
std::string Keyword(std::string_view value) {
    std::string word = UnfoldedValue(value.substr(0, value.find(';')));
    size_t blank = word.find_first_of(" \t(");
    if (blank != std::string::npos) {
        word.resize(blank);
    }
    for (char& c : word) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return word;
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
    if (part.empty() || part.size() > text.size()) {
        return false;
    }
    for (size_t i = 0; i + part.size() <= text.size(); ++i) {
        if (EqualsNoCase(text.substr(i, part.size()), part)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string LoopReason(std::string_view topText, std::string_view listAddress) {
    size_t bodyStart = 0;
    std::vector<CHeaderField> fields = SplitHeaderFields(HeaderSection(topText, &bodyStart));
    for (const CHeaderField& field : fields) {
        std::string shown = std::string(field.name) + ": " + UnfoldedValue(field.value);
        if (EqualsNoCase(field.name, "Auto-Submitted")) {
            std::string keyword = Keyword(field.value);
            if (!keyword.empty() && keyword != "no") {
                return shown;
            }
        } else if (EqualsNoCase(field.name, "Precedence")) {
            std::string keyword = Keyword(field.value);
            if (keyword == "bulk" || keyword == "junk" || keyword == "list") {
                return shown;
            }
        } else if (EqualsNoCase(field.name, kLoopMarkerField) && ContainsNoCase(field.value, listAddress)) {
            return shown;
        }
    }
    return {};
}

}  // namespace lorrow
