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
// copies in the background while the cycle is timed. Skips with a message
// when not root or when a server is missing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "engine/LorrowDlg.h"
#include "engine/core/Settings.h"
#include "mail/MailConversation.h"
#include "platform/Profile.h"
#include "platform/Socket.h"
#include "store/MemberList.h"
#include "tests/support/MailStack.h"

namespace lorrow {
namespace {

namespace fs = std::filesystem;
using test::CMailStack;

constexpr int kMembers = 1000;
constexpr int kLargeMailbox = 1000;
constexpr int kSmallMailbox = 100;
constexpr size_t kPostBodyBytes = 16384;
constexpr const char* kSink = "/usr/sbin/smtp-sink";

class CQuietView : public CProgressView {
public:
    void SetCaption(const std::string&) override {}
    void SetStatusText(const std::string&) override {}
    void SetRange(int, int) override {}
    void SetPosition(int) override {}
    void SetPercentText(const std::string&) override {}
};

// The windows of a desktop that nobody looks at; notices go to stderr.
class CQuietUi : public COperatorUi {
public:
    void RefreshFields() override {}
    bool ReadBackFields() override { return true; }
    bool IsMainWindowMinimised() override { return false; }
    bool IsMainWindowEnabled() override { return true; }
    void SetMainWindowEnabled(bool) override {}
    void* MainWindowHandle() override { return nullptr; }
    void BringMainWindowToFront() override {}
    void DispatchPendingEvents() override {}
    int ShowTimedMessage(const std::string& text, const std::string&) override {
        std::fprintf(stderr, "notice: %s\n", text.c_str());
        return 1;
    }
    void ShowMessageBox(const std::string& text, MessageIcon) override {
        std::fprintf(stderr, "box: %s\n", text.c_str());
    }
    bool AskYesNo(const std::string&) override { return true; }
    std::unique_ptr<CProgressView> CreateProgressView() override { return std::make_unique<CQuietView>(); }
    PreviewAnswer ShowPreview(const std::string&) override { return PreviewAnswer::Accept; }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    bool StartCheckTimer(int) override { return true; }
    void StopCheckTimer() override {}
};

long CurrentRssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

// A free port on the stack's address, and whether something listens there.
int FreePort(bool* listening = nullptr, int probe = 0) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, CMailStack::kHost, &address.sin_addr);
    address.sin_port = htons(static_cast<uint16_t>(probe));
    int port = 0;
    if (listening != nullptr) {
        *listening = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    } else {
        socklen_t length = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

pid_t Spawn(const std::vector<std::string>& arguments) {
    pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : arguments) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return result;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        fs::current_path(folder);
        CRunResult measured;
        {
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
            CQuietUi ui;
            CNoDialup dialup;
            CLorrowDlg dlg(ini, ui, dialup);
            dlg.StartUp();
            for (int i = 0; i < kMembers; ++i) {
                AddMember(dlg.Lists().list, "m" + std::to_string(i) + "@sink.test", kStatusActive);
            }
            dlg.Lists().SaveLists();
            long before = CurrentRssKiB();
            measured.seconds = bench::Seconds([&] { dlg.CheckMail(); });
            measured.growthKiB = bench::PeakRssKiB() - before;
            // Every message filed and removed, every post sent.
            if (dlg.Context().settings.masterCount != (messages + 1) / 2 || fs::exists("LRWTemp1.txt")) {
                measured.seconds = -1;
            }
        }
        ssize_t ignored = ::write(pipeFds[1], &measured, sizeof measured);
        (void)ignored;
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    if (::read(pipeFds[0], &result, sizeof result) != sizeof result) {
        result = CRunResult{};
    }
    ::close(pipeFds[0]);
    Wait(pid);
    if (!stack.Messages(list).empty()) {
        result.seconds = -1;
    }
    fs::remove_all(folder);
    return result;
}

int Run() {
    if (::geteuid() != 0) {
        std::printf("cycle: skipped, the private Dovecot and Postfix need root\n");
        return 0;
    }
    if (!fs::exists(kSink)) {
        std::printf("cycle: skipped, %s is missing (package postfix)\n", kSink);
        return 0;
    }
    CMailStack stack;
    std::string why = stack.Start();
    if (!why.empty()) {
        std::printf("cycle: skipped, %s\n", why.substr(0, why.find('\n')).c_str());
        return 0;
    }
    std::string list = CMailStack::Address("list");
    stack.CreateMailbox(list);

    // The sink listens on the stack's address; the cycle's SMTP connection
    // to port 25 is sent to it.
    int port = FreePort();
    std::string address = CMailStack::Host() + ":" + std::to_string(port);
    pid_t sinkPid = Spawn({kSink, "-u", "nobody", address, "256"});
    bool listening = false;
    for (int i = 0; i < 200 && !listening; ++i) {
        ::usleep(10000);
        FreePort(&listening, port);
    }
    if (!listening) {
        std::printf("cycle: skipped, smtp-sink did not start on %s\n", address.c_str());
        ::kill(sinkPid, SIGTERM);
        Wait(sinkPid);
        return 0;
    }
    testing::RedirectPort(kSmtpPort, port);

    CRunResult small = RunCycle(stack, kSmallMailbox);
    CRunResult large = RunCycle(stack, kLargeMailbox);
    ::kill(sinkPid, SIGTERM);
    Wait(sinkPid);
    if (small.seconds < 0 || large.seconds < 0) {
        std::printf("cycle: a cycle did not file, remove and send every message\n");
        return 1;
    }
    bench::Report("cycle_1000_vs_100_messages_seconds", large.seconds, small.seconds, 12, "s");
    // A fixed working amount is fine; growth with the mailbox is not. One
    // page of slack keeps a zero-growth run meaningful. What does grow is the
    // outgoing queue, one small item per reply and per post (about 120 bytes
    // a message), which the cycle holds until it sends.
    bench::Report("cycle_peak_growth_kib_1000_vs_100_messages", static_cast<double>(large.growthKiB + 4),
                  static_cast<double>(small.growthKiB + 4), 1.5, "KiB");
    return bench::BenchExitCode();
}

}  // namespace
}  // namespace lorrow

int main() {
    return lorrow::Run();
}
