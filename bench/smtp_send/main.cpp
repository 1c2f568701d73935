// bench_smtp_send - one SMTP transaction with 100 recipients and a 1 MB body
// to Postfix's smtp-sink, against smtp-source doing the same transaction.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchProcess.h"
#include "bench/BenchReport.h"
#include "core/EngineContext.h"
#include "mail/ServerConnection.h"
#include "mail/SmtpTransaction.h"
#include "platform/Socket.h"
#include "tests/support/FakeOperatorUi.h"

using namespace lorrow;

namespace {

constexpr const char* kHost = "127.0.0.3";
constexpr int kSinkPort = 2525;
constexpr int kRecipients = 100;
constexpr long kBodySize = 1 << 20;

}  // namespace

int main() {
    if (::geteuid() != 0) {
        std::printf("smtp_send: skipped: needs root like the other mail benchmarks\n");
        return 0;
    }
    if (std::system("command -v smtp-sink >/dev/null && command -v smtp-source >/dev/null") != 0) {
        std::printf("smtp_send: skipped: smtp-sink / smtp-source (postfix) not installed\n");
        return 0;
    }
    std::string where = std::string(kHost) + ":" + std::to_string(kSinkPort);
    pid_t sink = bench::Spawn({"smtp-sink", "-u", "nobody", where, "100"});
    bench::AwaitListener(kHost, kSinkPort);  // if it never listens, the transaction fails

    std::string folder = "/tmp/lorrow-bench-smtp-work";
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    {
        std::ofstream body("body.txt", std::ios::binary);
        for (long written = 0; written < kBodySize; written += 64) {
            body << std::string(62, 'b') << "\r\n";
        }
    }
    test::CFakeOperatorUi ui;
    CEngineContext context(folder + "/Lorrow.ini", ui);
    context.log.PrepareLogFile();
    context.settings.smtpServer = kHost;
    context.settings.emailAddress = "list@lorrow.test";
    context.settings.timeOut = 30;
    context.message.msgSubject = "bench";
    context.message.msgTo = "members@lorrow.test";
    lorrow::testing::RedirectPort(kSmtpPort, kSinkPort);

    bool ok = true;
    auto transaction = [&] {
        CServerConnection connection(context);
        CSmtpTransaction smtp(context, connection);
        ok = ok && smtp.Open() && smtp.MailFrom();
        for (int i = 0; ok && i < kRecipients; ++i) {
            ok = smtp.RcptTo("member" + std::to_string(i) + "@lorrow.test", "", "Sending: ") ==
                 RecipientResult::Accepted;
        }
        SmtpHeaders headers{"bench date", smtp.SenderAddress(), context.message.msgTo,
                            context.message.msgSubject};
        ok = ok && smtp.SendData(headers, "", "body.txt");
        smtp.Quit();
    };
    // The figure is the conversation itself, as smtp-source writes no log;
    // with "Logging" on, each of the 2048 body reads also writes its "Send
    // Loop for" entry, whose cost is the activity log's.
    context.settings.logging = 0;
    double ours = bench::BestOf(5, transaction);
    context.settings.logging = 1;
    double logged = bench::BestOf(5, transaction);
    std::string source = "smtp-source -s 1 -m 1 -r " + std::to_string(kRecipients) + " -l " +
                         std::to_string(kBodySize) + " -f list@lorrow.test -t member@lorrow.test " + kHost +
                         ":" + std::to_string(kSinkPort);
    double reference = bench::BestOf(5, [&] { std::system(source.c_str()); });

    ::kill(sink, SIGTERM);
    bench::Wait(sink);
    std::filesystem::current_path("/tmp");
    std::filesystem::remove_all(folder);
    if (!ok) {
        std::printf("smtp_send: the transaction failed\n");
        return 1;
    }
    std::printf("smtp_send: with Logging on: %.4gs (informational)\n", logged);
    bench::Report("smtp_send_time", ours, reference, 1.5, "s");
    return bench::BenchExitCode();
}
