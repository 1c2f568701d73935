// The report of a record file that did not load.
#pragma once

#include <string>

#include "core/EngineContext.h"

namespace lorrow {

// LoadProblemText - "<what> is damaged (<error>)" or "<what> cannot be read
// (<reason>)", then that it was left as it is and `consequence`.
inline std::string LoadProblemText(const std::string& what, bool damaged, const std::string& error,
                                   int reason, const char* consequence) {
    return what +
           (damaged ? " is damaged (" + error + ")" : " cannot be read (" + std::to_string(reason) + ")") +
           "; it was left as it is and " + consequence;
}

// LoadedOrReported - true when a record file's `result` (its LoadResult:
// Loaded, Missing, Unreadable or Damaged) lets it be used; otherwise false,
// and with `report` the problem is logged and shown.
template <typename LoadResult>
bool LoadedOrReported(LoadResult result, const std::string& what, const std::string& error, int reason,
                      const char* consequence, bool report, CEngineContext& context) {
    if (result != LoadResult::Unreadable && result != LoadResult::Damaged) {
        return true;
    }
    if (report) {
        std::string text = LoadProblemText(what, result == LoadResult::Damaged, error, reason, consequence);
        context.LogAlways(text);
        context.ShowMessage(text);
    }
    return false;
}

}  // namespace lorrow
