// LorrowProgram - the Lorrow desktop program as the benchmarks run it:
// offscreen, in a folder of its own that holds Lorrow.ini, a member list and
// waiting 10 KB posts, checking mail once at start-up. A run ends when the
// program has removed its last waiting post (the delivery is complete).
//
// The including target defines LORROW_PROGRAM, the program's path.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/BenchProcess.h"
#include "bench/BenchReport.h"
#include "bench/QuietUi.h"
#include "core/Settings.h"
#include "platform/Profile.h"
#include "processing/TemporaryFiles.h"
#include "store/MemberLists.h"

namespace lorrow::bench {

inline constexpr size_t kPostBytes = 10240;
inline constexpr const char* kBenchListAddress = "list@example.org";

inline std::string PostFile(int number) {
    return "LRWTemp" + std::to_string(number) + ".txt";
}

// PrepareFolder - an empty `folder` with Lorrow.ini (servers at `host`,
// logging off, a check at start-up, and `keys` of [Options] on top),
// `members` receiving members and `posts` waiting posts. The process's
// working folder becomes `folder`.
inline void PrepareFolder(const std::filesystem::path& folder, const char* host, int members, int posts,
                          const std::vector<std::pair<std::string, std::string>>& keys = {}) {
    namespace fs = std::filesystem;
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::current_path(folder);
    const std::string ini = (folder / "Lorrow.ini").string();
    const char* const setup[][3] = {
        {"Setup", "POP Server", host},
        {"Setup", "SMTP Server", host},
        {"Setup", "User ID", kBenchListAddress},
        {"Setup", "Email Address", kBenchListAddress},
        {"Setup", "Time Out", "30"},
        {"Options", "Logging", "0"},
        {"Options", "CheckmailOnStart", "1"},
        {"Options", "Check Interval", "0"},
    };
    for (const auto& key : setup) {
        ProfileWriteString(ini, key[0], key[1], key[2]);
    }
    for (const auto& [key, value] : keys) {
        ProfileWriteString(ini, "Options", key, value);
    }
    ProfileWriteString(ini, "Setup", "Password", EncodePassword("bench"));
    CQuietUi ui;
    CMemberLists lists(ui);
    lists.OpenLists();
    for (int i = 0; i < members; ++i) {
        lists.list.members.push_back(
            CMember{"member" + std::to_string(i) + "@example.org", "", kStatusActive, ""});
    }
    lists.SaveLists();
    // As the intake files a plain post: the banner, the author block, two
    // empty lines, the body.
    std::string body = std::string(kTempPostBanner) +
                       "Date:  Thu, 31 Dec 2026 09:00:00 +0000\r\nTo: " + kBenchListAddress +
                       "\r\nFrom:  Author <author@example.org>\r\nSubject:  Benchmark post\r\n\r\n\r\n";
    while (body.size() + 80 <= kPostBytes) {
        body += std::string(78, 'x') + "\r\n";
    }
    body += std::string(kPostBytes - body.size(), 'y');
    for (int n = 1; n <= posts; ++n) {
        std::ofstream(PostFile(n), std::ios::binary) << body;
    }
    // Waiting posts were committed by an earlier check: on disk already, so
    // the program's first sync does not write out what this set-up wrote.
    ::sync();
}

// StartProgram - starts LORROW_PROGRAM (WrappedCommand) in `folder`, offscreen, in a process
// group of its own (so that StopProgram stops a profiler and the program it
// runs alike); its process id.
inline pid_t StartProgram(const std::filesystem::path& folder) {
    std::vector<std::string> command = WrappedCommand(LORROW_PROGRAM);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(127);
        }
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The offscreen platform's notes about window sizes are noise here.
        if (::freopen("/dev/null", "w", stderr) == nullptr) {
            ::_exit(127);
        }
        std::vector<char*> argv;
        for (const std::string& a : command) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// StopProgram - stops the program StartProgram started; false when it had
// ended already (it failed: it runs until told to stop).
inline bool StopProgram(pid_t pid) {
    int status = 0;
    bool running = ::waitpid(pid, &status, WNOHANG) == 0;
    if (running) {
        ::kill(-pid, SIGTERM);
        ::waitpid(pid, &status, 0);
    }
    return running;
}

// RunProgram - the seconds from starting the program in `folder` until
// post `lastPost` is gone; failed when that took over five minutes or the
// program ended by itself.
inline CMeasured RunProgram(const std::filesystem::path& folder, int lastPost) {
    namespace fs = std::filesystem;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = StartProgram(folder);
    CMeasured measured;
    const fs::path last = folder / PostFile(lastPost);
    while (std::chrono::steady_clock::now() - start < std::chrono::minutes(5)) {
        if (!fs::exists(last)) {
            measured =
                Measured(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    measured.ok = StopProgram(pid) && measured.ok;
    return measured;
}

// BestProgramRun - the best of `runs` fresh runs, each judged by `received`
// (what the server took) after it; good only when every run was.
template <typename F>
CMeasured BestProgramRun(const std::filesystem::path& folder, const char* host, int members, int posts,
                         int runs, const std::vector<std::pair<std::string, std::string>>& keys,
                         F&& received) {
    return BestRun(runs, [&] {
        PrepareFolder(folder, host, members, posts, keys);
        CMeasured one = RunProgram(folder, posts);
        one.ok = received() && one.ok;
        return one;
    });
}

}  // namespace lorrow::bench
