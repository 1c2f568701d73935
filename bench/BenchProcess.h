// BenchProcess - the processes and ports of the benchmarks that start a
// server of their own or measure in a child process: a free port, whether
// something listens there, starting a program and waiting for it, and a
// calculation run in a forked child.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace lorrow::bench {

namespace detail {

inline sockaddr_in Address(const char* host, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, host, &address.sin_addr);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

}  // namespace detail

// FreePort - a TCP port on `host` (a dotted IPv4 address) that nothing uses
// at the moment of asking.
inline int FreePort(const char* host) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = detail::Address(host, 0);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Reachable - whether something accepts connections on `host`:`port`.
inline bool Reachable(const char* host, int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = detail::Address(host, port);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// AwaitListener - waits up to two seconds for `host`:`port` to be Reachable.
inline bool AwaitListener(const char* host, int port) {
    for (int i = 0; i < 200; ++i) {
        if (Reachable(host, port)) {
            return true;
        }
        ::usleep(10000);
    }
    return Reachable(host, port);
}

// Spawn - starts the program arguments[0] (a path, or a name looked up on
// PATH) with these arguments; its process id.
inline pid_t Spawn(const std::vector<std::string>& arguments) {
    pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : arguments) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// WrappedCommand - the command line of `program`, behind the words of the
// environment variable LORROW_BENCH_WRAP when that is set (a profiler:
// "strace -f -c -o /tmp/trace", "perf record -g -o /tmp/perf.data").
inline std::vector<std::string> WrappedCommand(const std::string& program) {
    std::vector<std::string> command;
    if (const char* wrap = std::getenv("LORROW_BENCH_WRAP")) {
        std::istringstream words(wrap);
        for (std::string word; words >> word;) {
            command.push_back(word);
        }
    }
    command.push_back(program);
    return command;
}

// Wait - waits for the process to end; its exit status, -1 when it did not
// exit normally.
inline int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// InChild - runs `f` in a forked child process of its own and returns what it
// returned (a trivially copyable value, handed back through a pipe), or
// `failed` when the child gave back nothing. The child ends with _exit, so
// nothing of it runs on in the benchmark; the parent waits for it.
template <typename T, typename F>
T InChild(F&& f, T failed) {
    static_assert(std::is_trivially_copyable_v<T>);
    int fds[2];
    if (::pipe(fds) != 0) {
        return failed;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        T value = f();
        ssize_t put = ::write(fds[1], &value, sizeof value);
        ::_exit(put == static_cast<ssize_t>(sizeof value) ? 0 : 1);
    }
    ::close(fds[1]);
    T value = failed;
    if (::read(fds[0], &value, sizeof value) != static_cast<ssize_t>(sizeof value)) {
        value = failed;
    }
    ::close(fds[0]);
    Wait(pid);
    return value;
}

}  // namespace lorrow::bench
