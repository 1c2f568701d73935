// bench_pop3_read - a 50 MB message retrieved from the private Dovecot,
// against curl retrieving the same message over POP3.
// bench_pop3s_read - the same program built with LORROW_BENCH_POP3S: over
// POP3S (TLS from the first byte, port 995), against curl over pop3s, both
// verifying the server's certificate.
//
// Figures: wall time (best of three) against curl's; for plain POP3 also the
// peak resident memory of this process against the message size. Every run
// counts: curl must exit 0, and ours must retrieve the whole message.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
constexpr const char* kWhat =
    "times the engine's POP3 mailbox (in this process, Logging on) retrieving a 50 MB message over POP3S "
    "from the private Dovecot, against curl retrieving it over pop3s";
constexpr int kSecurity = 2;  // TLS from the first byte
std::string CurlCommand() {
    return "curl -s -o /dev/null --cacert " + lorrow::test::CMailStack::TrustingBundle() + " pop3s://" +
           lorrow::test::CMailStack::Host() + "/1 -u bench:x";
}
#else
constexpr const char* kName = "pop3_read";
constexpr const char* kWhat =
    "times the engine's POP3 mailbox (in this process, Logging on) retrieving a 50 MB message from the "
    "private Dovecot, against curl retrieving it over POP3; its peak memory against the message size";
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
    const std::string timeFigure = std::string(kName) + "_time";
    const std::string memoryFigure = "pop3_read_peak_memory";
    std::vector<std::string> figures = {timeFigure};
    if (kSecurity == 0) {
        figures.push_back(memoryFigure);
    }
    bench::Begin(kName, kWhat, figures);
    test::CMailStack stack;
    std::string why = stack.Start();
    if (!why.empty()) {
        return bench::Finish(why.substr(0, why.find('\n')));
    }
    std::string box = test::CMailStack::Address("bench");
    std::string file = WriteMessage(std::string("/tmp/lorrow-bench-") + kName + ".txt");
    if (!stack.PlaceMessageFile(box, file)) {
        return bench::Finish("cannot place the message");
    }
    long long size = 0;
    for (const auto& entry : std::filesystem::directory_iterator(stack.MailboxPath(box) + "/new")) {
        size = static_cast<long long>(entry.file_size());
    }

    std::string curl = CurlCommand();
    // The first retrieval also lets Dovecot index the new message.
    if (std::system(curl.c_str()) != 0) {
        return bench::Finish("curl cannot retrieve the message");
    }
    bench::CMeasured reference = bench::BestOf(3, [&] { return std::system(curl.c_str()) == 0; });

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
    long baseline = bench::PeakRssKiB();
    bench::CMeasured ours = bench::BestOf(3, [&] {
        CServerConnection connection(context);
        CPop3Mailbox mailbox(context, connection);
        std::string message;
        // The whole message: stored with LF line ends, it arrives with CR LF.
        bool ok =
            mailbox.Open() && mailbox.Retrieve("1", message) && message.size() >= static_cast<size_t>(size);
        mailbox.Quit();
        std::filesystem::remove("QKLog.txt");
        context.log.PrepareLogFile();
        return ok;
    });
    long peak = bench::PeakRssKiB();
    std::filesystem::current_path("/tmp");
    std::filesystem::remove_all(folder);
    std::printf("%s: message %lld bytes, baseline %ld KiB\n", kName, size, baseline);
    bench::Report(timeFigure, ours, reference, 1.5, "s");
    if (kSecurity == 0) {
        bench::Report(memoryFigure, bench::Measured(static_cast<double>(peak) * 1024, ours.ok),
                      bench::Measured(static_cast<double>(size), size > 0), 3.0, "B");
    }
    return bench::Finish();
}
