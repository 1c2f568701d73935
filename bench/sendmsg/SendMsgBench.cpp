// bench_sendmsg - one 10 KB list post to 10,000 receiving members, against
// the reference client sending the same 100 transactions of 100 recipients
// with the same body size to the same sink; and the delivery's peak memory
// beyond the member list, for 10,000 members against 1,000.
//
// Both clients talk to one smtp-sink on a loopback port; ours reaches it
// through the socket layer's port redirection, so no privileged port is
// needed. Skips with a message when the sink or the reference client is
// missing.
#include <signal.h>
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
constexpr const char* kSink = "/usr/sbin/smtp-sink";
constexpr const char* kSource = "/usr/sbin/smtp-source";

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
    if (!std::filesystem::exists(kSink) || !std::filesystem::exists(kSource)) {
        std::printf("sendmsg: skipped, %s or %s is missing (package postfix)\n", kSink, kSource);
        return 0;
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
    std::string address = std::string(kLoopback) + ":" + std::to_string(port);
    std::vector<std::string> sink = {kSink};
    if (::geteuid() == 0) {
        sink.insert(sink.end(), {"-u", "nobody"});
    }
    sink.insert(sink.end(), {address, "256"});
    pid_t sinkPid = bench::Spawn(sink);
    if (!bench::AwaitListener(kLoopback, port)) {
        std::printf("sendmsg: skipped, smtp-sink did not start on %s\n", address.c_str());
        ::kill(sinkPid, SIGTERM);
        bench::Wait(sinkPid);
        return 0;
    }
    testing::RedirectPort(kSmtpPort, port);

    int status = 0;
    // Memory first, while this process is still small: each run forks.
    long small = DeliveryGrowthKiB(kSmallList);
    long large = DeliveryGrowthKiB(kMembers);
    if (small < 0 || large < 0) {
        status = 1;
    }
    // The delivery itself may use a fixed amount; what it must not do is grow
    // with the list. One page of slack keeps a zero-growth run meaningful.
    bench::Report("sendmsg_peak_growth_kib_10000_vs_1000_members", static_cast<double>(large + 4),
                  static_cast<double>(small + 4), 1.5, "KiB");

    CDelivery delivery(kMembers);
    double ours = bench::BestOf(5, [&] {
        if (!delivery.Send()) {
            status = 1;
        }
    });
    // One session, 100 messages on it, 100 recipients each, the same body size.
    std::vector<std::string> source = {kSource, "-d", "-s", "1", "-m", "100", "-r", "100"};
    source.insert(source.end(), {"-l", std::to_string(kBodyBytes), "-f", "list@example.org"});
    source.insert(source.end(), {"-t", "member@example.org", address});
    double reference = bench::BestOf(5, [&] {
        if (bench::Wait(bench::Spawn(source)) != 0) {
            status = 1;
        }
    });
    bench::Report("sendmsg_10000_members_seconds", ours, reference, 1.3, "s");

    ::kill(sinkPid, SIGTERM);
    bench::Wait(sinkPid);
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(folder);
    if (status != 0) {
        std::printf("sendmsg: a delivery failed\n");
    }
    return status != 0 ? 1 : bench::BenchExitCode();
}

}  // namespace
}  // namespace lorrow

int main() {
    return lorrow::Run();
}
