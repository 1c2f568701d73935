/*
 * Names, numbers and removes the temporary post files in the working folder. A scan sorts the
 * folder's matching names into sets of numbers, from which the first free number and the
 * list-index files without a post are worked out. Whoever creates a post file reports it with
 * Taken, or Next goes on offering the same number. Removal goes by plain name or by the names a
 * delivery has already resolved.
 */
#include "processing/TemporaryFiles.h"

#include <dirent.h>
#include <strings.h>

#include "platform/Files.h"
#include "processing/PostFiles.h"

namespace lorrow {

namespace {

void RemoveIfPresent(CEngineContext& context, const std::string& name, bool exact = false) {
    if (exact ? !ExactFileExists(name) : !FileExists(name)) {
        return;
    }
    int reason = 0;
    if (!RemoveFile(name, &reason)) {
        context.ShowMessage(
            "Unable to delete file: " + name + "\r\nReason: " + std::to_string(reason) +
                "\r\nYou will need to manually delete this file before doing another checkmail!",
            "Error on delete of temporary file");
    }
}

}  // namespace

std::string TempPostFileName(int n) {
    return "LRWTemp" + std::to_string(n) + ".txt";
}

// Nothing is reserved: until a file of that name exists, another call gives the same number.
int NextTempPostNumber() {
    CTempPostNumbers numbers;
    numbers.Scan();
    return numbers.Next();
}

namespace {

// NumberBetween - N for "<stem>N<extension>" (any letter case, N in plain
// decimal without leading zeros), else 0.
int NumberBetween(std::string_view name, std::string_view kStem, std::string_view kExtension) {
    // A name as long as stem and extension together has no digits and is refused here, so
    // digits.front() below has a character to read.
    if (name.size() <= kStem.size() + kExtension.size() ||
        ::strncasecmp(name.data(), kStem.data(), kStem.size()) != 0 ||
        ::strncasecmp(name.data() + name.size() - kExtension.size(), kExtension.data(), kExtension.size()) !=
            0) {
        return 0;
    }
    std::string_view digits = name.substr(kStem.size(), name.size() - kStem.size() - kExtension.size());
    // Nine digits at most keep the sum below within int: the largest is 999999999.
    if (digits.size() > 9 || digits.front() == '0' ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return 0;
    }
    int n = 0;
    for (char c : digits) {
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

int TempPostNumberOf(std::string_view name) {
    return NumberBetween(name, "lrwtemp", ".txt");
}

void CTempPostNumbers::Scan() {
    taken_.clear();
    orphanIndexes_.clear();
    indexes_.clear();
    deferredFiles_.clear();
    if (DIR* folder = ::opendir(".")) {
        while (dirent* entry = ::readdir(folder)) {
            if (int n = TempPostNumberOf(entry->d_name); n > 0) {
                taken_.insert(n);
            } else if (int i = NumberBetween(entry->d_name, "lrwtemp", ".li"); i > 0) {
                indexes_.insert(i);
            } else if (int d = NumberBetween(entry->d_name, "lrwtemp", ".df"); d > 0) {
                deferredFiles_.insert(d);
            }
        }
        ::closedir(folder);
    }
    // Waits until the whole folder is read, since readdir promises no order and a post may be
    // listed after its index.
    for (int i : indexes_) {
        if (taken_.count(i) == 0) {
            orphanIndexes_.insert(i);
        }
    }
    firstFree_ = 1;
    while (taken_.count(firstFree_) != 0) {
        ++firstFree_;
    }
}

// With 1, 2 and 4 taken the first free number is 3; after Taken(3) it moves past 4 to 5.
void CTempPostNumbers::Taken(int n) {
    taken_.insert(n);
    while (taken_.count(firstFree_) != 0) {
        ++firstFree_;
    }
}

// The same rule as Sibling in PostFiles.cpp; the two must stay alike, or removal would miss the
// file a delivery wrote.
std::string ListIndexName(const std::string& name) {
    return name.substr(0, name.size() >= 3 ? name.size() - 3 : 0) + "LI";
}

// The body goes first. A stop in between leaves an orphan index, which the next Scan reports; the
// other way round, the post would stay without its position and be sent from the first member
// again.
void RemoveTemporaryFile(CEngineContext& context, const std::string& name) {
    RemoveIfPresent(context, name);
    RemoveIfPresent(context, ListIndexName(name));
}

// These names are already exact, so no search by letter case is made for them; only DeferredFile
// may still do one, at its first use.
void RemoveTemporaryFile(CEngineContext& context, const CPostFiles& files) {
    RemoveIfPresent(context, files.BodyPath(), true);
    RemoveIfPresent(context, files.ListIndex(), true);
    RemoveIfPresent(context, files.DeferredFile(), true);
}

}  // namespace lorrow
