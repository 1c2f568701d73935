#include "mail/ServerConnection.h"

#include <algorithm>
#include <climits>

#include "mail/MailSocket.h"

namespace lorrow {

namespace {

constexpr size_t kReplyReceive = 512;
constexpr size_t kMessageReceive = 4095;
// A multi-line SMTP reply may not grow past this either.
constexpr size_t kReplyLimit = 64 * 1024;
constexpr const char* kMaskedPass = "PASS **********\r\n";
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

CServerConnection::CServerConnection(CEngineContext& context) : context_(context) {}

CServerConnection::~CServerConnection() = default;

long long CServerConnection::TimeOutMilliseconds() const {
    return static_cast<long long>(context_.settings.timeOut) * 1000;
}

bool CServerConnection::IsOpen() const {
    return socket_ && socket_->IsOpen();
}

void CServerConnection::Close() {
    if (socket_) {
        socket_->Close();
    }
    pending_.clear();
}

void CServerConnection::ShutDown() {
    if (socket_) {
        socket_->ShutDown();
    }
    Close();
}

std::string CServerConnection::SocketErrorText(int code) {
    return SocketErrorDescription(code);
}

std::string CServerConnection::Printable(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        unsigned char byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\r' && c != '\n' && c != '\t') || byte == 0x7F) {
            c = '?';
        }
    }
    return out;
}

std::string CServerConnection::Excerpt(std::string_view text) {
    return std::string(text.substr(0, kExcerptLength)) + "...";
}

void CServerConnection::CancelByOperator() {
    cancelledByOperator_ = true;
    if (socket_) {
        socket_->CancelBlockingCall();
    }
}

void CServerConnection::NoteFailure(FailureKind kind, const std::string& reason) {
    // The first note of a conversation names the cause; the reports that
    // follow from it do not replace it.
    if (noted_ || cancelledByOperator_) {
        return;
    }
    noted_ = true;
    CFailureReport& report = context_.lastFailure;
    report.kind = kind;
    report.protocol = protocol_ == Protocol::Smtp ? "SMTP" : "POP3";
    report.server = host_;
    report.port = port_;
    size_t end = commandText_.find_first_of(" \r\n");
    report.step = commandText_.substr(0, end);
    report.reason = reason;
    report.timeOut = context_.settings.timeOut;
}

void CServerConnection::ReportFailure(const std::string& text, DialogRule dialogRule) {
    if (cancelledByOperator_) {
        // Whatever failed did so because the operator stopped it.
        Close();
        return;
    }
    NoteFailure(FailureKind::Protocol, Printable(text));
    // Failure texts quote what the server sent.
    std::string shown = Printable(text);
    context_.Log(shown);
    if (dialogRule == DialogRule::Always || !context_.ui.IsMainWindowMinimised()) {
        context_.ShowMessage(shown);
    }
    Close();
}

bool CServerConnection::PasswordMayGoOut() {
    if (!IsOpen()) {
        return false;
    }
    if (IsSecure() || socket_->PeerIsLoopback() || context_.settings.allowPlainLogin != 0) {
        return true;
    }
    bool pop = protocol_ == Protocol::Pop3;
    ReportFailure(std::string("The ") + (pop ? "POP3" : "SMTP") + " server " + host_ +
                  " is not a loopback address and the connection is not secured, so the password was not "
                  "sent (it would cross the network readable) and the connection was closed: choose " +
                  (pop ? "STLS or TLS as the POP3 Security" : "STARTTLS or TLS as the SMTP Security") +
                  ", or set \"Allow Plain Login\" (Setup page) on a network you trust");
    return false;
}

void CServerConnection::Refuse(const std::string& reply) {
    // A refusal of the login commands is a refused login.
    for (const char* login : {"USER", "PASS", "AUTH", "APOP"}) {
        if (commandText_.rfind(login, 0) == 0) {
            NoteFailure(FailureKind::LoginRefused, Printable(reply));
        }
    }
    ReportFailure("Error on reply: " + reply);
}

void CServerConnection::RefuseTooLong(std::string_view text) {
    ReportFailure("Error on reply: reply too long: " + Excerpt(text));
}

void CServerConnection::ReportSendFailure(DialogRule dialogRule) {
    int error = socket_ ? socket_->LastError() : kErrNotSocket;
    ReportFailure(
        "Error \n'" + SocketErrorText(error) + "'\n while sending\n'" + commandText_ + "'\n to server",
        dialogRule);
}

void CServerConnection::ReportReceiveFailure(const std::string& point) {
    if (cancelledByOperator_) {
        Close();
        return;
    }
    int error = socket_ ? socket_->LastError() : 0;
    ReportFailure("Error \n'" + SocketErrorText(error) + "'\nduring receive.");
    context_.LogAlways("Sockect closed Lorrow - point " + point);
}

void CServerConnection::ReportTimeOut(const std::string& pointLine) {
    NoteFailure(FailureKind::TimedOut, {});
    // The watchdog has shown its own text.
    Close();
    context_.LogAlways(pointLine);
}

bool CServerConnection::Connect(Protocol protocol, const std::string& host, int port,
                                CProgressWindow& progress, const TlsStart& tls) {
    COperatorUi& ui = context_.ui;
    protocol_ = protocol;
    host_ = host;
    port_ = port;
    noted_ = false;
    pin_ = tls.pinnedFingerprint;
    certificateRefused_ = false;
    cancelledByOperator_ = false;
    progress.SetStatusText("Connecting to <" + host + ">");
    progress.StepIt();

    pending_.clear();
    lastReply_.clear();
    socket_ = std::make_unique<CMailSocket>(ui);
    if (!socket_->Create()) {
        socket_.reset();
        ReportFailure("Cannot create socket", DialogRule::NotWhileMinimised);
        return false;
    }
    ui.ReadBackFields();
    progress.StepIt();

    socket_->StartTimer(TimeOutMilliseconds());
    bool connected = socket_->Connect(host, port);
    socket_->StopTimer();
    if (!connected) {
        int error = socket_->LastError();
        NoteFailure(error == kErrHostNotFound  ? FailureKind::HostNotFound
                    : error == kErrConnRefused ? FailureKind::Refused
                    : error == kErrTimedOut    ? FailureKind::TimedOut
                                               : FailureKind::Protocol,
                    SocketErrorText(error));
        ReportFailure("Cannot connect to " + host, DialogRule::NotWhileMinimised);
        return false;
    }
    if (tls.fromFirstByte && !Handshake()) {
        return false;
    }
    return ReadReply();
}

bool CServerConnection::IsSecure() const {
    return socket_ && socket_->TlsActive();
}

std::string CServerConnection::PeerFingerprint() const {
    return socket_ ? socket_->PeerFingerprint() : std::string();
}

bool CServerConnection::StartTls() {
    if (!IsOpen()) {
        return false;
    }
    // RFC 3207 section 4 / RFC 2595 section 4: the client's next bytes are
    // its handshake. Whatever the server sent after its reply was written
    // before TLS by someone on the path: never data of the secure session.
    if (!pending_.empty() || socket_->HasUnreadBytes()) {
        ReportFailure("The server " + host_ +
                      " sent data after accepting TLS and before the TLS handshake; the connection was "
                      "closed (someone on the path may be injecting commands)");
        return false;
    }
    return Handshake();
}

bool CServerConnection::Handshake() {
    certificateRefused_ = false;
    // The whole handshake, however the server spreads it out.
    socket_->StartTimer(TimeOutMilliseconds());
    bool secured = socket_->StartTls(host_, pin_);
    bool timedOut = socket_->TimedOut();
    socket_->StopTimer();
    if (secured) {
        context_.Log("TLS with " + host_ + " established");
        return true;
    }
    if (timedOut) {
        ReportTimeOut("Sockect closed Lorrow - point TLS");
        return false;
    }
    if (socket_->LastError() == kErrTls) {
        certificateRefused_ = socket_->TlsCertificateRefused();
        NoteFailure(FailureKind::Tls, socket_->TlsFailureText());
        ReportFailure(socket_->TlsFailureText());
    } else {
        ReportFailure("Error \n'" + SocketErrorText(socket_->LastError()) +
                      "'\nduring the TLS handshake with " + host_);
    }
    return false;
}

bool CServerConnection::SendCommand(const std::string& text, LogRule logRule, DialogRule dialogRule,
                                    std::string_view fixedLogText) {
    // The password never reaches the log or a message: the kept command of a
    // PASS line is its masked form.
    commandText_ = text.rfind("PASS ", 0) == 0 ? kMaskedPass : text;
    // The command's entry is written once its bytes have left, while the
    // server works on it: the same entry in the same place of the log, but
    // not on the way of the round trip.
    bool sent = SendBytes(text);
    LogCommand(text, logRule, fixedLogText);
    if (sent) {
        return true;
    }
    ReportSendFailure(dialogRule);
    return false;
}

void CServerConnection::LogCommand(const std::string& text, LogRule logRule, std::string_view fixedLogText) {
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
}

void CServerConnection::CommandSentAhead(const std::string& text, LogRule logRule) {
    commandText_ = text;
    LogCommand(text, logRule);
}

bool CServerConnection::SendCommandGroup(std::string_view lines, const std::string& firstLine,
                                         bool acknowledgeAtOnce) {
    commandText_ = firstLine;
    if (!SendData(lines)) {
        return false;
    }
    if (acknowledgeAtOnce) {
        socket_->AcknowledgeAtOnce();
    }
    return true;
}

bool CServerConnection::SendSecret(const std::string& text, const std::string& maskedText,
                                   DialogRule dialogRule) {
    commandText_ = maskedText;
    std::string logged = maskedText;
    while (!logged.empty() && (logged.back() == '\n' || logged.back() == '\r')) {
        logged.pop_back();
    }
    context_.Log("Sending: " + logged);
    if (SendBytes(text)) {
        return true;
    }
    ReportSendFailure(dialogRule);
    return false;
}

bool CServerConnection::SendData(std::string_view bytes) {
    if (SendBytes(bytes)) {
        return true;
    }
    ReportSendFailure(DialogRule::Always);
    return false;
}

bool CServerConnection::SendBytes(std::string_view bytes) {
    if (!socket_ || cancelledByOperator_) {
        return false;
    }
    socket_->StartTimer(TimeOutMilliseconds());
    bool sent = socket_->Send(bytes);
    socket_->StopTimer();
    return sent;
}

CServerConnection::Received CServerConnection::Receive(std::string& into, size_t size) {
    if (!socket_ || !socket_->IsOpen() || cancelledByOperator_) {
        return Received::Closed;
    }
    long long wait = replyTimer_.WaitMilliseconds();
    if (wait <= 0) {
        // The reply's time ran out between waits: the same notice as when
        // it runs out during one.
        context_.ui.ShowTimedMessage(CMailSocket::kTimeoutText, "");
        return Received::TimedOut;
    }
    size_t had = into.size();
    into.resize(had + size);
    socket_->StartTimer(wait);
    long n = socket_->Receive(into.data() + had, size);
    bool timedOut = socket_->TimedOut();
    socket_->StopTimer();
    into.resize(had + (n > 0 ? static_cast<size_t>(n) : 0));
    if (timedOut) {
        return Received::TimedOut;
    }
    if (n > 0) {
        replyTimer_.Received(static_cast<size_t>(n));
    }
    // A socket error other than the time-out counts as a closed connection.
    return n > 0 ? Received::Data : Received::Closed;
}

CServerConnection::LineRead CServerConnection::ReadLine(std::string& line) {
    size_t searched = 0;
    for (;;) {
        size_t end = pending_.find('\n', searched);
        if (end != std::string::npos && end < kLineLimit) {
            line.assign(pending_, 0, end + 1);
            pending_.erase(0, end + 1);
            return LineRead::Line;
        }
        if (pending_.size() >= kLineLimit) {
            line.assign(pending_, 0, kLineLimit);
            return LineRead::TooLong;
        }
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

bool CServerConnection::ReadReplyText(std::string& reply) {
    reply.clear();
    lastReply_.clear();
    replyTimer_.Begin(CReplyTimer::Kind::Reply, context_.settings.timeOut);
    std::string line;
    // One stray line (a lone line end, the tail of something earlier) is
    // dropped; the next line is judged whatever it is.
    std::string point = "1";
    for (int attempt = 0;; ++attempt) {
        LineRead read = ReadLine(line);
        if (read == LineRead::TimedOut) {
            ReportTimeOut("Sockect closed Lorrow - point " + point);
            return false;
        }
        if (read == LineRead::Closed) {
            ReportReceiveFailure(point + ".1");
            return false;
        }
        if (read == LineRead::TooLong) {
            RefuseTooLong(line);
            return false;
        }
        reply += line;
        if (attempt == 0 && !IsReplyStart(line[0])) {
            reply.clear();
            point = "2";
            continue;
        }
        if (protocol_ != Protocol::Smtp || !IsSmtpContinuation(line)) {
            return true;
        }
        if (reply.size() > kReplyLimit) {
            RefuseTooLong(reply);
            return false;
        }
        attempt = 1;  // continuation lines are never stray
    }
}

bool CServerConnection::ReadReply() {
    std::string reply;
    return ReadReplyText(reply) && AcceptReply(reply);
}

bool CServerConnection::ReadReplyOrClosing(std::string& closing) {
    closing.clear();
    std::string reply;
    if (!ReadReplyText(reply)) {
        return false;
    }
    if (protocol_ == Protocol::Smtp && IsClosingReply(reply)) {
        closing = std::move(reply);
        return false;
    }
    return AcceptReply(reply);
}

bool CServerConnection::AcceptReply(const std::string& reply) {
    if (!IsAcceptedReply(protocol_, reply)) {
        Refuse(reply);
        return false;
    }
    lastReply_ = reply;
    context_.Log("Reply: " + Printable(reply));
    return true;
}

bool CServerConnection::ReadListLines(std::string& lines) {
    lines.clear();
    std::string line;
    for (;;) {
        LineRead read = ReadLine(line);
        if (read == LineRead::TimedOut) {
            ReportTimeOut("Sockect closed Lorrow - point 3");
            return false;
        }
        if (read == LineRead::Closed) {
            ReportReceiveFailure("3.1");
            return false;
        }
        if (read == LineRead::TooLong || lines.size() + line.size() > kReplyLimit) {
            Refuse(line.substr(0, kLineLimit));
            return false;
        }
        if (line == ".\r\n" || line == ".\n") {
            context_.Log("Reply: " + Printable(lines));
            return true;
        }
        lines += line;
    }
}

bool CServerConnection::ReadMultiline(std::string& result, size_t refuseBeyond) {
    const CSettings& settings = context_.settings;
    result.clear();
    lastReply_.clear();
    replyTimer_.Begin(CReplyTimer::Kind::Transfer, settings.timeOut);

    // The first piece: what the reply reader kept after the previous reply, or
    // one receive. The status line must be complete to be judged.
    std::string text;
    text.swap(pending_);
    while (text.find('\n') == std::string::npos) {
        if (text.size() >= kLineLimit) {
            RefuseTooLong(text);
            return false;
        }
        Received got = Receive(text, kMessageReceive);
        if (got == Received::TimedOut) {
            ReportTimeOut("Sockect closed Lorrow - point 4");
            return false;
        }
        if (got == Received::Closed) {
            ReportReceiveFailure("4.1");
            return false;
        }
    }
    if (!IsAcceptedReply(protocol_, text.substr(0, text.find('\n') + 1))) {
        ReportFailure(text);
        return false;
    }

    bool limited = settings.limitMessageSize != 0;
    size_t limit = settings.maxMessageSize > 0 ? static_cast<size_t>(settings.maxMessageSize) : 0;
    long long size = ExpectedSize(text);
    // Reserve for the announced size so a large message is not copied as it
    // grows; a lying server costs at most a bounded reservation, and a reply
    // that is refused beyond a bound never reserves past it.
    long long reserveCap = 64LL << 20;
    if (refuseBeyond > 0) {
        reserveCap = std::min<long long>(reserveCap, static_cast<long long>(refuseBeyond) + 4096);
    }
    long long wanted = std::min(limited ? static_cast<long long>(limit) + 4096 : size + 4096, reserveCap);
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
            ReportTimeOut("Time out, sockect closed Lorrow - point 5");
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
            if (message.size() + piece.size() > message.capacity()) {
                // Grow by half rather than doubling: a message larger than
                // its reservation costs at most half again its size.
                message.reserve(message.capacity() + message.capacity() / 2 + piece.size());
            }
            message += piece;
        }
        if (refuseBeyond > 0 && message.size() > refuseBeyond) {
            RefuseTooLong(message);
            return false;
        }
        context_.LogAlways("Loop looking for end of message..");
    }
    if (progress) {
        progress->Destroy();
    }
    if (limited && message.size() >= limit) {
        message.resize(limit);
    }
    result = std::move(message);
    return true;
}

void CServerConnection::Status(const std::string& text) {
    if (progress_ != nullptr) {
        progress_->SetStatusText(text);
    }
}

void CServerConnection::Advance() {
    if (progress_ != nullptr) {
        progress_->StepIt();
    }
}

}  // namespace lorrow
