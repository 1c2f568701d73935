// The POP3 side of the conversation: multi-line replies (TOP, RETR), DELE and
// QUIT (RFC 1939).
#include <algorithm>
#include <climits>
#include <memory>

#include "mail/MailConversation.h"
#include "mail/MailSocket.h"
#include "mail/ReplyJudge.h"

namespace lorrow {

namespace {

constexpr size_t kMessageReceive = 4095;
constexpr std::string_view kEnd = "\r\n.\r\n";

// CEndFinder - finds the "\r\n.\r\n" that ends a multi-line reply in a stream
// that arrives in pieces, looking at each byte once: only the last four bytes
// of earlier pieces are searched again, for an end split between pieces.
class CEndFinder {
public:
    // Find - the count of bytes of `piece` up to and including the end, or
    // npos when the end is not in it.
    size_t Find(std::string_view piece) {
        window_.append(piece.data(), piece.size());
        size_t at = window_.find(kEnd);
        size_t carried = window_.size() - piece.size();
        if (at != std::string::npos) {
            return at + kEnd.size() - carried;
        }
        window_.erase(0, window_.size() > kEnd.size() - 1 ? window_.size() - (kEnd.size() - 1) : 0);
        return std::string::npos;
    }

private:
    std::string window_;
};

// ExpectedSize - the number before "octets" in a status line, for the
// progress display only; 4096 without "octets".
long long ExpectedSize(const std::string& text) {
    size_t octets = text.find("octets");
    if (octets == std::string::npos) {
        return 4096;
    }
    std::string before = text.substr(0, octets);
    size_t blank = before.find(' ');
    size_t i = blank == std::string::npos ? 0 : blank;
    while (i < before.size() && before[i] == ' ') {
        ++i;
    }
    long long size = 0;
    for (; i < before.size() && before[i] >= '0' && before[i] <= '9'; ++i) {
        size = size < LLONG_MAX / 10 - 10 ? size * 10 + (before[i] - '0') : size;
    }
    return size;
}

}  // namespace

bool CMailConversation::ReadMessage() {
    const CSettings& settings = context_.settings;
    lastReply.clear();

    // The first piece: what the reply reader kept after the previous reply, or
    // one receive. The status line must be complete to be judged.
    std::string text;
    text.swap(pending_);
    while (text.find('\n') == std::string::npos) {
        if (text.size() >= kLineLimit) {
            context_.Log(text);
            context_.ShowMessage(text);
            Close();
            return false;
        }
        Received got = Receive(text, kMessageReceive);
        if (got == Received::TimedOut) {
            Close();
            context_.LogAlways("Sockect closed Lorrow - point 4");
            return false;
        }
        if (got == Received::Closed) {
            ReportReceiveFailure("4.1");
            return false;
        }
    }
    if (!IsAcceptedReply(serverPort, text.substr(0, text.find('\n') + 1))) {
        context_.Log(text);
        context_.ShowMessage(text);
        Close();
        return false;
    }

    bool limited = settings.limitMessageSize != 0;
    size_t limit = settings.maxMessageSize > 0 ? static_cast<size_t>(settings.maxMessageSize) : 0;
    long long size = ExpectedSize(text);
    // Reserve for the announced size so a large message is not copied as it
    // grows; a lying server costs at most a bounded reservation.
    constexpr long long kReserveCap = 1LL << 30;
    long long wanted = std::min(limited ? static_cast<long long>(limit) + 4096 : size + 4096, kReserveCap);
    std::string message;
    message.reserve(static_cast<size_t>(std::max<long long>(wanted, static_cast<long long>(text.size()))));

    CEndFinder finder;
    size_t end = finder.Find(text);
    if (end != std::string::npos) {
        pending_.assign(text, end);
        text.resize(end);
    }
    message += text;

    std::unique_ptr<CProgressWindow> progress;
    if (size > 4096) {
        progress = std::make_unique<CProgressWindow>(context_.ui);
        progress->Create();
        progress->SetStatusText("Reading message..");
        progress->SetRange(0, static_cast<int>(std::min<long long>(size / 4096 + 1, INT_MAX)));
        progress->SetStep(1);
    }

    std::string piece;
    while (end == std::string::npos) {
        if (progress) {
            progress->StepIt();
        }
        piece.clear();
        Received got = Receive(piece, kMessageReceive);
        if (got == Received::TimedOut) {
            Close();
            context_.LogAlways("Time out, sockect closed Lorrow - point 5");
            return false;
        }
        if (got == Received::Closed) {
            ReportReceiveFailure("5.1");
            return false;
        }
        // The end test sees every byte, kept or dropped by the size limit.
        end = finder.Find(piece);
        if (end != std::string::npos) {
            pending_.assign(piece, end);
            piece.resize(end);
        }
        if (!limited || message.size() < limit) {
            message += piece;
        }
        context_.LogAlways("Loop looking for end of message..");
    }
    if (progress) {
        progress->Destroy();
    }
    if (limited && message.size() >= limit) {
        message.resize(limit);
    }
    lastReply = std::move(message);
    return true;
}

bool CMailConversation::DeleteMessage(const std::string& number) {
    if (!SendCommand("DELE " + number + "\r\n", LogRule::None, DialogRule::Always)) {
        return false;
    }
    return ReadReply();
}

void CMailConversation::SendQuit() {
    if (!SendCommand("QUIT\r\n", LogRule::None, DialogRule::NotWhileMinimised)) {
        return;
    }
    context_.Log("Sending: QUIT");
    // The answer to QUIT is not read: the conversation is over.
    socket_->ShutDown();
    Close();
}

}  // namespace lorrow
