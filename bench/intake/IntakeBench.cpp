// bench_intake - the Lorrow program itself (offscreen) checking a mailbox of
// 1,000 and of 100 waiting posts in the private Dovecot, at start-up, until
// the server has deleted them all (its QUIT), against a reference client
// that does TOP, RETR and DELE per message, appends each message to one file,
// syncs that file once and sends QUIT, timed to the same moment. Both
// figures are marginal (minus a run with one message), so the program's
// start-up cancels out. Figures: time per message against the reference's,
// with Logging off (target 2x) and on (1.3x), per message at 1,000 against
// 100 (linear: 1.2x), and the syncs of the whole intake counted with strace
// (fewer than 10).
//
// Every run counts: the server must have deleted every message, the program
// must still be running when stopped and have filed every post in
// LRWMsg.dat; the reference must get every reply. The list has no member, so
// the check sends nothing after its QUIT and no SMTP server is needed. Needs
// root and the mail stack; the figures are skipped otherwise.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "bench/BenchProcess.h"
#include "bench/BenchReport.h"
#include "core/Settings.h"
#include "platform/Profile.h"
#include "store/ListFile.h"
#include "store/MemberLists.h"
#include "store/MessageStore.h"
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
    // Mail waits on the server long before a check: on disk already, so a
    // sync of either side does not write out what this set-up placed.
    ::sync();
    return true;
}

// MailboxEmpty - no message is left in the list's maildir.
bool MailboxEmpty(CMailStack& stack) {
    std::string box = stack.MailboxPath(CMailStack::Address("list"));
    for (const char* sub : {"/new", "/cur"}) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(box + sub, error)) {
            if (entry.is_regular_file()) {
                return false;
            }
        }
    }
    return true;
}

// AwaitEmpty - the seconds from `start` until the mailbox is empty; -1 after
// five minutes.
double AwaitEmpty(CMailStack& stack, Clock::time_point start) {
    while (Clock::now() - start < std::chrono::minutes(5)) {
        if (MailboxEmpty(stack)) {
            return std::chrono::duration<double>(Clock::now() - start).count();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return -1;
}

// Ours - the program's seconds from its start until the server deleted
// `messages` posts; with `trace`, it runs under strace writing the trace
// there. LORROW_BENCH_WRAP, when set, runs it under that command instead (a
// profiler).
bench::CMeasured Ours(CMailStack& stack, int messages, bool logging, const std::string& trace = {}) {
    if (!Fill(stack, messages)) {
        return {};
    }
    fs::path folder = fs::temp_directory_path() / "lorrow-bench-intake";
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The folder of a configured list; the trace counts the check's syncs
    // only (SyncsBeforeQuit).
    std::string ini = (folder / "Lorrow.ini").string();
    std::string list = CMailStack::Address("list");
    ProfileWriteString(ini, kSetupSection, "POP Server", CMailStack::Host());
    ProfileWriteString(ini, kSetupSection, "SMTP Server", CMailStack::Host());
    ProfileWriteString(ini, kSetupSection, "User ID", list);
    ProfileWriteString(ini, kSetupSection, "Password", EncodePassword("any"));
    ProfileWriteString(ini, kSetupSection, "Email Address", list);
    ProfileWriteInt(ini, kSetupSection, "Time Out", 60);
    ProfileWriteInt(ini, kOptionsSection, "Logging", logging ? 1 : 0);
    ProfileWriteInt(ini, kOptionsSection, "CheckmailOnStart", 1);
    ProfileWriteInt(ini, kOptionsSection, "Check Interval", 0);
    std::ofstream(folder / kListFileName, std::ios::binary) << EncodeListFile(CMemberList{});
    std::ofstream(folder / kDigestFileName, std::ios::binary) << EncodeListFile(CDigestList{});
    std::ofstream(folder / "Unsubscribe.txt", std::ios::binary) << "Unsubscribe successful!\r\n";
    std::ofstream(folder / "LRWConfirm.txt", std::ios::binary) << "Please confirm.\r\n";
    std::ofstream(folder / "QKLog.txt", std::ios::binary) << "\r\n";
    // The folder was set up before, as the mail was: on disk already.
    ::sync();
    std::vector<std::string> command = bench::WrappedCommand(LORROW_PROGRAM);
    if (!trace.empty()) {
        // Only the sync calls (and the sends, to find QUIT) stop the program.
        command.insert(command.begin(),
                       {kStrace, "--seccomp-bpf", "-f", "-qq", "-s", "8", "-e",
                        "trace=fsync,fdatasync,syncfs,sync,sync_file_range,msync,sendto", "-o", trace});
    }
    Clock::time_point start = Clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        // A group of its own: the end of the run stops strace and the program
        // it traces alike.
        ::setpgid(0, 0);
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(127);
        }
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The offscreen platform's notes about window sizes are noise here.
        if (::freopen("/dev/null", "w", stderr) == nullptr) {
            ::_exit(127);
        }
        std::vector<char*> argv;
        for (const std::string& a : command) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    double seconds = AwaitEmpty(stack, start);
    // It runs until stopped: one that ended by itself failed.
    int status = 0;
    bool running = ::waitpid(pid, &status, WNOHANG) == 0;
    if (running) {
        ::kill(-pid, SIGTERM);
        ::waitpid(pid, &status, 0);
    }
    bool filed = CountMessages((folder / "LRWMsg.dat").string(), kCountMark) == messages;
    fs::remove_all(folder);
    return bench::Measured(seconds, seconds >= 0 && running && filed);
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

bench::CMeasured Reference(CMailStack& stack, int messages) {
    if (!Fill(stack, messages)) {
        return {};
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
    ok = ok && ::fsync(out) == 0 && client.Command("QUIT");
    double seconds = ok ? AwaitEmpty(stack, start) : -1;
    client.Close();
    ::close(out);
    fs::remove(file);
    return bench::Measured(seconds, ok && seconds >= 0);
}

// PerMessageMs - the milliseconds per message above a run with one message.
bench::CMeasured PerMessageMs(bench::CMeasured seconds, bench::CMeasured one, int messages) {
    bench::CMeasured per = bench::Marginal(seconds, one, messages - 1);
    per.value *= 1000;
    return per;
}

// SyncsBeforeQuit - the sync calls in the trace of the check itself: from
// its first send to the server to the send of QUIT. What start-up writes
// before it (the reply files a new folder gets) is not the intake's.
int SyncsBeforeQuit(const std::string& trace) {
    std::ifstream in(trace);
    std::string line;
    int syncs = 0;
    bool connected = false;
    while (std::getline(in, line)) {
        if (line.find("sendto(") != std::string::npos) {
            if (line.find("\"QUIT") != std::string::npos) {
                return syncs;
            }
            connected = true;
        }
        if (!connected) {
            continue;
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

constexpr const char* kReferenceFigure = "intake_pop3_ms_per_message_vs_reference";
constexpr const char* kLoggingFigure = "intake_pop3_logging_on_ms_per_message_vs_reference";
constexpr const char* kLinearFigure = "intake_ms_per_message_1000_vs_100";
constexpr const char* kSyncsFigure = "intake_syncs_1000_posts";

int Run(bool once, bool logging) {
    bench::Begin(
        "intake",
        "times the real Lorrow program (offscreen, started for one check) taking 1,000 posts from the "
        "private Dovecot, with Logging off and on, against a client that retrieves and deletes them "
        "and syncs one file once (a group commit); counts its syncs",
        {kReferenceFigure, kLoggingFigure, kLinearFigure, kSyncsFigure});
    if (::geteuid() != 0) {
        return bench::Finish("the private Dovecot needs root");
    }
    CMailStack stack;
    std::string why = stack.Start();
    if (!why.empty()) {
        return bench::Finish(why.substr(0, why.find('\n')));
    }
    stack.CreateMailbox(CMailStack::Address("list"));
    Fill(stack, 1);
    Reference(stack, 1);  // Dovecot makes its indexes once
    if (once) {
        bench::CMeasured run = Ours(stack, kLarge, logging);
        std::printf("intake of %d posts: %.3f s%s\n", kLarge, run.value, run.ok ? "" : " (failed)");
        return run.ok ? bench::kPassed : bench::kFailed;
    }

    constexpr int kRuns = 3;  // best of three each
    bench::CMeasured one = bench::BestRun(kRuns, [&] { return Ours(stack, 1, false); });
    bench::CMeasured small = bench::BestRun(kRuns, [&] { return Ours(stack, kSmall, false); });
    bench::CMeasured large = bench::BestRun(kRuns, [&] { return Ours(stack, kLarge, false); });
    bench::CMeasured loggedOne = bench::BestRun(kRuns, [&] { return Ours(stack, 1, true); });
    bench::CMeasured logged = bench::BestRun(kRuns, [&] { return Ours(stack, kLarge, true); });
    bench::CMeasured referenceOne = bench::BestRun(kRuns, [&] { return Reference(stack, 1); });
    bench::CMeasured reference = bench::BestRun(kRuns, [&] { return Reference(stack, kLarge); });
    bench::CMeasured perMessage = PerMessageMs(large, one, kLarge);
    bench::CMeasured referencePerMessage = PerMessageMs(reference, referenceOne, kLarge);
    bench::Report(kReferenceFigure, perMessage, referencePerMessage, 2.0, "ms");
    bench::Report(kLoggingFigure, PerMessageMs(logged, loggedOne, kLarge), referencePerMessage, 1.3, "ms");
    bench::Report(kLinearFigure, perMessage, PerMessageMs(small, one, kSmall), 1.2, "ms");
    if (!fs::exists(kStrace)) {
        bench::Skip(kSyncsFigure, std::string(kStrace) + " is missing (package strace)");
        return bench::Finish();
    }
    std::string trace = (fs::temp_directory_path() / "lorrow-bench-intake.strace").string();
    bench::CMeasured traced = Ours(stack, kLarge, false, trace);
    int syncs = SyncsBeforeQuit(trace);
    fs::remove(trace);
    // The reference syncs its one file once; ours must stay below 10.
    bench::Report(kSyncsFigure, bench::Measured(syncs, traced.ok && syncs >= 0), bench::Measured(1), 9,
                  "syncs");
    return bench::Finish();
}

}  // namespace
}  // namespace lorrow

// With the argument "once": one run of the program with 1,000 posts only,
// for profiling (LORROW_BENCH_WRAP), with Logging on when "logging" follows.
int main(int argc, char** argv) {
    bool once = argc > 1 && std::string(argv[1]) == "once";
    bool logging = argc > 2 && std::string(argv[2]) == "logging";
    return lorrow::Run(once, logging);
}
