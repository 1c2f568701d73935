// bench_program_send - the Lorrow program itself, offscreen, delivering what
// waits in its folder at a check at start-up, against Postfix's smtp-source
// sending the same mail to the same smtp-sink:
//
//  * one 10 KB post to 10,000 members: the program's marginal time (10,000
//    members minus 100, so start-up and the empty mailbox cancel out) within
//    1.3x of smtp-source's 100 messages of 100 recipients on one connection,
//    also marginal (minus one message);
//  * the intake's send phase: 1,000 waiting posts to 5 members, the
//    marginal time per post (1,000 posts minus 1) within 1.5x of smtp-source
//    sending 1,000 messages of 5 recipients, one connection each (minus one).
//
// The program checks an empty POP3 mailbox (a stand-in in this process) and
// sends to smtp-sink; both listen on a loopback address of their own on the
// ports the program uses, which needs root. A run ends when the program has
// removed the last waiting post file. Skips with a message when not root or
// when postfix's tools are missing.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchProcess.h"
#include "bench/BenchReport.h"
#include "bench/EmptyMailbox.h"
#include "bench/LorrowProgram.h"

namespace lorrow {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHost = "127.0.0.7";
constexpr const char* kSink = "/usr/sbin/smtp-sink";
constexpr const char* kSource = "/usr/sbin/smtp-source";
using bench::BestProgramRun;
using bench::kBenchListAddress;

constexpr size_t kBodyBytes = bench::kPostBytes;

double BestRun(const fs::path& folder, int members, int posts, int runs) {
    return BestProgramRun(folder, kHost, members, posts, runs);
}

// SourceSeconds - smtp-source's best of three; -1 when a run failed.
double SourceSeconds(const std::vector<std::string>& arguments) {
    bool failed = false;
    double best = bench::BestOf(3, [&] { failed = bench::Wait(bench::Spawn(arguments)) != 0 || failed; });
    return failed ? -1 : best;
}

// Run - every figure; with `sendPhaseOnce` or `largeListOnce`, only one run
// of that part, for profiling.
int Run(bool sendPhaseOnce, bool largeListOnce) {
    if (::geteuid() != 0) {
        std::printf("program_send: skipped, needs root for ports 25 and 110\n");
        return 0;
    }
    if (!fs::exists(kSink) || !fs::exists(kSource)) {
        std::printf("program_send: skipped, %s or %s is missing (package postfix)\n", kSink, kSource);
        return 0;
    }
    bench::CEmptyMailbox mailbox(kHost, 110);
    if (!mailbox.Listening()) {
        std::printf("program_send: skipped, cannot listen on %s:110\n", kHost);
        return 0;
    }
    const std::string sinkAddress = std::string(kHost) + ":25";
    pid_t sink = bench::Spawn({kSink, "-u", "nobody", sinkAddress, "256"});
    if (!bench::AwaitListener(kHost, 25)) {
        std::printf("program_send: skipped, smtp-sink did not start on %s\n", sinkAddress.c_str());
        ::kill(sink, SIGTERM);
        bench::Wait(sink);
        return 0;
    }
    const fs::path folder = fs::temp_directory_path() / "lorrow-bench-program";
    const std::string size = std::to_string(kBodyBytes);
    int status = 0;
    if (largeListOnce) {
        std::printf("10,000 members: %.3f s\n", BestRun(folder, 10000, 1, 1));
        ::kill(sink, SIGTERM);
        bench::Wait(sink);
        return 0;
    }
    if (sendPhaseOnce) {
        std::printf("send phase: %.3f s\n", BestRun(folder, 5, 1000, 1));
        ::kill(sink, SIGTERM);
        bench::Wait(sink);
        return 0;
    }

    double large = BestRun(folder, 10000, 1, 3);
    double small = BestRun(folder, 100, 1, 3);
    // Marginal on both sides: 100 messages of 100 recipients minus one, as
    // the program's 10,000 members minus 100.
    auto source = [&](const char* messages) {
        return SourceSeconds({kSource, "-d", "-s", "1", "-m", messages, "-r", "100", "-l", size, "-f",
                              kBenchListAddress, "-t", "member@example.org", sinkAddress});
    };
    double sourceMany = source("100");
    double sourceOne = source("1");
    double reference = sourceMany < 0 || sourceOne < 0 ? -1 : sourceMany - sourceOne;
    if (large < 0 || small < 0) {
        std::printf("program_send: a delivery did not finish\n");
        status = 1;
    } else {
        bench::Report("program_10000_members_marginal_seconds", large - small, reference, 1.3, "s");
    }

    // Best of three on both sides, as for the reference.
    double many = BestRun(folder, 5, 1000, 3);
    double one = BestRun(folder, 5, 1, 3);
    // Marginal on both sides: 1,000 messages minus one.
    auto sourcePosts = [&](const char* messages) {
        return SourceSeconds({kSource, "-s", "1", "-m", messages, "-r", "5", "-l", size, "-f", kBenchListAddress,
                              "-t", "member@example.org", sinkAddress});
    };
    double sourcePostsMany = sourcePosts("1000");
    double sourcePostsOne = sourcePosts("1");
    double perPost =
        sourcePostsMany < 0 || sourcePostsOne < 0 ? -1 : (sourcePostsMany - sourcePostsOne) / 999;
    if (many < 0 || one < 0) {
        std::printf("program_send: the send phase did not finish\n");
        status = 1;
    } else {
        bench::Report("program_send_phase_seconds_per_post", (many - one) / 999, perPost, 1.5, "s");
    }

    ::kill(sink, SIGTERM);
    bench::Wait(sink);
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(folder);
    return status != 0 ? 1 : bench::BenchExitCode();
}

}  // namespace
}  // namespace lorrow

// With the argument "send-phase" or "large-list": one run of that part only.
int main(int argc, char** argv) {
    std::string part = argc > 1 ? argv[1] : "";
    return lorrow::Run(part == "send-phase", part == "large-list");
}
