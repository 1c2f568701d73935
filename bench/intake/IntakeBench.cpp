// bench_intake - the POP3 phase of one check-mail cycle (from the start of
// the cycle to its QUIT) over 1,000 and over 100 waiting posts in the
// private Dovecot, against a reference client that does TOP, RETR and DELE
// per message, appends each message to one file and syncs that file once
// before QUIT. Figures: time per message against the reference's (target
// 2x), per message at 1,000 against 100 (linear: 1.2x), and the syncs of the
// whole intake counted with strace (fewer than 10).
//
// The cycle runs in a child process of this program ("--child FOLDER") that
// ends as soon as QUIT is sent, so the delivery phase is no part of it; the
// list has no member, and no SMTP server is needed. Needs root and the mail
// stack; skips with a message otherwise.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/BenchProcess.h"
#include "bench/BenchReport.h"
#include "bench/QuietUi.h"
#include "core/Settings.h"
#include "engine/LorrowDlg.h"
#include "platform/FaultPoints.h"
#include "platform/Profile.h"
#include "store/ListFile.h"
#include "store/MemberLists.h"
#include "tests/support/MailStack.h"

namespace lorrow {
namespace {

namespace fs = std::filesystem;
using test::CMailStack;
using Clock = std::chrono::steady_clock;

constexpr int kLarge = 1000;
constexpr int kSmall = 100;
constexpr const char* kStrace = "/usr/bin/strace";

std::string Post(int n) {
    std::string body;
    while (body.size() < 4000) {
        body += std::string(78, static_cast<char>('a' + n % 26)) + "\n";
    }
    return "From: m" + std::to_string(n) + "@sink.test\nTo: " + CMailStack::Address("list") +
           "\nSubject: Post " + std::to_string(n) + "\nDate: Thu, 31 Dec 2026 05:00:00 +0000\n\n" + body;
}

bool Fill(CMailStack& stack, int messages) {
    std::string list = CMailStack::Address("list");
    stack.EmptyMailbox(list);
    for (int i = 0; i < messages; ++i) {
        if (!stack.PlaceMessage(list, Post(i))) {
            return false;
        }
    }
    return true;
}

// Child - one cycle in `folder`; prints the seconds from its start to QUIT
// and ends there.
int Child(const std::string& folder) {
    fs::current_path(folder);
    std::string ini = folder + "/Lorrow.ini";
    bench::CQuietUi ui(bench::kAcceptingOperator);
    CNoDialup dialup;
    CLorrowDlg dlg(ini, ui, dialup);
    dlg.StartUp();
    Clock::time_point start = Clock::now();
    // The send of QUIT ends the measure and the child: what follows is the
    // delivery phase.
    lorrow::testing::SetFaultHandler(
        [start](int, FaultOp op, bool after, std::string_view what) {
            if (op == FaultOp::Send && after && what.rfind("QUIT", 0) == 0) {
                std::printf("%.6f\n", std::chrono::duration<double>(Clock::now() - start).count());
                std::fflush(stdout);
                ::_exit(0);
            }
        },
        false);
    dlg.CheckMail();
    return 1;  // no QUIT: the cycle gave up
}

// Ours - the child's seconds to QUIT for `messages` posts (-1: failed); with
// `trace`, the child runs under strace writing the trace there.
double Ours(CMailStack& stack, int messages, const std::string& trace = {}) {
    if (!Fill(stack, messages)) {
        return -1;
    }
    fs::path folder = fs::temp_directory_path() / "lorrow-bench-intake";
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Everything start-up would write is there already: the trace holds
    // the cycle's syncs only.
    std::string ini = (folder / "Lorrow.ini").string();
    std::string list = CMailStack::Address("list");
    ProfileWriteString(ini, kSetupSection, "POP Server", CMailStack::Host());
    ProfileWriteString(ini, kSetupSection, "SMTP Server", CMailStack::Host());
    ProfileWriteString(ini, kSetupSection, "User ID", list);
    ProfileWriteString(ini, kSetupSection, "Password", EncodePassword("any"));
    ProfileWriteString(ini, kSetupSection, "Email Address", list);
    ProfileWriteInt(ini, kSetupSection, "Time Out", 60);
    ProfileWriteInt(ini, kOptionsSection, "Logging", 0);
    std::ofstream(folder / kListFileName, std::ios::binary) << EncodeListFile(CMemberList{});
    std::ofstream(folder / kDigestFileName, std::ios::binary) << EncodeListFile(CDigestList{});
    std::ofstream(folder / "Unsubscribe.txt", std::ios::binary) << "Unsubscribe successful!\r\n";
    std::ofstream(folder / "QKLog.txt", std::ios::binary) << "\r\n";
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string command = self + " --child " + folder.string();
    if (!trace.empty()) {
        // Only the sync calls (and the sends, to find QUIT) stop the child.
        command = std::string(kStrace) +
                  " --seccomp-bpf -f -qq -s 8 -e trace=fsync,fdatasync,syncfs,sync,"
                  "sync_file_range,msync,sendto -o " +
                  trace + " " + command;
    }
    FILE* child = ::popen(command.c_str(), "r");
    double seconds = -1;
    if (child != nullptr && std::fscanf(child, "%lf", &seconds) != 1) {
        seconds = -1;
    }
    if (child != nullptr) {
        ::pclose(child);
    }
    fs::remove_all(folder);
    return seconds;
}

// CReferenceClient - TOP, RETR, DELE per message over a plain socket.
class CReferenceClient {
public:
    bool Connect() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = bench::detail::Address(CMailStack::kHost, 110);
        return ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && Line() &&
               Command("USER " + CMailStack::Address("list")) && Command("PASS any");
    }
    bool Command(const std::string& text) {
        std::string line = text + "\r\n";
        return ::send(fd_, line.data(), line.size(), 0) == static_cast<ssize_t>(line.size()) && Line() &&
               last_.rfind("+OK", 0) == 0;
    }
    // Multiline - a command whose answer ends with ".\r\n" on a line of its own.
    bool Multiline(const std::string& text, std::string& body) {
        if (!Command(text)) {
            return false;
        }
        body.swap(buffer_);
        buffer_.clear();
        while (body.size() < 5 || body.compare(body.size() - 5, 5, "\r\n.\r\n") != 0) {
            if (!More()) {
                return false;
            }
            body += buffer_;
            buffer_.clear();
        }
        return true;
    }
    void Close() { ::close(fd_); }

private:
    bool More() {
        char chunk[65536];
        ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
        if (got <= 0) {
            return false;
        }
        buffer_.append(chunk, static_cast<size_t>(got));
        return true;
    }
    bool Line() {
        size_t end;
        while ((end = buffer_.find("\r\n")) == std::string::npos) {
            if (!More()) {
                return false;
            }
        }
        last_ = buffer_.substr(0, end + 2);
        buffer_.erase(0, end + 2);
        return true;
    }

    int fd_ = -1;
    std::string buffer_;
    std::string last_;
};

double Reference(CMailStack& stack, int messages) {
    if (!Fill(stack, messages)) {
        return -1;
    }
    std::string file = (fs::temp_directory_path() / "lorrow-bench-intake-reference").string();
    fs::remove(file);
    Clock::time_point start = Clock::now();
    CReferenceClient client;
    int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    bool ok = client.Connect() && client.Command("STAT");
    std::string text;
    for (int i = 1; ok && i <= messages; ++i) {
        std::string number = std::to_string(i);
        ok = client.Multiline("TOP " + number + " 50", text) && client.Multiline("RETR " + number, text) &&
             ::write(out, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
             client.Command("DELE " + number);
    }
    ok = ok && ::fsync(out) == 0;
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ok = ok && client.Command("QUIT");
    client.Close();
    ::close(out);
    fs::remove(file);
    return ok ? seconds : -1;
}

// SyncsBeforeQuit - the sync calls in the trace before the send of QUIT.
int SyncsBeforeQuit(const std::string& trace) {
    std::ifstream in(trace);
    std::string line;
    int syncs = 0;
    while (std::getline(in, line)) {
        if (line.find("sendto(") != std::string::npos && line.find("\"QUIT") != std::string::npos) {
            return syncs;
        }
        for (const char* call : {"fsync(", "fdatasync(", "syncfs(", " sync(", "sync_file_range(", "msync("}) {
            if (line.find(call) != std::string::npos && line.find("resumed") == std::string::npos) {
                ++syncs;
                break;
            }
        }
    }
    return -1;  // no QUIT in the trace
}

int Run() {
    if (::geteuid() != 0) {
        std::printf("intake: skipped, the private Dovecot needs root\n");
        return 0;
    }
    CMailStack stack;
    std::string why = stack.Start();
    if (!why.empty()) {
        std::printf("intake: skipped, %s\n", why.substr(0, why.find('\n')).c_str());
        return 0;
    }
    stack.CreateMailbox(CMailStack::Address("list"));
    Fill(stack, 1);
    Reference(stack, 1);  // Dovecot makes its indexes once

    double small = -1;
    double large = -1;
    double reference = -1;
    for (int run = 0; run < 3; ++run) {  // best of three each
        auto best = [](double& kept, double got) {
            kept = kept < 0 || (got >= 0 && got < kept) ? got : kept;
        };
        best(small, Ours(stack, kSmall));
        best(large, Ours(stack, kLarge));
        best(reference, Reference(stack, kLarge));
    }
    if (small < 0 || large < 0 || reference < 0) {
        std::printf("intake: a run failed (ours 100: %g s, ours 1000: %g s, reference: %g s)\n", small, large,
                    reference);
        return 1;
    }
    bench::Report("intake_pop3_ms_per_message_vs_reference", large * 1000 / kLarge, reference * 1000 / kLarge,
                  2.0, "ms");
    bench::Report("intake_ms_per_message_1000_vs_100", large * 1000 / kLarge, small * 1000 / kSmall, 1.2,
                  "ms");
    if (fs::exists(kStrace)) {
        std::string trace = (fs::temp_directory_path() / "lorrow-bench-intake.strace").string();
        if (Ours(stack, kLarge, trace) < 0) {
            std::printf("intake: the traced run failed\n");
            return 1;
        }
        int syncs = SyncsBeforeQuit(trace);
        fs::remove(trace);
        // The reference syncs its one file once; ours must stay below 10.
        bench::Report("intake_syncs_1000_posts", syncs < 0 ? 1e9 : syncs, 1, 9, "syncs");
    } else {
        std::printf("intake: syncs not counted, %s is missing (package strace)\n", kStrace);
    }
    return bench::BenchExitCode();
}

}  // namespace
}  // namespace lorrow

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
        return lorrow::Child(argv[2]);
    }
    return lorrow::Run();
}
