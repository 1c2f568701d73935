#include "store/MemberMaintenance.h"

#include <cctype>

namespace lorrow {

const char* OperatorStatus(std::string_view text) {
    for (const char* status : kOperatorStatuses) {
        std::string_view name = status;
        if (name.size() != text.size()) {
            continue;
        }
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i) {
            same = std::tolower(static_cast<unsigned char>(name[i])) ==
                   std::tolower(static_cast<unsigned char>(text[i]));
        }
        if (same) {
            return status;
        }
    }
    return nullptr;
}

}  // namespace lorrow
