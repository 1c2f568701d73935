// lorrow_demo_stack FOLDER - starts the private mail stack with the demo
// list's three waiting messages, writes the list's folder, prints "ready",
// and keeps the stack up until it gets SIGTERM or SIGINT. Used by
// scripts/demo; needs root.
#include <signal.h>

#include <cstdio>
#include <filesystem>

#include "tests/ui/DemoList.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lorrow_demo_stack FOLDER\n");
        return 2;
    }
    // Blocked before the servers start, so that sigwait below takes them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    std::error_code ignored;
    std::filesystem::create_directories(argv[1], ignored);
    lorrow::test::CMailStack stack;
    std::string why = stack.Start();
    if (!why.empty()) {
        std::fprintf(stderr, "The mail stack cannot start: %s\n", why.c_str());
        return 1;
    }
    why = lorrow::test::PlaceWaitingMessages(stack);
    if (!why.empty() || !lorrow::test::WriteListFolder(argv[1], false)) {
        std::fprintf(stderr, "The demo list cannot be prepared: %s\n", why.c_str());
        return 1;
    }
    std::printf("ready: POP3 and SMTP on %s, list %s, member %s (mailbox %s)\n", stack.Host().c_str(),
                lorrow::test::kListAddress.c_str(), lorrow::test::kMember.c_str(),
                stack.MailboxPath(lorrow::test::kMember).c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
    stack.Stop();
    return 0;
}
