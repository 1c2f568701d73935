// bench_pop3_read - a 50 MB message retrieved from the private Dovecot,
// against curl retrieving the same message over POP3.
// bench_pop3s_read - the same program built with LORROW_BENCH_POP3S: over
// POP3S (TLS from the first byte, port 995), against curl over pop3s, both
// verifying the server's certificate.
//
// Figures: wall time (best of three) against curl's; for plain POP3 also the
// peak resident memory of this process against the message size.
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

#ifdef LORROW_BENCH_POP3S
constexpr const char* kName = "pop3s_read";
constexpr int kSecurity = 2;  // TLS from the first byte
std::string CurlCommand() {
    return "curl -s -o /dev/null --cacert " + lorrow::test::CMailStack::TrustingBundle() + " pop3s://" +
           lorrow::test::CMailStack::Host() + "/1 -u bench:x";
}
#else
constexpr const char* kName = "pop3_read";
constexpr int kSecurity = 0;
std::string CurlCommand() {
    return "curl -s -o /dev/null pop3://" + lorrow::test::CMailStack::Host() + "/1 -u bench:x";
}
#endif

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
        std::printf("%s: skipped: %s\n", kName, why.substr(0, why.find('\n')).c_str());
        return 0;
    }
    std::string box = test::CMailStack::Address("bench");
    std::string file = WriteMessage(std::string("/tmp/lorrow-bench-") + kName + ".txt");
    if (!stack.PlaceMessageFile(box, file)) {
        std::printf("%s: cannot place the message\n", kName);
        return 1;
    }
    long long size = 0;
    for (const auto& entry : std::filesystem::directory_iterator(stack.MailboxPath(box) + "/new")) {
        size = static_cast<long long>(entry.file_size());
    }

    std::string curl = CurlCommand();
    // The first retrieval also lets Dovecot index the new message.
    if (std::system(curl.c_str()) != 0) {
        std::printf("%s: curl cannot retrieve the message\n", kName);
        return 1;
    }
    double reference = bench::BestOf(3, [&] { std::system(curl.c_str()); });

    // Ours: the working folder holds the activity log, logging on.
    std::string folder = std::string("/tmp/lorrow-bench-") + kName + "-work";
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    test::CFakeOperatorUi ui;
    CEngineContext context(folder + "/Lorrow.ini", ui);
    context.log.PrepareLogFile();
    context.settings.popServer = test::CMailStack::Host();
    context.settings.userId = "bench";
    context.settings.password = "x";
    context.settings.timeOut = 30;
    context.settings.popSecurity = kSecurity;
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
        std::printf("%s: the retrieval failed (%zu of %lld bytes)\n", kName, got, size);
        return 1;
    }
    std::printf("%s: message %lld bytes, baseline %ld KiB\n", kName, size, baseline);
    bench::Report(std::string(kName) + "_time", ours, reference, 1.5, "s");
    if (kSecurity == 0) {
        bench::Report("pop3_read_peak_memory", static_cast<double>(peak) * 1024, static_cast<double>(size),
                      3.0, "B");
    }
    return bench::BenchExitCode();
}
