// bench_lists - loading and saving member lists of 100,000 and 1,000,000
// members against a plain read (or write) of the same bytes, and the growth
// from the one size to the other.
//
// Loading happens once, at start-up, in a fresh process. Each load is
// therefore timed in a freshly forked process, and so is its reference: a
// plain read of the file into a newly allocated buffer. (Loads repeated in
// one process would mostly time the allocator recycling the previous list.)
// Saving replaces the file atomically and syncs it to stable storage, so its
// reference is a plain write of the same bytes followed by fsync: both then
// wait for the disk alike, and the ratio shows what our own work adds.
// Importing address lines (half of them known already, in other letter
// case) is compared with the same appends behind a plain hash set, and so
// is its growth from 100k to 1M lines: a lookup per line that walked the
// list would grow a hundredfold. Every run is checked: a load must give
// all the members back, a save and its reference must succeed, an import
// must add exactly the new half.
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/BenchProcess.h"
#include "bench/BenchReport.h"
#include "bench/QuietUi.h"
#include "platform/Files.h"
#include "store/AddressImport.h"
#include "store/MemberLists.h"

namespace {

void Fill(lorrow::CMembers& list, int count) {
    list.members.clear();
    list.members.reserve(count);
    for (int i = 0; i < count; ++i) {
        list.members.push_back(lorrow::CMember{"member" + std::to_string(i) + "@example.org", "",
                                               i % 10 == 0 ? "Active RO" : "Active",
                                               "Wed, Mar 05, 1997 14:03"});
    }
}

// PlainRead - the file into a new buffer of its size.
size_t PlainRead(const std::string& path, size_t size) {
    std::unique_ptr<char[]> into(new char[size]);
    int fd = ::open(path.c_str(), O_RDONLY);
    size_t total = 0;
    ssize_t got;
    while (total < size && (got = ::read(fd, into.get() + total, size - total)) > 0) {
        total += static_cast<size_t>(got);
    }
    ::close(fd);
    return total;
}

// ColdBestOf - the best wall time of `runs` calls of `f`, each in a freshly
// forked process; `f` returns false when its result is wrong, which fails
// the result.
template <typename F>
lorrow::bench::CMeasured ColdBestOf(int runs, F&& f) {
    ::malloc_trim(0);  // the children start from a small heap
    return lorrow::bench::BestRun(runs, [&] {
        double seconds = lorrow::bench::InChild(
            [&] {
                bool ok = true;
                double s = lorrow::bench::Seconds([&] { ok = f(); });
                return ok ? s : -1.0;
            },
            -1.0);
        return lorrow::bench::Measured(seconds, seconds >= 0);
    });
}

bool PlainWrite(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
              ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

struct Times {
    lorrow::bench::CMeasured load, readReference, save, writeReference;
};

Times Measure(lorrow::CMemberLists& lists, int members) {
    Times t;
    Fill(lists.list, members);
    lists.digest.members.clear();
    lists.SaveLists();
    std::string bytes;
    lorrow::ReadWholeFile(lorrow::kListFileName, bytes);
    t.writeReference = lorrow::bench::BestOf(5, [&] { return PlainWrite("plain.dat", bytes); });
    t.save = lorrow::bench::BestOf(5, [&] { return lists.SaveLists(); });

    lists.Release();
    PlainRead(lorrow::kListFileName, bytes.size());  // warm the page cache
    size_t size = bytes.size();
    std::string().swap(bytes);
    t.readReference = ColdBestOf(5, [&] { return PlainRead(lorrow::kListFileName, size) == size; });
    t.load = ColdBestOf(
        5, [&] { return lists.LoadLists() && lists.list.members.size() == static_cast<size_t>(members); });
    return t;
}

// ImportSeconds - `members` lines into a list of `members` records: every
// other line names a member (in capitals), the rest are new. With `plain`,
// the reference: the same appends behind a plain hash set of lower-cased
// addresses, without our checks of the line and the address.
lorrow::bench::CMeasured ImportSeconds(int members, bool plain) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(members));
    for (int i = 0; i < members; ++i) {
        lines.push_back(i % 2 == 0 ? "MEMBER" + std::to_string(i) + "@EXAMPLE.ORG,Active"
                                   : "new" + std::to_string(i) + "@example.org,Active");
    }
    auto lower = [](std::string text) {
        for (char& c : text) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return text;
    };
    return lorrow::bench::BestRun(5, [&] {
        lorrow::CMemberList list;
        Fill(list, members);
        size_t added = 0;
        double seconds = lorrow::bench::Seconds([&] {
            if (plain) {
                std::unordered_set<std::string> known;
                known.reserve(list.members.size());
                for (const lorrow::CMember& member : list.members) {
                    known.insert(lower(member.address));
                }
                for (const std::string& line : lines) {
                    size_t comma = line.find(',');
                    if (known.insert(lower(line.substr(0, comma))).second) {
                        list.members.push_back(
                            lorrow::CMember{line.substr(0, comma), "", line.substr(comma + 1), "joined"});
                        ++added;
                    }
                }
                return;
            }
            lorrow::CAddressImporter importer(list, lorrow::kStatusActive);
            for (const std::string& line : lines) {
                added += importer.ImportLine(line) == lorrow::ImportLineResult::Added ? 1 : 0;
            }
        });
        if (added != lines.size() / 2) {
            std::fprintf(stderr, "import added %zu\n", added);
        }
        return lorrow::bench::Measured(seconds, added == lines.size() / 2);
    });
}

}  // namespace

int main() {
    using lorrow::bench::Report;
    const char* const figures[] = {"lists_load_100k_vs_plain_read_fresh_process",
                                   "lists_save_100k_vs_plain_write_fsync",
                                   "lists_load_growth_1M_vs_100k",
                                   "lists_save_growth_1M_vs_100k",
                                   "lists_import_1M_vs_plain_hash_set",
                                   "lists_import_growth_1M_vs_100k_vs_plain_growth"};
    lorrow::bench::Begin("lists",
                         "times the engine's member-list load, save and import against a plain read, a plain "
                         "write with fsync and a plain hash set, and their growth from 100k to 1M members",
                         {std::begin(figures), std::end(figures)});
    std::string pattern = (std::filesystem::temp_directory_path() / "lorrow-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0) {
        std::perror(pattern.c_str());
        return lorrow::bench::Finish("no working folder");
    }
    // The benchmark expects no notices: any that comes fails the figures.
    lorrow::bench::CQuietUi ui;
    lorrow::CMemberLists lists(ui);
    Times small = Measure(lists, 100000);
    Times large = Measure(lists, 1000000);
    lists.Release();
    std::filesystem::remove_all(pattern);
    bool quiet = ui.notices == 0;
    auto checked = [&](lorrow::bench::CMeasured m) {
        return lorrow::bench::Measured(m.value, m.ok && quiet);
    };
    Report(figures[0], checked(small.load), small.readReference, 10.0, "s");
    Report(figures[1], checked(small.save), small.writeReference, 10.0, "s");
    Report(figures[2], checked(large.load), checked(small.load), 12.0, "s");
    Report(figures[3], checked(large.save), checked(small.save), 12.0, "s");
    // Import: against the plain reference, and its growth from 100k to 1M
    // against the reference's own growth (memory, not our work, makes both
    // grow a little faster than the line count).
    lorrow::bench::CMeasured import100k = ImportSeconds(100000, false);
    lorrow::bench::CMeasured import1M = ImportSeconds(1000000, false);
    lorrow::bench::CMeasured plain100k = ImportSeconds(100000, true);
    lorrow::bench::CMeasured plain1M = ImportSeconds(1000000, true);
    Report(figures[4], import1M, plain1M, 4.0, "s");
    Report(figures[5],
           lorrow::bench::Measured(import1M.value / import100k.value, import1M.ok && import100k.ok),
           lorrow::bench::Measured(plain1M.value / plain100k.value, plain1M.ok && plain100k.ok), 1.3, "x");
    return lorrow::bench::Finish();
}
