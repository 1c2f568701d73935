// Temporary post files and list-index files.
//
// A post accepted for the list waits in "LRWTemp<N>.txt" (N = 1, 2, 3 ...)
// until the end of a check-mail cycle has sent it; a delivery keeps its resume
// position next to its body file in a list-index file, the body file's name
// with its last three characters replaced by "LI".
#pragma once

#include <string>
#include <string_view>

#include "core/EngineContext.h"

namespace lorrow {

// The line a temporary post file starts with: 49 asterisks and a line feed.
inline constexpr std::string_view kTempPostBanner = "*************************************************\n";

// TempPostFileName - "LRWTemp<n>.txt".
std::string TempPostFileName(int n);

// NextTempPostNumber - the smallest N >= 1 whose temporary post file does not
// exist.
int NextTempPostNumber();

// ListIndexName - `name` with its last three characters replaced by "LI".
std::string ListIndexName(const std::string& name);

// RemoveTemporaryFile - removes `name` and its list-index file, each when it
// exists. A removal that fails is shown (timed box "Error on delete of
// temporary file", with the reason code) and the other is still tried;
// nothing is returned, since the caller goes on either way.
void RemoveTemporaryFile(CEngineContext& context, const std::string& name);

}  // namespace lorrow
