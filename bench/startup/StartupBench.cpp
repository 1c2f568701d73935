// bench_startup - the Lorrow program's start-up, from its process start to
// its main window shown, against a minimal Qt 6 Widgets program (one main
// window with a File menu and a line of text, startup_reference) in the same
// run.
//
// Both sides are timed alike: the clock starts just before fork, and the
// program itself writes the moment its window's first expose was handled
// (painted) to a pipe (LORROW_SHOWN_FD, ui/ShownHook.h), then quits. Both
// run offscreen, with one fresh per-user configuration folder
// (XDG_CONFIG_HOME) made for this benchmark, in the same environment
// otherwise. Lorrow starts in a list folder as an operator keeps one: a
// configured Lorrow.ini (logging on, a check every 15 minutes, no check at
// start), 5,000 list members and 800 digest members, and message files
// holding 2,000 posts, 500 commands, 120 digest posts and 60 private ones.
//
// After one untimed start of each, the two alternate; each side's figure is
// the median of its starts. A start counts only when the window was shown
// within a minute (Lorrow's title naming the list, the reference's its own)
// and the program then exited with 0 on its own within 30 seconds; a figure
// is good only when every start of its side was.
//
// LORROW_BENCH_WRAP wraps the Lorrow program only (a profiler).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchProcess.h"
#include "bench/BenchReport.h"
#include "bench/LorrowProgram.h"
#include "bench/QuietUi.h"
#include "platform/Profile.h"
#include "store/MemberLists.h"
#include "store/MessageStore.h"

namespace lorrow {
namespace {

namespace fs = std::filesystem;
using bench::CMeasured;

constexpr const char* kFigure = "startup_window_shown_seconds_vs_minimal_qt_window";
constexpr const char* kListName = "Bench List";
constexpr const char* kReferenceTitle = "Minimal window";
constexpr int kListMembers = 5000;
constexpr int kDigestMembers = 800;
constexpr int kTimedRuns = 21;  // per side
constexpr int kShownSeconds = 60;
constexpr int kExitSeconds = 30;

long long MonotonicNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

const char* Status(int i) {
    // Mostly receiving members, some of every other status.
    switch (i % 20) {
        case 0:
            return kStatusReceiveOnly;
        case 1:
            return kStatusPostOnly;
        case 2:
            return kStatusInactive;
        case 3:
            return kStatusBanned;
        default:
            return kStatusActive;
    }
}

void Fill(CMembers& members, const char* prefix, int count) {
    members.members.clear();
    for (int i = 0; i < count; ++i) {
        std::string number = std::to_string(i);
        members.members.push_back(CMember{std::string(prefix) + number + "@example.org", "Member " + number,
                                          Status(i), "Wed, Mar 05, 1997 14:03"});
    }
}

// WriteMessages - `count` records of about `bytes` each in `kind`'s file,
// its counter set to match.
void WriteMessages(const std::string& ini, MessageKind kind, int count, size_t bytes) {
    const CMessageKindInfo& info = KindInfo(kind);
    std::ofstream file(info.file, std::ios::binary);
    for (int n = 1; n <= count; ++n) {
        std::string text =
            "Date: Thu, 31 Dec 2026 09:00:00 +0000\r\nTo: " + std::string(bench::kBenchListAddress) +
            "\r\nFrom: Author " + std::to_string(n % 97) + " <author" + std::to_string(n % 97) +
            "@example.org>\r\nSubject: Message " + std::to_string(n) + "\r\n\r\n";
        while (text.size() + 74 <= bytes) {
            text += "Some words of a message that the list kept, as members write them.\r\n";
        }
        file << kRecordSeparator << text;
    }
    ProfileWriteString(ini, "Current", info.counter, std::to_string(count));
}

void PrepareListFolder(const fs::path& folder) {
    bench::PrepareFolder(folder, "127.0.0.1", 0, 0,
                         {{"Logging", "1"},
                          {"CheckmailOnStart", "0"},
                          {"Check Interval", "15"},
                          {"List Name", kListName},
                          {"Post Member Message Only", "1"},
                          {"Use List Prefix", "1"},
                          {"List Prefix", "[bench]"}});
    const std::string ini = (folder / "Lorrow.ini").string();
    ProfileWriteString(ini, "Setup", "Real Name", "Bench List Owner");
    bench::CQuietUi ui;
    CMemberLists lists(ui);
    lists.OpenLists();
    Fill(lists.list, "member", kListMembers);
    Fill(lists.digest, "reader", kDigestMembers);
    lists.SaveLists();
    WriteMessages(ini, MessageKind::Master, 2000, 4096);
    WriteMessages(ini, MessageKind::Command, 500, 1024);
    WriteMessages(ini, MessageKind::Digest, 120, 4096);
    WriteMessages(ini, MessageKind::Private, 60, 2048);
    ::sync();
}

struct CSide {
    std::vector<std::string> command;
    std::string title;  // the shown window's title
    fs::path log;       // the program's stderr and stdout
};

// StartToShown - one start of `side` in `folder`: the seconds from just
// before fork to the moment its window was shown; good only when the title
// was the side's and the program then exited with 0 by itself.
CMeasured StartToShown(const CSide& side, const fs::path& folder, const fs::path& config) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        std::perror("pipe2");
        return {};
    }
    long long start = MonotonicNanoseconds();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        // The write end survives exec; the read end does not.
        int shown = ::dup(fds[1]);
        int log = ::open(side.log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (shown < 0 || log < 0 || ::chdir(folder.c_str()) != 0 || ::dup2(log, 1) < 0 ||
            ::dup2(log, 2) < 0) {
            ::_exit(127);
        }
        ::setenv("LORROW_SHOWN_FD", std::to_string(shown).c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& a : side.command) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string line;
    pollfd readable{fds[0], POLLIN, 0};
    long long deadline = start + kShownSeconds * 1000000000LL;
    while (line.find('\n') == std::string::npos) {
        int left = static_cast<int>((deadline - MonotonicNanoseconds()) / 1000000);
        if (left <= 0 || ::poll(&readable, 1, left) <= 0) {
            break;
        }
        char buffer[512];
        ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        line.append(buffer, static_cast<size_t>(got));
    }
    ::close(fds[0]);

    int status = -1;
    bool exited = false;
    for (int i = 0; i < kExitSeconds * 1000 && pid > 0; ++i) {
        int raw = 0;
        if (::waitpid(pid, &raw, WNOHANG) == pid) {
            exited = true;
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            break;
        }
        ::usleep(1000);
    }
    if (!exited && pid > 0) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    CMeasured measured;
    long long shownAt = 0;
    char title[256] = "";
    bool parsed = std::sscanf(line.c_str(), "shown %lld %255[^\n]", &shownAt, title) == 2;
    if (parsed) {
        measured.value = static_cast<double>(shownAt - start) / 1e9;
    }
    measured.ok = parsed && side.title == title && exited && status == 0;
    if (!measured.ok) {
        std::fprintf(stderr, "startup: %s: shown line \"%s\", exit status %d%s (log %s)\n",
                     side.command.back().c_str(), line.c_str(), status, exited ? "" : ", killed",
                     side.log.c_str());
    }
    return measured;
}

CMeasured Median(std::vector<double> values, bool ok) {
    if (values.empty()) {
        return {};
    }
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    double median = values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    return bench::Measured(median, ok);
}

}  // namespace
}  // namespace lorrow

int main() {
    using namespace lorrow;
    bench::Begin("startup",
                 "times the real Lorrow program (offscreen, a list folder with 5,000 members and 2,680 "
                 "kept messages) from its process start to its main window shown, against a minimal Qt 6 "
                 "Widgets window (a menu and a line of text) shown, median of " +
                     std::to_string(kTimedRuns) + " alternating starts each",
                 {kFigure});
    std::string pattern = (fs::temp_directory_path() / "lorrow-bench-startup-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return bench::Finish("no working folder");
    }
    const fs::path work = pattern;
    const fs::path folder = work / "list";
    const fs::path config = work / "config";
    fs::create_directories(config);
    PrepareListFolder(folder);

    CSide ours{bench::WrappedCommand(LORROW_PROGRAM), std::string(kListName) + " - Lorrow",
               work / "lorrow.log"};
    CSide reference{{REFERENCE_PROGRAM}, kReferenceTitle, work / "reference.log"};

    // One untimed start each: the first start of a folder makes its reply
    // files and remembers the folder, and the files are read once.
    bool oursOk = StartToShown(ours, folder, config).ok;
    bool referenceOk = StartToShown(reference, folder, config).ok;

    std::vector<double> oursTimes;
    std::vector<double> referenceTimes;
    for (int run = 0; run < kTimedRuns; ++run) {
        CMeasured one = StartToShown(ours, folder, config);
        oursOk = oursOk && one.ok;
        oursTimes.push_back(one.value);
        one = StartToShown(reference, folder, config);
        referenceOk = referenceOk && one.ok;
        referenceTimes.push_back(one.value);
    }
    bench::Report(kFigure, Median(oursTimes, oursOk), Median(referenceTimes, referenceOk), 1.3, "s");

    std::error_code ignored;
    fs::current_path(work.parent_path(), ignored);
    if (oursOk && referenceOk) {
        fs::remove_all(work, ignored);
    }
    return bench::Finish();
}
