// bench_cycle - one check-mail cycle over a mailbox of 1,000 messages (half
// list posts, half HELP commands) for a list of 1,000 receiving members,
// against the same cycle over 100 messages: the wall time must grow no worse
// than linearly (1,000 messages cost at most 12 times 100), and the cycle's
// peak memory beyond what start-up left must not grow with the mailbox.
//
// The mailbox is the private Dovecot of the test stack, filled straight into
// its maildir. The mail the cycle sends (500 posts to 1,000 members, 500
// replies) goes to Postfix's smtp-sink through the socket layer's port
// redirection, so the stack's Postfix is not made to deliver half a million
// copies in the background while the cycle is timed; each cycle must have
// filed every post, removed every message and left no post unsent. Without
// root or a server the figures are skipped.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchProcess.h"
#include "bench/BenchReport.h"
#include "bench/QuietUi.h"
#include "core/Settings.h"
#include "engine/LorrowDlg.h"
#include "mail/ReplyJudge.h"
#include "platform/Profile.h"
#include "platform/Socket.h"
#include "store/MemberList.h"
#include "tests/support/MailStack.h"

namespace lorrow {
namespace {

namespace fs = std::filesystem;
using bench::CQuietUi;
using test::CMailStack;

constexpr int kMembers = 1000;
constexpr int kLargeMailbox = 1000;
constexpr int kSmallMailbox = 100;
constexpr size_t kPostBodyBytes = 16384;
constexpr const char* kSink = "/usr/sbin/smtp-sink";

std::string Post(int n) {
    std::string body;
    while (body.size() + 80 <= kPostBodyBytes) {
        body += std::string(78, static_cast<char>('a' + n % 26)) + "\n";
    }
    return "From: m" + std::to_string(n % kMembers) + "@sink.test\nTo: " + CMailStack::Address("list") +
           "\nSubject: Post " + std::to_string(n) + "\nDate: Thu, 31 Dec 2026 05:00:00 +0000\n\n" + body;
}

std::string Command(int n) {
    return "From: asker" + std::to_string(n) + "@sink.test\nTo: " + CMailStack::Address("list") +
           "\nSubject: help\nDate: Thu, 31 Dec 2026 05:00:00 +0000\n\nPlease.\n";
}

struct CRunResult {
    double seconds = -1;
    long growthKiB = -1;
};

// RunCycle - fills the list's mailbox with `messages` messages, then runs one
// cycle in a child process of its own (so that no earlier run hides its peak
// memory) in a fresh working folder.
CRunResult RunCycle(CMailStack& stack, int messages) {
    CRunResult result;
    std::string list = CMailStack::Address("list");
    stack.EmptyMailbox(list);
    for (int i = 0; i < messages; ++i) {
        if (!stack.PlaceMessage(list, i % 2 == 0 ? Post(i) : Command(i))) {
            return result;
        }
    }
    fs::path folder = fs::temp_directory_path() / "lorrow-bench-cycle";
    fs::remove_all(folder);
    fs::create_directories(folder);
    result = bench::InChild(
        [&] {
            fs::current_path(folder);
            CRunResult measured;
            std::string ini = (folder / "Lorrow.ini").string();
            ProfileWriteString(ini, kSetupSection, "POP Server", CMailStack::Host());
            ProfileWriteString(ini, kSetupSection, "SMTP Server", CMailStack::Host());
            ProfileWriteString(ini, kSetupSection, "User ID", list);
            ProfileWriteString(ini, kSetupSection, "Password", EncodePassword("any"));
            ProfileWriteString(ini, kSetupSection, "Email Address", list);
            ProfileWriteInt(ini, kSetupSection, "Time Out", 60);
            // The always-written lines (STAT, TOP, RETR, removals) stay.
            ProfileWriteInt(ini, kOptionsSection, "Logging", 0);
            std::ofstream("LRWHelp.txt", std::ios::binary) << "Send SUBSCRIBE to join.\r\n";
            CQuietUi ui(bench::kAcceptingOperator);
            CNoDialup dialup;
            CLorrowDlg dlg(ini, ui, dialup);
            dlg.StartUp();
            for (int i = 0; i < kMembers; ++i) {
                AddMember(dlg.Lists().list, "m" + std::to_string(i) + "@sink.test", kStatusActive);
            }
            dlg.Lists().SaveLists();
            long before = bench::CurrentRssKiB();
            measured.seconds = bench::Seconds([&] { dlg.CheckMail(); });
            measured.growthKiB = bench::PeakRssKiB() - before;
            // Every message filed and removed, every post sent.
            if (dlg.Context().settings.masterCount != (messages + 1) / 2 || fs::exists("LRWTemp1.txt")) {
                measured.seconds = -1;
            }
            return measured;
        },
        CRunResult{});
    if (!stack.Messages(list).empty()) {
        result.seconds = -1;
    }
    fs::remove_all(folder);
    return result;
}

constexpr const char* kTimeFigure = "cycle_1000_vs_100_messages_seconds";
constexpr const char* kGrowthFigure = "cycle_peak_growth_kib_1000_vs_100_messages";

int Run() {
    bench::Begin("cycle",
                 "times the engine's check-mail cycle (in this process, windows muted) over 1,000 messages "
                 "against the same cycle over 100, from the private Dovecot to smtp-sink",
                 {kTimeFigure, kGrowthFigure});
    if (::geteuid() != 0) {
        return bench::Finish("the private Dovecot and Postfix need root");
    }
    if (!fs::exists(kSink)) {
        return bench::Finish(std::string(kSink) + " is missing (package postfix)");
    }
    CMailStack stack;
    std::string why = stack.Start();
    if (!why.empty()) {
        return bench::Finish(why.substr(0, why.find('\n')));
    }
    std::string list = CMailStack::Address("list");
    stack.CreateMailbox(list);

    // The sink listens on the stack's address; the cycle's SMTP connection
    // to port 25 is sent to it.
    int port = bench::FreePort(CMailStack::kHost);
    std::string address = CMailStack::Host() + ":" + std::to_string(port);
    pid_t sinkPid = bench::Spawn({kSink, "-u", "nobody", address, "256"});
    if (!bench::AwaitListener(CMailStack::kHost, port)) {
        ::kill(sinkPid, SIGTERM);
        bench::Wait(sinkPid);
        return bench::Finish("smtp-sink did not start on " + address);
    }
    testing::RedirectPort(kSmtpPort, port);

    CRunResult small = RunCycle(stack, kSmallMailbox);
    CRunResult large = RunCycle(stack, kLargeMailbox);
    ::kill(sinkPid, SIGTERM);
    bench::Wait(sinkPid);
    bool ran = small.seconds >= 0 && large.seconds >= 0;
    if (!ran) {
        std::printf("cycle: a cycle did not file, remove and send every message\n");
    }
    bench::Report(kTimeFigure, bench::Measured(large.seconds, ran), bench::Measured(small.seconds, ran), 12,
                  "s");
    // A fixed working amount is fine; growth with the mailbox is not. One
    // page of slack keeps a zero-growth run meaningful. What does grow is the
    // outgoing queue, one small item per reply and per post (about 120 bytes
    // a message), which the cycle holds until it sends.
    bench::Report(kGrowthFigure, bench::Measured(static_cast<double>(large.growthKiB + 4), ran),
                  bench::Measured(static_cast<double>(small.growthKiB + 4), ran), 1.5, "KiB");
    return bench::Finish();
}

}  // namespace
}  // namespace lorrow

int main() {
    return lorrow::Run();
}
