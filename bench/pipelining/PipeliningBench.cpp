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
// root. Every run on every side counts: the program must finish, the
// minimal client get every reply, smtp-source exit 0, and the sink must have
// taken exactly the recipients sent. Without root or postfix's tools the
// figures are skipped.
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
#include "bench/SmtpSink.h"

namespace lorrow {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHost = "127.0.0.8";
constexpr int kSinkPort = 2526;
constexpr int kDelayMilliseconds = 5;
constexpr int kMembers = 1000;
constexpr int kFewMembers = 100;
constexpr int kBatch = 100;

struct CFigure {
    bench::CMeasured seconds;
    double flightsPerBatch = 0;
};

double FlightsPerBatch(bench::CDelayProxy& proxy, int members) {
    return static_cast<double>(proxy.Flights()) / ((members + kBatch - 1) / kBatch);
}

// Ours: the best of `runs` runs, and the flights per batch of the last one.
CFigure Program(bench::CDelayProxy& proxy, bench::CSmtpSink& sink, const fs::path& folder, int members,
                bool pipelining, int runs) {
    std::vector<std::pair<std::string, std::string>> keys = {{"Pipelining", pipelining ? "1" : "0"}};
    CFigure figure;
    figure.seconds = bench::BestRun(runs, [&] {
        bench::PrepareFolder(folder, kHost, members, 1, keys);
        proxy.ResetFlights();
        bench::CMeasured one = bench::RunProgram(folder, 1);
        figure.flightsPerBatch = FlightsPerBatch(proxy, members);
        one.ok = sink.Took(members) && one.ok;
        return one;
    });
    return figure;
}

// A reference client's best of three; `send` says whether its run
// succeeded, and the sink must have taken its `members` recipients in one
// transaction per batch.
template <typename F>
CFigure Reference(bench::CDelayProxy& proxy, bench::CSmtpSink& sink, int members, F&& send) {
    CFigure figure;
    figure.seconds = bench::BestOf(
        3,
        [&] {
            proxy.ResetFlights();
            return send(members);
        },
        [&] { return sink.Took(members, (members + kBatch - 1) / kBatch); });
    figure.flightsPerBatch = FlightsPerBatch(proxy, members);
    return figure;
}

constexpr const char* kMarginalFigure = "pipelined_1000_members_marginal_seconds";
constexpr const char* kSourceFigure = "pipelined_vs_smtp_source_marginal_seconds";
constexpr const char* kPipelinedTrips = "round_trips_per_100_recipient_batch_pipelined";
constexpr const char* kOneByOneTrips = "round_trips_per_100_recipient_batch_one_at_a_time";

int Run() {
    bench::Begin(
        "pipelining",
        "times the real Lorrow program (offscreen, Pipelining on) delivering through a 10 ms round-trip "
        "proxy to smtp-sink, against a minimal pipelined client and Postfix's smtp-source; counts its "
        "round trips per batch against theirs",
        {kMarginalFigure, kSourceFigure, kPipelinedTrips, kOneByOneTrips});
    if (::geteuid() != 0) {
        return bench::Finish("needs root for ports 25 and 110");
    }
    if (std::string missing = bench::PostfixToolsMissing(); !missing.empty()) {
        return bench::Finish(missing);
    }
    bench::CEmptyMailbox mailbox(kHost, 110);
    bench::CDelayProxy proxy(kHost, 25, kHost, kSinkPort, kDelayMilliseconds);
    if (!mailbox.Listening() || !proxy.Listening()) {
        return bench::Finish(std::string("cannot listen on ") + kHost + ":110 and :25");
    }
    bench::CSmtpSink sink(kHost, kSinkPort);
    if (!sink.Started()) {
        return bench::Finish("smtp-sink did not start on " + sink.Address());
    }
    const fs::path folder = fs::temp_directory_path() / "lorrow-bench-pipelining";
    std::string body;
    while (body.size() + 80 <= bench::kPostBytes) {
        body += std::string(78, 'x') + "\r\n";
    }
    auto minimal = [&](int members) { return bench::SendPipelined(kHost, 25, members, kBatch, body); };
    auto source = [&](int members) {
        std::vector<std::string> arguments = {bench::kSmtpSource,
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
        return bench::Wait(bench::Spawn(arguments)) == 0;
    };

    CFigure ours = Program(proxy, sink, folder, kMembers, true, 3);
    CFigure oursFew = Program(proxy, sink, folder, kFewMembers, true, 3);
    CFigure client = Reference(proxy, sink, kMembers, minimal);
    CFigure clientFew = Reference(proxy, sink, kFewMembers, minimal);
    CFigure smtpSource = Reference(proxy, sink, kMembers, source);
    CFigure smtpSourceFew = Reference(proxy, sink, kFewMembers, source);
    CFigure oneByOne = Program(proxy, sink, folder, kMembers, false, 1);
    bench::CMeasured marginal = bench::Marginal(ours.seconds, oursFew.seconds);
    bench::Report(kMarginalFigure, marginal, bench::Marginal(client.seconds, clientFew.seconds), 1.5, "s");
    // Without pipelining smtp-source needs about 30 times as long.
    bench::Report(kSourceFigure, marginal, bench::Marginal(smtpSource.seconds, smtpSourceFew.seconds), 0.1,
                  "s");
    bench::Report(kPipelinedTrips, bench::Measured(ours.flightsPerBatch, ours.seconds.ok),
                  bench::Measured(client.flightsPerBatch, client.seconds.ok), 1.5);
    bench::Report(kOneByOneTrips, bench::Measured(oneByOne.flightsPerBatch, oneByOne.seconds.ok),
                  bench::Measured(smtpSource.flightsPerBatch, smtpSource.seconds.ok), 1.1);

    fs::current_path(fs::temp_directory_path());
    fs::remove_all(folder);
    return bench::Finish();
}

}  // namespace
}  // namespace lorrow

int main() {
    return lorrow::Run();
}
