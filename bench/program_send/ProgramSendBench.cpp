// bench_program_send - the Lorrow program itself, offscreen, delivering what
// waits in its folder at a check at start-up, against Postfix's smtp-source
// sending the same mail to the same smtp-sink, and against itself with
// Logging off:
//
//  * one 10 KB post to 10,000 members: the program's marginal time (10,000
//    members minus 100, so start-up and the empty mailbox cancel out) within
//    1.3x of smtp-source's 100 messages of 100 recipients on one connection,
//    also marginal (minus one message);
//  * the same delivery with Logging on (every command and reply in the
//    activity log) within 1.1x of it with Logging off, both marginal;
//  * the intake's send phase: 1,000 waiting posts to 5 members, the
//    marginal time per post (1,000 posts minus 1) within 1.5x of smtp-source
//    sending 1,000 messages of 5 recipients, one connection each (minus one).
//
// Every run on either side counts: smtp-source must exit 0 and the sink must
// have taken exactly the recipients the run sent. The program checks an
// empty POP3 mailbox (a stand-in in this process) and sends to smtp-sink;
// both listen on a loopback address of their own on the ports the program
// uses, which needs root. Without root or postfix's tools the figures are
// skipped.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchProcess.h"
#include "bench/BenchReport.h"
#include "bench/EmptyMailbox.h"
#include "bench/LorrowProgram.h"
#include "bench/SmtpSink.h"

namespace lorrow {
namespace {

namespace fs = std::filesystem;
using bench::CMeasured;

constexpr const char* kHost = "127.0.0.7";
constexpr const char* kLargeFigure = "program_10000_members_marginal_seconds";
constexpr const char* kLoggingFigure = "program_10000_members_logging_on_vs_off_marginal_seconds";
constexpr const char* kSendPhaseFigure = "program_send_phase_seconds_per_post";

struct CBench {
    bench::CSmtpSink& sink;
    fs::path folder = fs::temp_directory_path() / "lorrow-bench-program";

    // Program - the program's best of `runs` with `members` and `posts`.
    CMeasured Program(int members, int posts, int runs, bool logging = false) {
        return bench::BestProgramRun(folder, kHost, members, posts, runs, {{"Logging", logging ? "1" : "0"}},
                                     [&] { return sink.Took(static_cast<long>(members) * posts); });
    }
    // Source - smtp-source's best of three: `messages` messages of
    // `recipients` recipients, on one connection when `oneSession`.
    CMeasured Source(int messages, int recipients, bool oneSession) {
        std::vector<std::string> arguments = {bench::kSmtpSource};
        if (oneSession) {
            arguments.push_back("-d");
        }
        arguments.insert(arguments.end(),
                         {"-s", "1", "-m", std::to_string(messages), "-r", std::to_string(recipients), "-l",
                          std::to_string(bench::kPostBytes), "-f", bench::kBenchListAddress, "-t",
                          "member@example.org", sink.Address()});
        sink.Clear();
        return bench::BestOf(
            3, [&] { return bench::Wait(bench::Spawn(arguments)) == 0; },
            [&] { return sink.Took(static_cast<long>(messages) * recipients, messages); });
    }
};

// Run - every figure; with `sendPhaseOnce` or `largeListOnce`, only one run
// of that part, for profiling (LORROW_BENCH_WRAP).
int Run(bool sendPhaseOnce, bool largeListOnce, bool logging) {
    bench::Begin(
        "program_send",
        "times the real Lorrow program (offscreen, started for one check) delivering waiting posts to "
        "smtp-sink, against Postfix's smtp-source sending the same mail, and with Logging on against "
        "itself with Logging off",
        {kLargeFigure, kLoggingFigure, kSendPhaseFigure});
    if (::geteuid() != 0) {
        return bench::Finish("needs root for ports 25 and 110");
    }
    if (std::string missing = bench::PostfixToolsMissing(); !missing.empty()) {
        return bench::Finish(missing);
    }
    bench::CEmptyMailbox mailbox(kHost, 110);
    if (!mailbox.Listening()) {
        return bench::Finish(std::string("cannot listen on ") + kHost + ":110");
    }
    bench::CSmtpSink sink(kHost, 25);
    if (!sink.Started()) {
        return bench::Finish("smtp-sink did not start on " + sink.Address());
    }
    CBench b{sink};
    if (largeListOnce || sendPhaseOnce) {
        CMeasured once = largeListOnce ? b.Program(10000, 1, 1, logging) : b.Program(5, 1000, 1, logging);
        std::printf("%s: %.3f s%s\n", largeListOnce ? "10,000 members" : "send phase", once.value,
                    once.ok ? "" : " (failed)");
        return once.ok ? bench::kPassed : bench::kFailed;
    }

    // Marginal on both sides: 100 messages of 100 recipients minus one, as
    // the program's 10,000 members minus 100.
    // Best of five: the logging figure's margin is small against the noise.
    CMeasured large = bench::Marginal(b.Program(10000, 1, 5), b.Program(100, 1, 5));
    CMeasured source = bench::Marginal(b.Source(100, 100, true), b.Source(1, 100, true));
    bench::Report(kLargeFigure, large, source, 1.3, "s");
    CMeasured logged = bench::Marginal(b.Program(10000, 1, 5, true), b.Program(100, 1, 5, true));
    bench::Report(kLoggingFigure, logged, large, 1.1, "s");

    // Marginal on both sides: 1,000 messages minus one.
    CMeasured perPost = bench::Marginal(b.Program(5, 1000, 3), b.Program(5, 1, 3), 999);
    CMeasured sourcePerPost = bench::Marginal(b.Source(1000, 5, false), b.Source(1, 5, false), 999);
    bench::Report(kSendPhaseFigure, perPost, sourcePerPost, 1.5, "s");

    fs::current_path(fs::temp_directory_path());
    fs::remove_all(b.folder);
    return bench::Finish();
}

}  // namespace
}  // namespace lorrow

// With the argument "send-phase" or "large-list": one run of that part only,
// with Logging on when "logging" follows.
int main(int argc, char** argv) {
    std::string part = argc > 1 ? argv[1] : "";
    bool logging = argc > 2 && std::string(argv[2]) == "logging";
    return lorrow::Run(part == "send-phase", part == "large-list", logging);
}
