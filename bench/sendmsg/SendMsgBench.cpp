// bench_sendmsg - one 10 KB list post to 10,000 receiving members, against
// the reference client sending the same 100 transactions of 100 recipients
// with the same body size to the same sink; and the delivery's peak memory
// beyond the member list, for 10,000 members against 1,000.
//
// Both clients talk to one smtp-sink on a loopback port; ours reaches it
// through the socket layer's port redirection, so no privileged port is
// needed. Every run counts: ours must report success and smtp-source exit 0,
// and the sink must have taken exactly the 10,000 recipients. Without the
// sink or the reference client the figures are skipped.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchProcess.h"
#include "bench/BenchReport.h"
#include "bench/QuietUi.h"
#include "bench/SmtpSink.h"
#include "core/EngineContext.h"
#include "mail/ServerConnection.h"
#include "mail/SmtpTransaction.h"
#include "platform/Socket.h"
#include "processing/ListDistributor.h"
#include "processing/OutgoingQueue.h"
#include "store/MemberLists.h"

namespace lorrow {
namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr int kMembers = 10000;
constexpr int kSmallList = 1000;
constexpr size_t kBodyBytes = 10240;
constexpr const char* kGrowthFigure = "sendmsg_peak_growth_kib_10000_vs_1000_members";
constexpr const char* kTimeFigure = "sendmsg_10000_members_seconds";

struct CDelivery {
    bench::CQuietUi ui{bench::kAcceptingOperator};
    CEngineContext context{"Lorrow.ini", ui};
    CMemberLists lists{ui};
    CServerConnection connection{context};
    CSmtpTransaction smtp{context, connection};
    CListDistributor distributor{context, lists, smtp};

    explicit CDelivery(int members) {
        context.settings.smtpServer = kLoopback;
        context.settings.emailAddress = "list@example.org";
        context.settings.logging = 0;
        context.settings.timeOut = 30;
        lists.list.members.reserve(members);
        for (int i = 0; i < members; ++i) {
            lists.list.members.push_back(
                CMember{"member" + std::to_string(i) + "@example.org", "", kStatusActive, ""});
        }
    }
    bool Send() { return distributor.SendMsg(kListPost, "", "LRWTemp1.txt", " Benchmark post", ""); }
};

// The peak resident growth of one delivery beyond the loaded list, measured
// in a child process of its own so that earlier runs do not hide it.
long DeliveryGrowthKiB(int members) {
    return bench::InChild(
        [&] {
            long growth = -1;
            CDelivery delivery(members);
            long before = bench::CurrentRssKiB();
            if (delivery.Send()) {
                growth = bench::PeakRssKiB() - before;
            }
            return growth;
        },
        -1L);
}

int Run() {
    bench::Begin(
        "sendmsg",
        "times the engine's list delivery (in this process, windows muted) of one post to 10,000 "
        "members to smtp-sink, against Postfix's smtp-source sending the same transactions; its peak "
        "memory at 10,000 members against 1,000",
        {kGrowthFigure, kTimeFigure});
    if (std::string missing = bench::PostfixToolsMissing(); !missing.empty()) {
        return bench::Finish(missing);
    }
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "lorrow-bench-sendmsg";
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    {
        // A 10 KB post body in the stored form: CR LF lines.
        std::ofstream body("LRWTemp1.txt", std::ios::binary | std::ios::trunc);
        std::string line(78, 'x');
        size_t written = 0;
        while (written + 80 <= kBodyBytes) {
            body << line << "\r\n";
            written += 80;
        }
        body << std::string(kBodyBytes - written, 'y');
    }

    int port = bench::FreePort(kLoopback);
    bench::CSmtpSink sink(kLoopback, port);
    if (!sink.Started()) {
        return bench::Finish("smtp-sink did not start on " + sink.Address());
    }
    testing::RedirectPort(kSmtpPort, port);

    // Memory first, while this process is still small: each run forks.
    long small = DeliveryGrowthKiB(kSmallList);
    bool smallTaken = sink.Took(kSmallList);
    long large = DeliveryGrowthKiB(kMembers);
    bool largeTaken = sink.Took(kMembers);
    // The delivery itself may use a fixed amount; what it must not do is grow
    // with the list. One page of slack keeps a zero-growth run meaningful.
    bench::Report(kGrowthFigure, bench::Measured(static_cast<double>(large + 4), large >= 0 && largeTaken),
                  bench::Measured(static_cast<double>(small + 4), small >= 0 && smallTaken), 1.5, "KiB");

    CDelivery delivery(kMembers);
    bench::CMeasured ours = bench::BestOf(
        5, [&] { return delivery.Send(); }, [&] { return sink.Took(kMembers); });
    // One session, 100 messages on it, 100 recipients each, the same body size.
    std::vector<std::string> source = {bench::kSmtpSource, "-d", "-s", "1", "-m", "100", "-r", "100"};
    source.insert(source.end(), {"-l", std::to_string(kBodyBytes), "-f", "list@example.org"});
    source.insert(source.end(), {"-t", "member@example.org", sink.Address()});
    bench::CMeasured reference = bench::BestOf(
        5, [&] { return bench::Wait(bench::Spawn(source)) == 0; }, [&] { return sink.Took(kMembers, 100); });
    bench::Report(kTimeFigure, ours, reference, 1.3, "s");

    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(folder);
    return bench::Finish();
}

}  // namespace
}  // namespace lorrow

int main() {
    return lorrow::Run();
}
