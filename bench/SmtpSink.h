// CSmtpSink - Postfix's smtp-sink as the benchmarks' mail server, with a
// count of what it received: it appends each transaction's envelope and
// message to a dump file in memory (/dev/shm, the temporary folder when that
// is missing), whose "X-Mail-Args:" and "X-Rcpt-Args:" lines are the
// transactions and the recipients it took. Both sides of a figure send to
// the same sink, so the dump costs them alike.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchProcess.h"

namespace lorrow::bench {

inline constexpr const char* kSmtpSink = "/usr/sbin/smtp-sink";
inline constexpr const char* kSmtpSource = "/usr/sbin/smtp-source";

// The Postfix tools are installed: "" when they are, else why not.
inline std::string PostfixToolsMissing() {
    namespace fs = std::filesystem;
    if (fs::exists(kSmtpSink) && fs::exists(kSmtpSource)) {
        return "";
    }
    return std::string(kSmtpSink) + " or " + kSmtpSource + " is missing (package postfix)";
}

// CReceived - what a sink took: transactions and recipients.
struct CReceived {
    long messages = 0;
    long recipients = 0;
};

class CSmtpSink {
public:
    // Listens on `host`:`port`; `backlog` as smtp-sink's.
    CSmtpSink(const char* host, int port, int backlog = 256) : host_(host), port_(port) {
        namespace fs = std::filesystem;
        fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "lorrow-bench-sink-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        folder_ = pattern;
        dump_ = (folder_ / "dump").string();
        std::vector<std::string> arguments = {kSmtpSink, "-D", dump_};
        if (::geteuid() == 0) {
            // smtp-sink drops to nobody, who then writes the dump.
            fs::permissions(folder_, fs::perms::all);
            arguments.insert(arguments.end(), {"-u", "nobody"});
        }
        arguments.insert(arguments.end(), {host_ + ":" + std::to_string(port), std::to_string(backlog)});
        pid_ = Spawn(arguments);
        started_ = AwaitListener(host, port);
    }
    ~CSmtpSink() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            Wait(pid_);
        }
        std::error_code ignored;
        if (!folder_.empty()) {
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    CSmtpSink(const CSmtpSink&) = delete;
    CSmtpSink& operator=(const CSmtpSink&) = delete;

    bool Started() const { return started_; }
    std::string Address() const { return host_ + ":" + std::to_string(port_); }

    // Received - what the sink took since the last Clear.
    CReceived Received() const {
        std::ifstream in(dump_, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return CReceived{Count(text, "\nX-Mail-Args: "), Count(text, "\nX-Rcpt-Args: ")};
    }

    // Clear - forgets what was received (no transaction may be under way).
    void Clear() {
        std::error_code ignored;
        std::filesystem::remove(dump_, ignored);
    }

    // Took - whether the sink took exactly `recipients` recipients in
    // `messages` transactions (-1: any number) since the last Clear, waiting
    // up to five seconds for the last one to be written; clears after.
    bool Took(long recipients, long messages = -1) {
        auto start = std::chrono::steady_clock::now();
        CReceived got = Received();
        while (got.recipients < recipients &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            got = Received();
        }
        Clear();
        return got.recipients == recipients && (messages < 0 || got.messages == messages);
    }

private:
    static long Count(const std::string& text, const std::string& mark) {
        // Each transaction starts with X-Client-Addr: these are never first.
        long count = 0;
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
            ++count;
        }
        return count;
    }

    std::string host_;
    int port_;
    std::filesystem::path folder_;
    std::string dump_;
    pid_t pid_ = -1;
    bool started_ = false;
};

}  // namespace lorrow::bench
