// bench_messages - CountMessages on a 200 MB message file against a plain
// sequential read of the same file, and the peak memory the count adds.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "store/MessageStore.h"

namespace {

constexpr long long kFileBytes = 200LL * 1024 * 1024;

// MakeMessageFile - records as AppendMessage writes them, with texts of a
// few kilobytes that hold '<' and the odd "<LRW" that is not a mark, so the
// search has to look at candidates. Returns the number of records.
long long MakeMessageFile(const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        std::perror(path.c_str());
        std::exit(2);
    }
    std::string text;
    for (int line = 0; line < 40; ++line) {
        text +=
            "Line " + std::to_string(line) + " of a post to <list@example.org>, quoting <LRW and more\r\n";
    }
    long long written = 0;
    long long records = 0;
    while (written < kFileBytes) {
        std::string record = std::string(lorrow::kRecordSeparator) + "Subject: post " +
                             std::to_string(records) + "\r\n\r\n" + text.substr(0, 1500 + records % 1500);
        std::fwrite(record.data(), 1, record.size(), out);
        written += static_cast<long long>(record.size());
        ++records;
    }
    std::fclose(out);
    return records;
}

// PlainRead - reads the file start to end in 64 KiB reads and discards it.
long long PlainRead(const std::string& path) {
    static char buffer[64 * 1024];
    int fd = ::open(path.c_str(), O_RDONLY);
    long long total = 0;
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
        total += got;
    }
    ::close(fd);
    return total;
}

}  // namespace

int main() {
    constexpr const char* kTimeFigure = "messages_count_200MB_vs_plain_read";
    constexpr const char* kMemoryFigure = "messages_count_peak_memory_added";
    lorrow::bench::Begin("messages",
                         "times the engine's count of the records of a 200 MB message file against a plain "
                         "sequential read of it; its added memory against a 4 MiB budget",
                         {kTimeFigure, kMemoryFigure});
    std::string pattern = (std::filesystem::temp_directory_path() / "lorrow-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return lorrow::bench::Finish("no working folder");
    }
    std::string file = pattern + "/LRWMsg.dat";
    long long records = MakeMessageFile(file);

    PlainRead(file);  // warm the page cache for both
    long long size = static_cast<long long>(std::filesystem::file_size(file));
    lorrow::bench::CMeasured reference = lorrow::bench::BestOf(5, [&] { return PlainRead(file) == size; });
    long baseKiB = lorrow::bench::PeakRssKiB();
    lorrow::bench::CMeasured ours =
        lorrow::bench::BestOf(5, [&] { return lorrow::CountMessages(file, lorrow::kCountMark) == records; });
    long peakKiB = lorrow::bench::PeakRssKiB();
    std::filesystem::remove_all(pattern);

    lorrow::bench::Report(kTimeFigure, ours, reference, 2.0, "s");
    lorrow::bench::Report(kMemoryFigure,
                          lorrow::bench::Measured(static_cast<double>(peakKiB - baseKiB), ours.ok),
                          lorrow::bench::Measured(4096.0), 1.0, "KiB", lorrow::bench::Zero::Allowed);
    return lorrow::bench::Finish();
}
