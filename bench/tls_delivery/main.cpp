// bench_tls_delivery - a post delivered to 10,000 members in transactions of
// 100 recipients through the private Postfix's submission port (STARTTLS and
// a login), against the same delivery in plain SMTP on port 25.
//
// The members' domain sink.test is accepted and discarded by the stack's
// Postfix, so only the conversations are timed, not deliveries into
// mailboxes. Figure: wall time (best of three) of the secured delivery
// against the plain one; every run counts, and the server must have accepted
// every recipient and every message in it.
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
    constexpr const char* kFigure = "tls_delivery_time";
    bench::Begin(
        "tls_delivery",
        "times the engine's delivery (in this process) of a post to 10,000 members through the private "
        "Postfix's submission port with STARTTLS and a login, against the same delivery in plain SMTP",
        {kFigure});
    test::CMailStack stack;
    std::string why = stack.Start();
    if (!why.empty()) {
        return bench::Finish(why.substr(0, why.find('\n')));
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

    auto plain = [&] {
        context.settings.smtpSecurity = 0;
        context.settings.smtpLogin = 0;
        return Deliver(context);
    };
    auto secured = [&] {
        context.settings.smtpSecurity = 1;
        context.settings.smtpLogin = 1;
        return Deliver(context);
    };
    // Postfix starts its smtpd processes once.
    bool warm = plain() && secured();
    bench::CMeasured reference = bench::BestOf(3, plain);
    bench::CMeasured ours = bench::BestOf(3, secured);

    std::filesystem::current_path("/tmp");
    std::filesystem::remove_all(folder);
    if (!warm || !ours.ok || !reference.ok) {
        std::printf("tls_delivery: a delivery failed: %s\n",
                    ui.TimedTexts().empty() ? "" : ui.TimedTexts().front().c_str());
    }
    bench::Report(kFigure, bench::Measured(ours.value, ours.ok && warm), reference, 1.2, "s");
    return bench::Finish();
}
