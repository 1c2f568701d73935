/*
 * Holds one blocking conversation with a mail server: connecting and logging in, sending commands,
 * and reading and judging the replies. ConnectToServer builds the socket, takes the greeting and
 * runs the login as pairs of SendCommand and ReadReply. Received bytes collect in pending_, from
 * which ReadLine cuts lines, ReadReplyText joins them into a reply and ReadReply judges it.
 * Whatever follows a reply stays in pending_ for the next read. A failure in these steps is logged
 * and closes the connection before false is returned, so the caller has to connect again.
 */
#include "mail/MailConversation.h"

#include "mail/MailSocket.h"
#include "mail/ReplyJudge.h"
#include "platform/Clock.h"

namespace lorrow {

namespace {

constexpr size_t kReplyReceive = 512;
// A multi-line SMTP reply may not grow past this either.
constexpr size_t kReplyLimit = 64 * 1024;
constexpr const char* kMaskedPass = "PASS **********\r\n";

}  // namespace

CMailConversation::CMailConversation(CEngineContext& context) : context_(context) {}

CMailConversation::~CMailConversation() = default;

bool CMailConversation::IsOpen() const {
    return socket_ && socket_->IsOpen();
}

void CMailConversation::Close() {
    if (socket_) {
        socket_->Close();
    }
    // Without this, ReadLine could still hand out a line of the closed connection, since it looks
    // at pending_ before the socket.
    pending_.clear();
}

std::string CMailConversation::SocketErrorText(int code) {
    return SocketErrorDescription(code);
}

std::string CMailConversation::OutgoingDate(std::time_t when) {
    // The offset as printf's "%+02.0d:00" writes it: a precision of 0 prints
    // no digit for 0, so a zero offset is a blank and a plus sign.
    int offset = ZoneOffsetHours(when);
    std::string zone =
        offset == 0 ? " +" : (offset > 0 ? "+" : "-") + std::to_string(offset > 0 ? offset : -offset);
    return FormatLocalTime("%A, %B %d, %Y %H:%M ", when) + zone + ":00";
}

bool CMailConversation::ConnectToServer(int port) {
    const CSettings& settings = context_.settings;
    COperatorUi& ui = context_.ui;
    const std::string& host = port == kSmtpPort ? settings.smtpServer : settings.popServer;

    // The progress window goes quiet by itself while the main window is
    // minimised, and closes when this returns.
    CProgressWindow progress(ui);
    progress.Create();
    progress.SetStatusText("Connecting to <" + host + ">");
    progress.StepIt();

    pending_.clear();
    socket_ = std::make_unique<CMailSocket>(ui);
    if (!socket_->Create()) {
        context_.Log("Cannot create socket");
        if (!ui.IsMainWindowMinimised()) {
            context_.ShowMessage("Cannot create socket");
        }
        // With socket_ empty again, IsOpen is false and later sends and receives fail before
        // touching a socket.
        socket_.reset();
        return false;
    }
    ui.ReadBackFields();
    progress.StepIt();

    CWatchdog::StartTimer(settings.timeOut);
    bool connected = socket_->Connect(host, port);
    CWatchdog::StopTimer();
    if (!connected) {
        std::string text = "Cannot connect to " + host;
        context_.Log(text);
        if (!ui.IsMainWindowMinimised()) {
            context_.ShowMessage(text);
        }
        Close();
        return false;
    }
    // Takes the server's greeting, which has to be read before the first command, or later replies
    // would be matched to the wrong one. It is judged by serverPort, not by the port argument, so
    // the caller must have set both alike.
    if (!ReadReply()) {
        return false;
    }
    if (port == kSmtpPort) {
        // HELO names the SMTP server itself, exactly as configured.
        std::string helo = "HELO " + host + "\r\n";
        progress.SetStatusText(helo);
        if (!SendCommand(helo, LogRule::SendingPrefix, DialogRule::NotWhileMinimised)) {
            return false;
        }
        return ReadReply();
    }
    // POP3 login: PASS goes out only once USER has been accepted.
    std::string user = "USER " + settings.userId + "\r\n";
    progress.SetStatusText(user);
    if (!SendCommand(user, LogRule::SendingPrefix, DialogRule::NotWhileMinimised) || !ReadReply()) {
        return false;
    }
    progress.SetStatusText("PASS");
    if (!SendCommand("PASS " + settings.password + "\r\n", LogRule::FixedText, DialogRule::NotWhileMinimised,
                     "Sending: PASS **********")) {
        return false;
    }
    return ReadReply();
}

bool CMailConversation::SendCommand(const std::string& text, LogRule logRule, DialogRule dialogRule,
                                    std::string_view fixedLogText) {
    // The password never reaches the log or a message: the kept command of a
    // PASS line is its masked form.
    commandText = text.rfind("PASS ", 0) == 0 ? kMaskedPass : text;
    switch (logRule) {
        case LogRule::None:
            break;
        case LogRule::SendingPrefix:
            context_.Log("Sending: " + text);
            break;
        case LogRule::FixedText:
            context_.Log(fixedLogText);
            break;
        case LogRule::Always:
            context_.LogAlways(text);
            break;
    }
    if (SendBytes(text)) {
        return true;
    }
    // The error code is read before the Close below; without a socket object there is none to ask,
    // so kErrNotSocket stands in.
    int error = socket_ ? socket_->LastError() : kErrNotSocket;
    std::string failure =
        "Error \n'" + SocketErrorText(error) + "'\n while sending\n'" + commandText + "'\n to server";
    context_.Log(failure);
    if (dialogRule == DialogRule::Always || !context_.ui.IsMainWindowMinimised()) {
        context_.ShowMessage(failure);
    }
    Close();
    return false;
}

bool CMailConversation::SendBytes(std::string_view bytes) {
    if (!socket_) {
        return false;
    }
    CWatchdog::StartTimer(context_.settings.timeOut);
    bool sent = socket_->Send(bytes);
    CWatchdog::StopTimer();
    return sent;
}

CMailConversation::Received CMailConversation::Receive(std::string& into, size_t size) {
    if (!socket_ || !socket_->IsOpen()) {
        return Received::Closed;
    }
    size_t had = into.size();
    // Room for the receive is added behind the bytes already there and cut back below to what
    // arrived: with 10 bytes held, a size of 512 and 40 received, the length goes 10, 522, 50. A
    // zero or negative result restores the old length.
    into.resize(had + size);
    CWatchdog::StartTimer(context_.settings.timeOut);
    long n = socket_->Receive(into.data() + had, size);
    // Read before StopTimer, as the outcome of this wait; below it takes precedence over n.
    bool timedOut = CWatchdog::TimedOut();
    CWatchdog::StopTimer();
    into.resize(had + (n > 0 ? static_cast<size_t>(n) : 0));
    if (timedOut) {
        return Received::TimedOut;
    }
    // A socket error other than the time-out counts as a closed connection.
    return n > 0 ? Received::Data : Received::Closed;
}

// Returns the first line of pending_, receiving more until an LF shows up. The LF counts towards
// the limit: at index 4095 it ends an accepted line of 4096 bytes, at index 4096 the line is
// TooLong.
CMailConversation::LineRead CMailConversation::ReadLine(std::string& line) {
    size_t searched = 0;
    for (;;) {
        size_t end = pending_.find('\n', searched);
        if (end != std::string::npos && end < kLineLimit) {
            line.assign(pending_, 0, end + 1);
            pending_.erase(0, end + 1);
            return LineRead::Line;
        }
        if (pending_.size() >= kLineLimit) {
            // The oversized bytes stay in pending_; ReadReplyText then refuses the line, and the
            // Close in Refuse discards them.
            line.assign(pending_, 0, kLineLimit);
            return LineRead::TooLong;
        }
        // The bytes searched so far hold no LF, so the next search starts at the new ones.
        searched = pending_.size();
        switch (Receive(pending_, kReplyReceive)) {
            case Received::Data:
                break;
            case Received::TimedOut:
                return LineRead::TimedOut;
            case Received::Closed:
                return LineRead::Closed;
        }
    }
}

void CMailConversation::ReportReceiveFailure(const std::string& point) {
    int error = socket_ ? socket_->LastError() : 0;
    std::string text = "Error \n'" + SocketErrorText(error) + "'\nduring receive.";
    context_.Log(text);
    context_.ShowMessage(text);
    Close();
    context_.LogAlways("Sockect closed Lorrow - point " + point);
}

void CMailConversation::Refuse(const std::string& reply) {
    std::string text = "Error on reply: " + reply;
    context_.Log(text);
    context_.ShowMessage(text);
    Close();
}

// Joins lines into one reply. Off the SMTP port the first line judged is the whole reply; on it,
// lines are added while IsSmtpContinuation holds, so "250-a" and then "250 b" give one reply of
// two lines.
bool CMailConversation::ReadReplyText(std::string& reply) {
    reply.clear();
    std::string line;
    // One stray line (a lone line end, the tail of something earlier) is
    // dropped; the next line is judged whatever it is.
    std::string point = "1";
    for (int attempt = 0;; ++attempt) {
        LineRead read = ReadLine(line);
        if (read == LineRead::TimedOut) {
            Close();
            context_.LogAlways("Sockect closed Lorrow - point " + point);
            return false;
        }
        if (read == LineRead::Closed) {
            ReportReceiveFailure(point + ".1");
            return false;
        }
        if (read == LineRead::TooLong) {
            Refuse(line);
            return false;
        }
        reply += line;
        // A line holds at least its LF, so line[0] exists. The continue raises attempt to 1, which
        // is why only one line can be dropped.
        if (attempt == 0 && !IsReplyStart(line[0])) {
            reply.clear();
            point = "2";
            continue;
        }
        if (serverPort != kSmtpPort || !IsSmtpContinuation(line)) {
            return true;
        }
        if (reply.size() > kReplyLimit) {
            Refuse(reply.substr(0, kLineLimit));
            return false;
        }
        attempt = 1;  // continuation lines are never stray
    }
}

bool CMailConversation::ReadReply() {
    // Emptied first, so that after a failure no earlier reply can be taken for this one.
    lastReply.clear();
    std::string reply;
    if (!ReadReplyText(reply)) {
        return false;
    }
    if (!IsAcceptedReply(serverPort, reply)) {
        Refuse(reply);
        return false;
    }
    lastReply = reply;
    context_.Log("Reply: " + reply);
    return true;
}

void CMailConversation::Status(const std::string& text) {
    if (progress_ != nullptr) {
        progress_->SetStatusText(text);
    }
}

void CMailConversation::Advance() {
    if (progress_ != nullptr) {
        progress_->StepIt();
    }
}

}  // namespace lorrow
