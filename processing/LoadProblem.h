// LoadProblemText - the report of a record file that did not load: "<what>
// is damaged (<error>)" or "<what> cannot be read (<reason>)", then that it
// was left as it is and `consequence`.
#pragma once

#include <string>

namespace lorrow {

inline std::string LoadProblemText(const std::string& what, bool damaged, const std::string& error,
                                   int reason, const char* consequence) {
    return what +
           (damaged ? " is damaged (" + error + ")" : " cannot be read (" + std::to_string(reason) + ")") +
           "; it was left as it is and " + consequence;
}

}  // namespace lorrow
