// bench_pipelining - delivery over a slow network: the Lorrow program
// (offscreen, "Pipelining" on) sends one 10 KB post to 1,000 members through
// a proxy that holds every byte 5 ms each way (a 10 ms round trip) to
// Postfix's smtp-sink. Its marginal time (1,000 members minus 100) must stay
// within 1.5x of a minimal pipelined client's (MinimalPipelinedClient.h) and
// far below smtp-source's, which does not pipeline, through the same proxy.
// The round trips per 100-recipient batch are counted by the proxy, for the
// program with and without pipelining against the two reference clients.
//
// The program checks an empty POP3 mailbox (a stand-in in this process) and
// reaches the proxy on port 25 of a loopback address of its own, which needs
// root. Skips with a message when not root or when postfix's tools are
// missing.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchProcess.h"
#include "bench/BenchReport.h"
#include "bench/DelayProxy.h"
#include "bench/EmptyMailbox.h"
#include "bench/LorrowProgram.h"
#include "bench/MinimalPipelinedClient.h"

namespace lorrow {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHost = "127.0.0.8";
constexpr const char* kSink = "/usr/sbin/smtp-sink";
constexpr const char* kSource = "/usr/sbin/smtp-source";
constexpr int kSinkPort = 2526;
constexpr int kDelayMilliseconds = 5;
constexpr int kMembers = 1000;
constexpr int kFewMembers = 100;
constexpr int kBatch = 100;

struct CFigure {
    double seconds = -1;
    double flightsPerBatch = 0;
};

// Ours: the best of three runs, and the flights per batch of the larger one.
CFigure Program(bench::CDelayProxy& proxy, const fs::path& folder, int members, bool pipelining, int runs) {
    std::vector<std::pair<std::string, std::string>> keys = {{"Pipelining", pipelining ? "1" : "0"}};
    CFigure figure;
    for (int i = 0; i < runs; ++i) {
        bench::PrepareFolder(folder, kHost, members, 1, keys);
        proxy.ResetFlights();
        double seconds = bench::RunProgram(folder, 1);
        if (seconds < 0) {
            return CFigure{};
        }
        figure.flightsPerBatch = static_cast<double>(proxy.Flights()) / ((members + kBatch - 1) / kBatch);
        figure.seconds = figure.seconds < 0 || seconds < figure.seconds ? seconds : figure.seconds;
    }
    return figure;
}

template <typename F>
CFigure Reference(bench::CDelayProxy& proxy, int members, F&& send) {
    CFigure figure;
    figure.seconds = bench::BestOf(3, [&] {
        proxy.ResetFlights();
        send(members);
    });
    figure.flightsPerBatch = static_cast<double>(proxy.Flights()) / ((members + kBatch - 1) / kBatch);
    return figure;
}

int Run() {
    if (::geteuid() != 0) {
        std::printf("pipelining: skipped, needs root for ports 25 and 110\n");
        return 0;
    }
    if (!fs::exists(kSink) || !fs::exists(kSource)) {
        std::printf("pipelining: skipped, %s or %s is missing (package postfix)\n", kSink, kSource);
        return 0;
    }
    bench::CEmptyMailbox mailbox(kHost, 110);
    bench::CDelayProxy proxy(kHost, 25, kHost, kSinkPort, kDelayMilliseconds);
    if (!mailbox.Listening() || !proxy.Listening()) {
        std::printf("pipelining: skipped, cannot listen on %s:110 and :25\n", kHost);
        return 0;
    }
    const std::string sinkAddress = std::string(kHost) + ":" + std::to_string(kSinkPort);
    pid_t sink = bench::Spawn({kSink, "-u", "nobody", sinkAddress, "256"});
    if (!bench::AwaitListener(kHost, kSinkPort)) {
        std::printf("pipelining: skipped, smtp-sink did not start on %s\n", sinkAddress.c_str());
        ::kill(sink, SIGTERM);
        bench::Wait(sink);
        return 0;
    }
    const fs::path folder = fs::temp_directory_path() / "lorrow-bench-pipelining";
    std::string body;
    while (body.size() + 80 <= bench::kPostBytes) {
        body += std::string(78, 'x') + "\r\n";
    }
    auto minimal = [&](int members) { bench::SendPipelined(kHost, 25, members, kBatch, body); };
    auto source = [&](int members) {
        std::vector<std::string> arguments = {kSource,
                                              "-d",
                                              "-s",
                                              "1",
                                              "-m",
                                              std::to_string(members / kBatch),
                                              "-r",
                                              std::to_string(kBatch),
                                              "-l",
                                              std::to_string(bench::kPostBytes),
                                              "-f",
                                              bench::kBenchListAddress,
                                              "-t",
                                              "member@example.org",
                                              std::string(kHost) + ":25"};
        bench::Wait(bench::Spawn(arguments));
    };

    int status = 0;
    CFigure ours = Program(proxy, folder, kMembers, true, 3);
    CFigure oursFew = Program(proxy, folder, kFewMembers, true, 3);
    CFigure client = Reference(proxy, kMembers, minimal);
    CFigure clientFew = Reference(proxy, kFewMembers, minimal);
    CFigure smtpSource = Reference(proxy, kMembers, source);
    CFigure smtpSourceFew = Reference(proxy, kFewMembers, source);
    CFigure oneByOne = Program(proxy, folder, kMembers, false, 1);
    if (ours.seconds < 0 || oursFew.seconds < 0 || oneByOne.seconds < 0) {
        std::printf("pipelining: a delivery of the program did not finish\n");
        status = 1;
    } else {
        double marginal = ours.seconds - oursFew.seconds;
        bench::Report("pipelined_1000_members_marginal_seconds", marginal, client.seconds - clientFew.seconds,
                      1.5, "s");
        // Without pipelining smtp-source needs about 30 times as long.
        bench::Report("pipelined_vs_smtp_source_marginal_seconds", marginal,
                      smtpSource.seconds - smtpSourceFew.seconds, 0.1, "s");
        bench::Report("round_trips_per_100_recipient_batch_pipelined", ours.flightsPerBatch,
                      client.flightsPerBatch, 1.5);
        bench::Report("round_trips_per_100_recipient_batch_one_at_a_time", oneByOne.flightsPerBatch,
                      smtpSource.flightsPerBatch, 1.1);
    }

    ::kill(sink, SIGTERM);
    bench::Wait(sink);
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(folder);
    return status != 0 ? 1 : bench::BenchExitCode();
}

}  // namespace
}  // namespace lorrow

int main() {
    return lorrow::Run();
}
