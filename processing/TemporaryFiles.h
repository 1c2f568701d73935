// Temporary post files and list-index files.
//
// A post accepted for the list waits in "LRWTemp<N>.txt" (N = 1, 2, 3 ...)
// until the end of a check-mail cycle has sent it; a delivery keeps its resume
// position next to its body file in a list-index file, the body file's name
// with its last three characters replaced by "LI".
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "core/EngineContext.h"

namespace lorrow {

class CPostFiles;

// The line a temporary post file starts with: 49 asterisks and a line feed.
inline constexpr std::string_view kTempPostBanner = "*************************************************\n";

// TempPostFileName - "LRWTemp<n>.txt".
std::string TempPostFileName(int n);

// NextTempPostNumber - the smallest N >= 1 whose temporary post file does not
// exist (one read of the folder).
int NextTempPostNumber();

// CTempPostNumbers - the numbers of the temporary post files in the working
// folder, read once (Scan) and then kept up to date by the one that creates
// them (Taken), so that the next free number is found without testing every
// name from 1 for every post.
class CTempPostNumbers {
public:
    // Scan - one read of the working folder (names in any letter case).
    void Scan();
    // Next - the smallest N >= 1 that is not taken (the first gap).
    int Next() const { return firstFree_; }
    void Taken(int n);
    bool IsTaken(int n) const { return taken_.count(n) != 0; }
    const std::set<int>& Numbers() const { return taken_; }
    // OrphanIndexes - the numbers whose list-index file ("LRWTemp<N>.LI") was
    // found without its post (a removal cut short), at the last Scan.
    const std::set<int>& OrphanIndexes() const { return orphanIndexes_; }
    // HadListIndex - a list-index file of number `n` (in any letter case)
    // was there at the last Scan.
    bool HadListIndex(int n) const { return indexes_.count(n) != 0; }
    // HadDeferredFile - a deferred-recipients file of number `n`
    // ("LRWTemp<N>.DF", in any letter case) was there at the last Scan.
    bool HadDeferredFile(int n) const { return deferredFiles_.count(n) != 0; }

private:
    std::set<int> taken_;
    std::set<int> indexes_;
    std::set<int> deferredFiles_;
    std::set<int> orphanIndexes_;
    int firstFree_ = 1;
};

// TempPostNumberOf - N for a name of the form "LRWTemp<N>.txt" (any letter
// case, N in plain decimal without leading zeros), else 0.
int TempPostNumberOf(std::string_view name);

// ListIndexName - `name` with its last three characters replaced by "LI".
std::string ListIndexName(const std::string& name);

// RemoveTemporaryFile - removes `name` and its list-index file, each when it
// exists. A removal that fails is shown (timed box "Error on delete of
// temporary file", with the reason code) and the other is still tried;
// nothing is returned, since the caller goes on either way.
void RemoveTemporaryFile(CEngineContext& context, const std::string& name);
// RemoveTemporaryFile - the same for a post's files as its delivery resolved
// them: the body, list-index and deferred-recipients files.
void RemoveTemporaryFile(CEngineContext& context, const CPostFiles& files);

}  // namespace lorrow
