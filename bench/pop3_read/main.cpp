// bench_pop3_read - ReadMessage of a 50 MB message from the private Dovecot,
// against curl retrieving the same message over POP3.
//
// Figures: wall time (best of three) against curl's; peak resident memory of
// this process against the message size.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchReport.h"
#include "core/EngineContext.h"
#include "mail/Pop3Mailbox.h"
#include "mail/ServerConnection.h"
#include "tests/support/FakeOperatorUi.h"
#include "tests/support/MailStack.h"

using namespace lorrow;

namespace {

constexpr size_t kMessageSize = 50u << 20;

// The message as stored in the maildir (LF line ends), written in pieces so
// the benchmark itself never holds it.
std::string WriteMessage(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "From: sender@x.test\nSubject: big\n\n";
    std::string line;
    size_t written = 0;
    for (int i = 0; written < kMessageSize; ++i) {
        line = "line " + std::to_string(i) + " " + std::string(60, 'a' + i % 26) + "\n";
        if (i % 1000 == 0) {
            line = ".dot line " + std::to_string(i) + "\n";
        }
        out << line;
        written += line.size();
    }
    return path;
}

}  // namespace

int main() {
    test::CMailStack stack;
    std::string why = stack.Start();
    if (!why.empty()) {
        std::printf("pop3_read: skipped: %s\n", why.substr(0, why.find('\n')).c_str());
        return 0;
    }
    std::string box = test::CMailStack::Address("bench");
    std::string file = WriteMessage("/tmp/lorrow-bench-pop3.txt");
    if (!stack.PlaceMessageFile(box, file)) {
        std::printf("pop3_read: cannot place the message\n");
        return 1;
    }
    long long size = 0;
    for (const auto& entry : std::filesystem::directory_iterator(stack.MailboxPath(box) + "/new")) {
        size = static_cast<long long>(entry.file_size());
    }

    std::string curl = "curl -s -o /dev/null pop3://" + test::CMailStack::Host() + "/1 -u bench:x";
    std::system(curl.c_str());  // Dovecot indexes the new message once
    double reference = bench::BestOf(3, [&] { std::system(curl.c_str()); });

    // Ours: the working folder holds the activity log, logging on.
    std::string folder = "/tmp/lorrow-bench-pop3-work";
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    test::CFakeOperatorUi ui;
    CEngineContext context(folder + "/Lorrow.ini", ui);
    context.log.PrepareLogFile();
    context.settings.popServer = test::CMailStack::Host();
    context.settings.userId = "bench";
    context.settings.password = "x";
    context.settings.timeOut = 30;
    size_t got = 0;
    long baseline = bench::PeakRssKiB();
    double ours = bench::BestOf(3, [&] {
        CServerConnection connection(context);
        CPop3Mailbox mailbox(context, connection);
        std::string message;
        bool ok = mailbox.Open() && mailbox.Retrieve("1", message);
        got = ok ? message.size() : 0;
        mailbox.Quit();
        std::filesystem::remove("QKLog.txt");
        context.log.PrepareLogFile();
    });
    long peak = bench::PeakRssKiB();
    std::filesystem::current_path("/tmp");
    std::filesystem::remove_all(folder);
    if (got < static_cast<size_t>(size)) {
        std::printf("pop3_read: ReadMessage failed (%zu of %lld bytes)\n", got, size);
        return 1;
    }
    std::printf("pop3_read: message %lld bytes, baseline %ld KiB\n", size, baseline);
    bench::Report("pop3_read_time", ours, reference, 1.5, "s");
    bench::Report("pop3_read_peak_memory", static_cast<double>(peak) * 1024, static_cast<double>(size), 3.0,
                  "B");
    return bench::BenchExitCode();
}
