/*
 * Runs programs for the tests, either to completion with piped input and collected output, or in
 * the background with output going to a file or a pseudo-terminal. Both ways fork, replace the
 * child through one shared helper and turn the wait status into a number alike. A background
 * program keeps its process id, terminal and screen text between calls: starting sets the first
 * two, reading extends the text, and a successful wait clears the id so that the destructor leaves
 * the process alone.
 */
#include "tests/cli/CliProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/support/TempFolder.h"

namespace lorrow::test {

namespace {

// Runs in the forked child. Failures leave through _exit, which skips the exit handlers and stdio
// buffers inherited from the test; the parent sees 126 for a bad folder, 127 for a failed exec.
[[noreturn]] void Exec(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& folder, const std::vector<std::string>& environment) {
    if (::chdir(folder.c_str()) != 0) {
        ::_exit(126);
    }
    // putenv keeps the pointer, not a copy, so the entries must live until execv.
    for (const std::string& entry : environment) {
        ::putenv(const_cast<char*>(entry.c_str()));
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

// Exit status 3 gives 3; death by SIGKILL (9) gives 128 + 9 = 137.
int Status(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

}  // namespace

CRunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& folder, const std::string& input) {
    CRunResult result;
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) {
        return result;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // A child still holding in[1] would never see the end of its own input.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
            ::close(fd);
        }
        Exec(program, arguments, folder, {});
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // Writing to a program that has already exited then fails with an error instead of killing the
    // test. The setting is process-wide and outlasts this call.
    signal(SIGPIPE, SIG_IGN);
    if (!input.empty() && ::write(in[1], input.data(), input.size()) < 0) {
        // The program did not read its input: its result says the rest.
    }
    ::close(in[1]);
    // Both pipes are watched together: draining one first could block a program that fills the
    // other.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        // The two minutes limit each silence, not the whole run.
        if (::poll(fds, 2, 120000) <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up without data also sets revents; the read below then returns 0 and closes
            // the pipe.
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(fds[i].fd);
                // poll skips negative descriptors.
                fds[i].fd = -1;
                --open;
            } else {
                into[i]->append(buffer, static_cast<size_t>(n));
            }
        }
    }
    for (pollfd& fd : fds) {
        if (fd.fd >= 0) {
            ::close(fd.fd);
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.code = Status(status);
    return result;
}

CRunResult RunCli(const std::vector<std::string>& arguments, const std::string& folder,
                  const std::string& input) {
    return RunProgram(LORROW_CLI, arguments, folder, input);
}

CBackgroundProgram::~CBackgroundProgram() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (terminal_ >= 0) {
        ::close(terminal_);
    }
}

bool CBackgroundProgram::Start(const std::string& program, const std::vector<std::string>& arguments,
                               const std::string& folder, const std::vector<std::string>& environment) {
    // "/opt/tool" gives "tool.out"; without a slash, npos + 1 wraps to 0 and keeps the whole name.
    outputFile_ = folder + "/" + program.substr(program.find_last_of('/') + 1) + ".out";
    pid_ = ::fork();
    if (pid_ == 0) {
        int null = ::open("/dev/null", O_RDONLY);
        int out = ::open(outputFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(null, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        Exec(program, arguments, folder, environment);
    }
    // True means only that the fork worked; a failed exec shows as 127 from Wait.
    return pid_ > 0;
}

bool CBackgroundProgram::StartOnTerminal(const std::string& program,
                                         const std::vector<std::string>& arguments,
                                         const std::string& folder) {
    pid_ = ::forkpty(&terminal_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
        Exec(program, arguments, folder, {});
    }
    return pid_ > 0;
}

bool CBackgroundProgram::ReadUntil(const std::string& text, int milliseconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // Searching again from matched_ finds text split across two reads, and text already read
    // matches without polling.
    while (screen_.find(text, matched_) == std::string::npos) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                .count());
        if (left <= 0) {
            return false;
        }
        pollfd fd{terminal_, POLLIN, 0};
        if (::poll(&fd, 1, left) <= 0) {
            continue;
        }
        char buffer[4096];
        ssize_t n = ::read(terminal_, buffer, sizeof buffer);
        if (n <= 0) {
            return false;  // the program has closed the terminal
        }
        screen_.append(buffer, static_cast<size_t>(n));
    }
    matched_ = screen_.find(text, matched_) + text.size();
    return true;
}

void CBackgroundProgram::Type(const std::string& text) {
    if (::write(terminal_, text.data(), text.size()) < 0) {
        // The program has gone: ReadUntil and Wait tell.
    }
}

int CBackgroundProgram::Wait(int milliseconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (pid_ > 0) {
        if (terminal_ >= 0) {
            // The marker is text no program is expected to print, so this just reads for up to 50
            // ms. A full terminal buffer could otherwise block the program before it exits.
            ReadUntil("\x01never\x01", 50);  // keep the terminal drained
        }
        int status = 0;
        pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // Once reaped, the id may be reused by another process, so the destructor must not
            // signal it.
            pid_ = -1;
            return Status(status);
        }
        // pid_ stays set on a timeout, so Wait can be called again.
        if (std::chrono::steady_clock::now() > end) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

std::string CBackgroundProgram::Output() const {
    return terminal_ >= 0 ? screen_ : ReadFile(outputFile_);
}

}  // namespace lorrow::test
