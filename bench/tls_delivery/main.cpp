// bench_tls_delivery - a post delivered to 10,000 members in transactions of
// 100 recipients through the private Postfix's submission port (STARTTLS and
// a login), against the same delivery in plain SMTP on port 25.
//
// The members' domain sink.test is accepted and discarded by the stack's
// Postfix, so only the conversations are timed, not deliveries into
// mailboxes. Figure: wall time (best of three) of the secured delivery
// against the plain one.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchReport.h"
#include "core/EngineContext.h"
#include "mail/ServerConnection.h"
#include "mail/SmtpTransaction.h"
#include "tests/support/FakeOperatorUi.h"
#include "tests/support/MailStack.h"

using namespace lorrow;

namespace {

constexpr int kMembers = 10000;
constexpr int kBatch = 100;
constexpr long kBodySize = 8192;

// Deliver - one conversation: a transaction per batch of members.
bool Deliver(CEngineContext& context) {
    CServerConnection connection(context);
    CSmtpTransaction smtp(context, connection);
    if (!smtp.Open()) {
        return false;
    }
    SmtpHeaders headers{"Thu, 31 Dec 2026 05:00:00 +0000", smtp.SenderAddress(), "Lorrow", "bench"};
    for (int first = 0; first < kMembers; first += kBatch) {
        if (!smtp.MailFrom()) {
            return false;
        }
        for (int i = first; i < first + kBatch; ++i) {
            if (smtp.RcptTo("member" + std::to_string(i) + "@sink.test", "", "Sending: ") !=
                RecipientResult::Accepted) {
                return false;
            }
        }
        if (!smtp.SendData(headers, "", "body.txt")) {
            return false;
        }
    }
    smtp.Quit();
    return true;
}

}  // namespace

int main() {
    test::CMailStack stack;
    std::string why = stack.Start();
    if (!why.empty()) {
        std::printf("tls_delivery: skipped: %s\n", why.substr(0, why.find('\n')).c_str());
        return 0;
    }
    const std::string list = test::CMailStack::Address("secure-bench");
    stack.SetPassword(list, "bench pass");

    std::string folder = "/tmp/lorrow-bench-tls-work";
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
    context.settings.smtpServer = test::CMailStack::Host();
    context.settings.emailAddress = list;
    context.settings.userId = list;
    context.settings.password = "bench pass";
    context.settings.timeOut = 30;
    context.settings.logging = 0;

    bool ok = true;
    auto plain = [&] {
        context.settings.smtpSecurity = 0;
        context.settings.smtpLogin = 0;
        ok = Deliver(context) && ok;
    };
    auto secured = [&] {
        context.settings.smtpSecurity = 1;
        context.settings.smtpLogin = 1;
        ok = Deliver(context) && ok;
    };
    plain();  // Postfix starts its smtpd processes once
    secured();
    double reference = bench::BestOf(3, plain);
    double ours = bench::BestOf(3, secured);

    std::filesystem::current_path("/tmp");
    std::filesystem::remove_all(folder);
    if (!ok) {
        std::printf("tls_delivery: a delivery failed: %s\n",
                    ui.TimedTexts().empty() ? "" : ui.TimedTexts().front().c_str());
        return 1;
    }
    bench::Report("tls_delivery_time", ours, reference, 1.2, "s");
    return bench::BenchExitCode();
}
