// bench_smtp_send - one SMTP transaction with 100 recipients and a 1 MB body
// to Postfix's smtp-sink, against smtp-source doing the same transaction.
// Every run counts: ours must get every reply it expects and smtp-source
// exit 0, and the sink must have taken the 100 recipients in one message.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchReport.h"
#include "bench/SmtpSink.h"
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
    constexpr const char* kFigure = "smtp_send_time";
    bench::Begin("smtp_send",
                 "times the engine's SMTP transaction (in this process) of 100 recipients and a 1 MB body to "
                 "smtp-sink, against Postfix's smtp-source doing the same transaction",
                 {kFigure});
    if (std::string missing = bench::PostfixToolsMissing(); !missing.empty()) {
        return bench::Finish(missing);
    }
    bench::CSmtpSink sink(kHost, kSinkPort, 100);
    if (!sink.Started()) {
        return bench::Finish("smtp-sink did not start on " + sink.Address());
    }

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

    auto transaction = [&] {
        CServerConnection connection(context);
        CSmtpTransaction smtp(context, connection);
        bool ok = smtp.Open() && smtp.MailFrom();
        for (int i = 0; ok && i < kRecipients; ++i) {
            ok = smtp.RcptTo("member" + std::to_string(i) + "@lorrow.test", "", "Sending: ") ==
                 RecipientResult::Accepted;
        }
        SmtpHeaders headers{"bench date", smtp.SenderAddress(), context.message.msgTo,
                            context.message.msgSubject};
        ok = ok && smtp.SendData(headers, "", "body.txt");
        smtp.Quit();
        return ok;
    };
    auto taken = [&] { return sink.Took(kRecipients, 1); };
    // The figure is the conversation itself, as smtp-source writes no log;
    // with "Logging" on, each of the 2048 body reads also writes its "Send
    // Loop for" entry, whose cost is the activity log's.
    context.settings.logging = 0;
    bench::CMeasured ours = bench::BestOf(5, transaction, taken);
    context.settings.logging = 1;
    bench::CMeasured logged = bench::BestOf(5, transaction, taken);
    std::string source = std::string(bench::kSmtpSource) + " -s 1 -m 1 -r " + std::to_string(kRecipients) +
                         " -l " + std::to_string(kBodySize) + " -f list@lorrow.test -t member@lorrow.test " +
                         sink.Address();
    bench::CMeasured reference = bench::BestOf(
        5, [&] { return std::system(source.c_str()) == 0; }, taken);

    std::filesystem::current_path("/tmp");
    std::filesystem::remove_all(folder);
    std::printf("smtp_send: with Logging on: %.4gs%s (informational)\n", logged.value,
                logged.ok ? "" : ", failed");
    bench::Report(kFigure, ours, reference, 1.5, "s");
    return bench::Finish();
}
