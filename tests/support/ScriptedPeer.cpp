#include "tests/support/ScriptedPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace lorrow::test {

namespace {

constexpr size_t kLineLimit = 1 << 20;  // a runaway client cannot fill memory

std::string Upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string Trimmed(const std::string& line) {
    size_t end = line.size();
    while (end > 0 && (line[end - 1] == '\r' || line[end - 1] == '\n')) {
        --end;
    }
    return line.substr(0, end);
}

// Argument - the text after the first `skip` characters, trimmed of blanks.
std::string Argument(const std::string& line, size_t skip) {
    std::string rest = skip < line.size() ? line.substr(skip) : std::string();
    size_t start = rest.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : rest.substr(start);
}

void Pause(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace

std::string DotStuff(const std::string& message) {
    std::string out;
    out.reserve(message.size() + message.size() / 64 + 2);
    bool lineStart = true;
    for (char c : message) {
        if (lineStart && c == '.') {
            out += '.';
        }
        out += c;
        lineStart = c == '\n';
    }
    return out;
}

CScriptedPeer::CScriptedPeer() : CScriptedPeer("127.0.0.1", 0) {}

CScriptedPeer::CScriptedPeer(const std::string& host, int port) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return;  // Port() stays 0
    }
    ::listen(listenFd_, 16);
    socklen_t size = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
}

CScriptedPeer::~CScriptedPeer() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    ::close(listenFd_);
}

CScriptedPeer& CScriptedPeer::Send(std::string bytes) {
    steps_.push_back({Step::Kind::Send, std::move(bytes)});
    return *this;
}

CScriptedPeer& CScriptedPeer::SendSplit(std::vector<std::string> segments, int pauseMilliseconds) {
    for (size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) {
            Silence(pauseMilliseconds);
        }
        Send(std::move(segments[i]));
    }
    return *this;
}

CScriptedPeer& CScriptedPeer::Expect(std::string line) {
    steps_.push_back({Step::Kind::Expect, std::move(line)});
    return *this;
}

CScriptedPeer& CScriptedPeer::ExpectAny() {
    steps_.push_back({Step::Kind::ExpectAny, {}});
    return *this;
}

CScriptedPeer& CScriptedPeer::ReadUntil(std::string terminator) {
    steps_.push_back({Step::Kind::ReadUntil, std::move(terminator)});
    return *this;
}

CScriptedPeer& CScriptedPeer::Silence(int milliseconds) {
    steps_.push_back({Step::Kind::Silence, {}, milliseconds});
    return *this;
}

CScriptedPeer& CScriptedPeer::Close(bool reset) {
    steps_.push_back({reset ? Step::Kind::Reset : Step::Kind::Close, {}});
    return *this;
}

CScriptedPeer& CScriptedPeer::AutoSmtp() {
    mode_ = Mode::Smtp;
    return *this;
}

CScriptedPeer& CScriptedPeer::AutoPop3(std::vector<std::string> messages) {
    mode_ = Mode::Pop3;
    mailbox_ = std::move(messages);
    mailboxIds_.clear();
    for (size_t i = 0; i < mailbox_.size(); ++i) {
        mailboxIds_.push_back("id-" + std::to_string(nextId_++));
    }
    return *this;
}

CScriptedPeer& CScriptedPeer::RefuseRecipient(std::string address) {
    refused_.insert(std::move(address));
    return *this;
}

CScriptedPeer& CScriptedPeer::AnswerRecipient(std::string address, std::string reply, int times) {
    recipientAnswers_[std::move(address)] = Answer{std::move(reply), times};
    return *this;
}

CScriptedPeer& CScriptedPeer::AnswerMail(std::string reply) {
    mailAnswers_.push_back(std::move(reply));
    return *this;
}

CScriptedPeer& CScriptedPeer::LimitRecipients(int count, std::string reply) {
    recipientLimit_ = count;
    recipientLimitReply_ = std::move(reply);
    return *this;
}

CScriptedPeer& CScriptedPeer::OfferPipelining() {
    offerPipelining_ = true;
    return *this;
}

CScriptedPeer& CScriptedPeer::RefuseEhlo() {
    refuseEhlo_ = true;
    return *this;
}

CScriptedPeer& CScriptedPeer::ExpectPipelinedGroups() {
    expectGroups_ = true;
    return *this;
}

CScriptedPeer& CScriptedPeer::AnswerSlowly(int milliseconds) {
    replyDelay_ = milliseconds;
    return *this;
}

bool CScriptedPeer::Readable(int fd, int milliseconds) {
    if (pendingAt_ < pending_.size()) {
        return true;
    }
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, milliseconds) > 0;
}

CScriptedPeer& CScriptedPeer::RejectBareLineEnds() {
    rejectBare_ = true;
    return *this;
}

void CScriptedPeer::Start() {
    thread_ = std::thread([this] { Run(); });
}

bool CScriptedPeer::WaitDone(int milliseconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd entry{listenFd_, POLLIN, 0};
        bool pendingAccept = ::poll(&entry, 1, 0) > 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (done_ && !pendingAccept) {
                return true;
            }
        }
        Pause(5);
    }
    return false;
}

std::string CScriptedPeer::Received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::vector<std::string> CScriptedPeer::Failures() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_;
}

std::vector<CReceivedTransaction> CScriptedPeer::Transactions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return transactions_;
}

CScriptedPeer& CScriptedPeer::OfferUidl() {
    offerUidl_ = true;
    return *this;
}

CScriptedPeer& CScriptedPeer::DropAfterRetrievals(int count) {
    dropAfterRetrievals_ = count;
    retrievals_ = 0;
    return *this;
}

CScriptedPeer& CScriptedPeer::FailAt(std::string command, Fault fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    failAt_ = Upper(std::move(command));
    fault_ = fault;
    return *this;
}

CScriptedPeer& CScriptedPeer::DropAtQuit(bool drop) {
    dropAtQuit_ = drop;
    return *this;
}

std::vector<std::string> CScriptedPeer::Mailbox() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mailbox_;
}

void CScriptedPeer::Note(const std::string& failure) {
    std::lock_guard<std::mutex> lock(mutex_);
    failures_.push_back(failure);
}

void CScriptedPeer::Run() {
    while (!stop_) {
        pollfd entry{listenFd_, POLLIN, 0};
        if (::poll(&entry, 1, 20) <= 0) {
            continue;
        }
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = false;
        }
        ++connections_;
        pending_.clear();
        pendingAt_ = 0;
        switch (mode_) {
            case Mode::Script:
                PlayScript(fd);
                break;
            case Mode::Smtp:
                ServeSmtp(fd);
                break;
            case Mode::Pop3:
                ServePop3(fd);
                break;
        }
        if (fd >= 0) {
            ::close(fd);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        if (mode_ == Mode::Script) {
            return;
        }
    }
}

bool CScriptedPeer::ReadByte(int fd, char& c) {
    if (pendingAt_ < pending_.size()) {
        c = pending_[pendingAt_++];
        return true;
    }
    char buffer[4096];
    while (!stop_) {
        pollfd entry{fd, POLLIN, 0};
        int n = ::poll(&entry, 1, 20);
        if (n == 0) {
            continue;
        }
        ssize_t got = n > 0 ? ::recv(fd, buffer, sizeof buffer, 0) : -1;
        if (got <= 0) {
            return false;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            received_.append(buffer, static_cast<size_t>(got));
        }
        pending_.assign(buffer + 1, static_cast<size_t>(got) - 1);
        pendingAt_ = 0;
        c = buffer[0];
        return true;
    }
    return false;
}

bool CScriptedPeer::ReadLine(int fd, std::string& line) {
    line.clear();
    char c;
    while (line.size() < kLineLimit && ReadByte(fd, c)) {
        line += c;
        if (c == '\n') {
            return true;
        }
    }
    return !line.empty();
}

void CScriptedPeer::Write(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        done += static_cast<size_t>(n);
    }
}

void CScriptedPeer::Drain(int fd) {
    char c;
    while (ReadByte(fd, c)) {
    }
}

void CScriptedPeer::PlayScript(int fd) {
    std::string line;
    for (const Step& step : steps_) {
        if (stop_) {
            return;  // a long script need not outlive its test
        }
        switch (step.kind) {
            case Step::Kind::Send:
                Write(fd, step.bytes);
                break;
            case Step::Kind::Expect:
                if (!ReadLine(fd, line)) {
                    Note("connection ended, expected: " + step.bytes);
                    return;
                }
                if (line != step.bytes) {
                    Note("expected: " + step.bytes + " got: " + line);
                }
                break;
            case Step::Kind::ExpectAny:
                if (!ReadLine(fd, line)) {
                    Note("connection ended, expected a line");
                    return;
                }
                break;
            case Step::Kind::ReadUntil: {
                std::string got;
                char c;
                while (got.size() < step.bytes.size() ||
                       got.compare(got.size() - step.bytes.size(), step.bytes.size(), step.bytes) != 0) {
                    if (!ReadByte(fd, c)) {
                        Note("connection ended before: " + step.bytes);
                        return;
                    }
                    got += c;
                }
                break;
            }
            case Step::Kind::Silence:
                Pause(step.milliseconds);
                break;
            case Step::Kind::Reset: {
                // Closing with a zero linger time sends a reset, not a FIN.
                linger hard{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                Pause(20);
                return;
            }
            case Step::Kind::Close:
                // Whatever the client sent is recorded before the close.
                ::shutdown(fd, SHUT_WR);
                Pause(20);
                return;
        }
    }
    Drain(fd);
}

void CScriptedPeer::ServeSmtp(int fd) {
    Write(fd, "220 peer.test ESMTP ready\r\n");
    CReceivedTransaction current;
    bool inTransaction = false;
    // While a group is being collected (from MAIL FROM to DATA) the replies
    // wait in `held` and go out together.
    bool collecting = false;
    std::string held;
    auto reply = [&](const std::string& text) {
        if (replyDelay_ > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(replyDelay_));
        }
        if (collecting) {
            held += text;
        } else {
            Write(fd, text);
        }
    };
    auto release = [&] {
        collecting = false;
        Write(fd, held);
        held.clear();
    };
    std::string line;
    for (;;) {
        if (collecting && !Readable(fd, 1000)) {
            Note("no pipelined group: the client waits for a reply after: " + Trimmed(line));
            release();
        }
        if (!ReadLine(fd, line)) {
            break;
        }
        std::string command = Upper(Trimmed(line));
        if (command.rfind("EHLO", 0) == 0 && refuseEhlo_) {
            reply("502 5.5.2 Error: command not recognized\r\n");
        } else if (command.rfind("EHLO", 0) == 0 && offerPipelining_) {
            reply("250-peer.test\r\n250-PIPELINING\r\n250 8BITMIME\r\n");
        } else if (command.rfind("HELO", 0) == 0 || command.rfind("EHLO", 0) == 0) {
            reply("250 peer.test\r\n");
        } else if (command.rfind("MAIL FROM:", 0) == 0) {
            collecting = expectGroups_;
            std::string answer = "250 2.1.0 Ok\r\n";
            if (!mailAnswers_.empty()) {
                answer = mailAnswers_.front();
                mailAnswers_.pop_front();
            }
            current = {};
            current.mailFrom = Argument(Trimmed(line), 10);
            inTransaction = answer[0] == '2';
            reply(answer);
        } else if (command.rfind("RCPT TO:", 0) == 0) {
            std::string argument = Argument(Trimmed(line), 8);
            std::string bare = argument;
            if (bare.size() >= 2 && bare.front() == '<' && bare.back() == '>') {
                bare = bare.substr(1, bare.size() - 2);
            }
            auto answer = recipientAnswers_.find(bare);
            if (!inTransaction) {
                reply("503 5.5.1 Error: need MAIL command\r\n");
            } else if (answer != recipientAnswers_.end() && answer->second.times != 0) {
                reply(answer->second.reply);
                if (answer->second.times > 0) {
                    --answer->second.times;
                }
            } else if (refused_.count(bare) != 0) {
                reply("550 5.1.1 <" + bare + ">: Recipient address rejected\r\n");
            } else if (recipientLimit_ >= 0 &&
                       static_cast<int>(current.recipients.size()) >= recipientLimit_) {
                reply(recipientLimitReply_);
            } else {
                current.recipients.push_back(argument);
                reply("250 2.1.5 Ok\r\n");
            }
        } else if (command == "DATA") {
            if (current.recipients.empty()) {
                reply(inTransaction ? "554 5.5.1 Error: no valid recipients\r\n"
                                    : "503 5.5.1 Error: need RCPT command\r\n");
                if (collecting) {
                    release();
                }
                continue;
            }
            reply("354 End data with <CR><LF>.<CR><LF>\r\n");
            if (collecting) {
                release();
            }
            std::string data;
            char c;
            bool ended = false;
            while (ReadByte(fd, c)) {
                data += c;
                // "\r\n.\r\n", or "." + CR LF as the very first line.
                if (data.size() >= 3 && data.compare(data.size() - 3, 3, ".\r\n") == 0 &&
                    (data.size() == 3 ||
                     (data.size() >= 5 && data.compare(data.size() - 5, 2, "\r\n") == 0))) {
                    ended = true;
                    break;
                }
            }
            if (!ended) {
                return;
            }
            data.resize(data.size() >= 5 ? data.size() - 5 : 0);
            bool bare = false;
            for (size_t i = 0; i < data.size(); ++i) {
                if ((data[i] == '\n' && (i == 0 || data[i - 1] != '\r')) ||
                    (data[i] == '\r' && (i + 1 >= data.size() || data[i + 1] != '\n'))) {
                    bare = true;
                }
            }
            if (rejectBare_ && bare) {
                reply("550 5.5.2 Error: bare <LF> received\r\n");
            } else {
                current.data = data;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    transactions_.push_back(current);
                }
                reply("250 2.0.0 Ok: queued\r\n");
            }
            current = {};
            inTransaction = false;
        } else if (command == "RSET") {
            current = {};
            inTransaction = false;
            reply("250 2.0.0 Ok\r\n");
        } else if (command == "NOOP") {
            reply("250 2.0.0 Ok\r\n");
        } else if (command == "QUIT") {
            if (collecting) {
                release();
            }
            reply("221 2.0.0 Bye\r\n");
            Drain(fd);
            return;
        } else {
            reply("502 5.5.2 Error: command not recognized\r\n");
        }
    }
}

void CScriptedPeer::ServePop3(int fd) {
    Write(fd, "+OK peer POP3 ready\r\n");
    std::vector<bool> deleted;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        deleted.assign(mailbox_.size(), false);
    }
    // Messages of this connection; the mailbox changes only at QUIT.
    std::vector<std::string> box;
    std::vector<std::string> ids;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        box = mailbox_;
        ids = mailboxIds_;
    }
    auto message = [&](const std::string& argument, size_t& index) {
        long n = std::atol(argument.c_str());
        if (n < 1 || static_cast<size_t>(n) > box.size() || deleted[static_cast<size_t>(n) - 1]) {
            return false;
        }
        index = static_cast<size_t>(n) - 1;
        return true;
    };
    std::string line;
    while (ReadLine(fd, line)) {
        std::string text = Trimmed(line);
        std::string command = Upper(text);
        size_t index = 0;
        std::optional<Fault> fault;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!failAt_.empty() && command == failAt_) {
                failAt_.clear();
                fault = fault_;
            }
        }
        if (fault == Fault::Silent) {
            Drain(fd);
            return;
        }
        if (fault == Fault::CutInReply && command.rfind("RETR ", 0) == 0 &&
            message(Argument(text, 5), index)) {
            std::string body = DotStuff(box[index]);
            Write(fd, "+OK " + std::to_string(box[index].size()) + " octets\r\n" +
                          body.substr(0, body.size() / 2));
            Pause(20);
            return;
        }
        if (fault) {
            return;  // the connection is cut
        }
        if (command.rfind("USER ", 0) == 0 || command.rfind("PASS ", 0) == 0 || command == "NOOP") {
            Write(fd, "+OK\r\n");
        } else if (command == "STAT") {
            size_t count = 0, octets = 0;
            for (size_t i = 0; i < box.size(); ++i) {
                if (!deleted[i]) {
                    ++count;
                    octets += box[i].size();
                }
            }
            Write(fd, "+OK " + std::to_string(count) + " " + std::to_string(octets) + "\r\n");
        } else if (command == "LIST") {
            std::string reply = "+OK\r\n";
            for (size_t i = 0; i < box.size(); ++i) {
                if (!deleted[i]) {
                    reply += std::to_string(i + 1) + " " + std::to_string(box[i].size()) + "\r\n";
                }
            }
            Write(fd, reply + ".\r\n");
        } else if (command.rfind("RETR ", 0) == 0 && dropAfterRetrievals_ >= 0 &&
                   retrievals_++ >= dropAfterRetrievals_) {
            return;  // the connection is cut
        } else if (command.rfind("RETR ", 0) == 0 && message(Argument(text, 5), index)) {
            std::string body = DotStuff(box[index]);
            if (!body.empty() && body.back() != '\n') {
                body += "\r\n";
            }
            Write(fd, "+OK " + std::to_string(box[index].size()) + " octets\r\n" + body + ".\r\n");
        } else if (command.rfind("TOP ", 0) == 0 && message(Argument(text, 4), index)) {
            std::string rest = Argument(text, 4);
            size_t blank = rest.find(' ');
            long lines = blank == std::string::npos ? 0 : std::atol(rest.c_str() + blank + 1);
            const std::string& whole = box[index];
            size_t end = whole.find("\r\n\r\n");
            end = end == std::string::npos ? whole.size() : end + 4;
            for (long i = 0; i < lines && end < whole.size(); ++i) {
                size_t next = whole.find('\n', end);
                end = next == std::string::npos ? whole.size() : next + 1;
            }
            std::string part = DotStuff(whole.substr(0, end));
            if (!part.empty() && part.back() != '\n') {
                part += "\r\n";
            }
            Write(fd, "+OK\r\n" + part + ".\r\n");
        } else if (command.rfind("DELE ", 0) == 0 && message(Argument(text, 5), index)) {
            deleted[index] = true;
            Write(fd, "+OK message deleted\r\n");
        } else if (command == "CAPA" && offerPipelining_) {
            Write(fd, std::string("+OK\r\nTOP\r\n") + (offerUidl_ ? "UIDL\r\n" : "") + "PIPELINING\r\n.\r\n");
        } else if (command == "RSET") {
            deleted.assign(box.size(), false);
            Write(fd, "+OK\r\n");
        } else if (command == "UIDL" && offerUidl_) {
            std::string reply = "+OK\r\n";
            for (size_t i = 0; i < box.size(); ++i) {
                if (!deleted[i]) {
                    reply += std::to_string(i + 1) + " " + ids[i] + "\r\n";
                }
            }
            Write(fd, reply + ".\r\n");
        } else if (command.rfind("UIDL ", 0) == 0 && offerUidl_ && message(Argument(text, 5), index)) {
            Write(fd, "+OK " + std::to_string(index + 1) + " " + ids[index] + "\r\n");
        } else if (command == "QUIT" && dropAtQuit_) {
            // Gone without an answer: the deletions do not take effect.
            return;
        } else if (command == "QUIT") {
            std::vector<std::string> kept;
            std::vector<std::string> keptIds;
            for (size_t i = 0; i < box.size(); ++i) {
                if (!deleted[i]) {
                    kept.push_back(box[i]);
                    keptIds.push_back(ids[i]);
                }
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                mailbox_ = kept;
                mailboxIds_ = keptIds;
            }
            Write(fd, "+OK bye\r\n");
            Drain(fd);
            return;
        } else {
            Write(fd, "-ERR no such message or command\r\n");
        }
    }
}

}  // namespace lorrow::test
