#include "mail/SmtpTransaction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>

#include "mail/BodyCanonicaliser.h"
#include "mail/SaslOAuth.h"
#include "mail/SmtpLogin.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/ProgressWindow.h"

namespace lorrow {

namespace {

constexpr size_t kBodyRead = 512;
// The body is read in small pieces but handed to the socket in larger ones:
// one send per piece would cost a system call and a segment for every 512
// bytes of every message to every batch.
constexpr size_t kBodySendChunk = 16384;
constexpr long long kBodyReadAhead = 65536;

// OneLine - a value for a command or header line: CR, LF and NUL taken from
// a received message or a member record become blanks, so no value can end
// the line early or add a line of its own.
std::string OneLine(std::string value) {
    for (char& c : value) {
        if (c == '\r' || c == '\n' || c == '\0') {
            c = ' ';
        }
    }
    return value;
}

std::string Upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// CFileCloser - closes a descriptor on every way out.
class CFileCloser {
public:
    explicit CFileCloser(int fd) : fd_(fd) {}
    ~CFileCloser() { ::close(fd_); }
    CFileCloser(const CFileCloser&) = delete;
    CFileCloser& operator=(const CFileCloser&) = delete;

private:
    int fd_;
};

}  // namespace

std::string CSmtpTransaction::OutgoingDate(std::time_t when) {
    // The offset as printf's "%+02.0d:00" writes it: a precision of 0 prints
    // no digit for 0, so a zero offset is a blank and a plus sign.
    int offset = ZoneOffsetHours(when);
    std::string zone =
        offset == 0 ? " +" : (offset > 0 ? "+" : "-") + std::to_string(offset > 0 ? offset : -offset);
    return FormatLocalTime("%A, %B %d, %Y %H:%M ", when) + zone + ":00";
}

std::string CSmtpTransaction::SenderAddress() const {
    return "<" + OneLine(context_.settings.emailAddress) + ">";
}

std::string CSmtpTransaction::RecipientCommand(const std::string& address) {
    return "RCPT TO:<" + OneLine(address) + ">\r\n";
}

SmtpCapabilities CSmtpTransaction::ParseCapabilities(const std::string& reply) {
    // RFC 5321 section 4.1.1.1: the first line greets, each further line
    // names one extension keyword with its parameters.
    SmtpCapabilities capabilities;
    capabilities.extended = true;
    size_t start = reply.find('\n');
    while (start != std::string::npos && start + 1 < reply.size()) {
        size_t end = reply.find('\n', start + 1);
        std::string line =
            reply.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        start = end;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.pop_back();
        }
        if (line.size() < 4) {
            continue;
        }
        std::string text = Upper(line.substr(4));
        std::string keyword = text.substr(0, text.find(' '));
        std::string parameters = keyword.size() < text.size() ? text.substr(keyword.size() + 1) : "";
        if (keyword == "PIPELINING") {
            capabilities.pipelining = true;
        } else if (keyword == "STARTTLS") {
            capabilities.startTls = true;
        } else if (keyword == "8BITMIME") {
            capabilities.eightBitMime = true;
        } else if (keyword == "AUTH") {
            capabilities.authMechanisms = parameters;
        } else if (keyword == "SIZE") {
            long long size = 0;
            for (char c : parameters) {
                if (c < '0' || c > '9' || size > (1LL << 50)) {
                    break;
                }
                size = size * 10 + (c - '0');
            }
            capabilities.sizeLimit = size;
        }
    }
    return capabilities;
}

bool CSmtpTransaction::Open(Greeting greeting) {
    const CSettings& settings = context_.settings;
    const std::string& host = settings.smtpServer;
    capabilities_ = SmtpCapabilities{};
    serverClosed_ = false;
    ConnectionSecurity security = SecurityOf(settings.smtpSecurity);
    SmtpLoginMode login = LoginModeOf(settings.smtpLogin);
    // A security or a login needs the server's extensions.
    if (security != ConnectionSecurity::None || login != SmtpLoginMode::None) {
        greeting = Greeting::Ehlo;
    }
    // The progress window goes quiet by itself while the main window is
    // minimised, and closes when this returns.
    CProgressWindow progress(context_.ui);
    progress.Create();
    TlsStart tls{security == ConnectionSecurity::Tls,
                 TrustedFingerprintFor(settings.smtpTrustedCertificate, host)};
    if (!connection_.Connect(Protocol::Smtp, host, SmtpPortFor(settings.smtpPort, security), progress, tls)) {
        return false;
    }
    // HELO and EHLO name the SMTP server itself, exactly as configured.
    std::string command = (greeting == Greeting::Ehlo ? "EHLO " : "HELO ") + host + "\r\n";
    progress.SetStatusText(command);
    if (!Hello(greeting, host)) {
        return false;
    }
    if (security == ConnectionSecurity::StartTls) {
        progress.SetStatusText("STARTTLS");
        if (!StartTls(host)) {
            return false;
        }
    }
    if (login == SmtpLoginMode::None) {
        return true;
    }
    progress.SetStatusText("AUTH");
    if (login == SmtpLoginMode::OAuth) {
        return Authenticate(SmtpOAuthUser(settings), {}, SmtpPortFor(settings.smtpPort, security));
    }
    bool own = login == SmtpLoginMode::OwnLogin;
    return Authenticate(own ? settings.smtpUserId : settings.userId,
                        own ? settings.smtpPassword : settings.password);
}

bool CSmtpTransaction::StartTls(const std::string& host) {
    // No fallback to plain text (RFC 3207 section 6): a server that does not
    // offer STARTTLS, or refuses it, ends the conversation.
    if (!capabilities_.startTls) {
        connection_.ReportFailure("The SMTP server " + host +
                                  " does not offer STARTTLS; nothing was sent in clear and the connection "
                                  "was closed");
        return false;
    }
    if (!connection_.SendCommand("STARTTLS\r\n", LogRule::SendingPrefix, DialogRule::NotWhileMinimised)) {
        return false;
    }
    std::string reply;
    if (!connection_.ReadReplyText(reply)) {
        return false;
    }
    if (reply.substr(0, 3) != "220") {
        connection_.ReportFailure("The SMTP server " + host + " refused STARTTLS: " + reply);
        return false;
    }
    context_.Log("Reply: " + CServerConnection::Printable(reply));
    if (!connection_.StartTls()) {
        return false;
    }
    // RFC 3207 section 4.2: what the server offered before TLS is forgotten
    // and asked again inside it.
    capabilities_ = SmtpCapabilities{};
    return Hello(Greeting::Ehlo, host);
}

bool CSmtpTransaction::Authenticate(const std::string& user, const std::string& password, int oauthPort) {
    const std::string& host = context_.settings.smtpServer;
    if (!capabilities_.extended) {
        connection_.ReportFailure("The SMTP server " + host +
                                  " does not answer EHLO, so Lorrow cannot log in");
        return false;
    }
    if (capabilities_.authMechanisms.empty()) {
        connection_.ReportFailure("The SMTP server " + host + " offers no login (AUTH)" +
                                  (connection_.IsSecure() ? "" : " without TLS"));
        return false;
    }
    if (oauthPort != 0) {
        COAuthLogin login(context_, connection_);
        return login.Smtp(capabilities_.authMechanisms, user, oauthPort);
    }
    CSmtpLogin login(context_, connection_);
    return login.Login(capabilities_.authMechanisms, user, password);
}

bool CSmtpTransaction::Hello(Greeting greeting, const std::string& host) {
    if (greeting == Greeting::Helo) {
        return connection_.SendCommand("HELO " + host + "\r\n", LogRule::SendingPrefix,
                                       DialogRule::NotWhileMinimised) &&
               ReadAccepted();
    }
    if (!connection_.SendCommand("EHLO " + host + "\r\n", LogRule::SendingPrefix,
                                 DialogRule::NotWhileMinimised)) {
        return false;
    }
    std::string reply;
    if (!connection_.ReadReplyText(reply)) {
        return false;
    }
    if (IsAcceptedReply(Protocol::Smtp, reply)) {
        context_.Log("Reply: " + CServerConnection::Printable(reply));
        capabilities_ = ParseCapabilities(reply);
        return true;
    }
    if (IsClosingReply(reply)) {
        NoteClosing(reply);
        return false;
    }
    if (!IsSmtpNegative(reply)) {
        connection_.Refuse(reply);
        return false;
    }
    // A server that does not know EHLO is greeted the old way.
    context_.Log("Error on reply: " + CServerConnection::Printable(reply));
    return Hello(Greeting::Helo, host);
}

bool CSmtpTransaction::MailFrom() {
    connection_.Status("MAIL FROM:");
    connection_.Advance();
    std::string command = MailFromCommand();
    connection_.Status(command);
    return connection_.SendCommand(command, LogRule::SendingPrefix, DialogRule::Always) && ReadAccepted();
}

std::string CSmtpTransaction::MailFromCommand() const {
    std::string body = eightBitBody_ && capabilities_.eightBitMime ? " BODY=8BITMIME" : "";
    return "MAIL FROM: " + SenderAddress() + body + "\r\n";
}

RecipientResult CSmtpTransaction::RcptTo(const std::string& address, const std::string& progressPrefix,
                                         const std::string& logPrefix) {
    std::string command = RecipientCommand(address);
    connection_.Status(progressPrefix + command);
    if (!connection_.SendCommand(command, LogRule::FixedText, DialogRule::Always, logPrefix + command)) {
        return RecipientResult::Failed;
    }
    // A recipient the server will not take does not end the transaction: the
    // others still get the mail.
    return ReadJudgedReply(JudgeRecipientReply);
}

RecipientResult CSmtpTransaction::ReadJudgedReply(RecipientResult (*judge)(std::string_view)) {
    std::string reply;
    if (!connection_.ReadReplyText(reply)) {
        return RecipientResult::Failed;
    }
    RecipientResult result = judge(reply);
    if (result == RecipientResult::Accepted) {
        context_.Log("Reply: " + CServerConnection::Printable(reply));
    } else if (result == RecipientResult::Failed) {
        connection_.Refuse(reply);
    } else if (IsClosingReply(reply)) {
        NoteClosing(reply);
    } else {
        context_.Log("Error on reply: " + CServerConnection::Printable(reply));
        lastRefusal_ = reply;
    }
    return result;
}

bool CSmtpTransaction::ReadAccepted() {
    std::string closing;
    if (connection_.ReadReplyOrClosing(closing)) {
        return true;
    }
    if (!closing.empty()) {
        NoteClosing(closing);
    }
    return false;
}

void CSmtpTransaction::NoteClosing(const std::string& reply) {
    // The server's limit, not a fault: the delivery reports it once, as a
    // stop, and goes on at the next check.
    context_.Log("Error on reply: " + CServerConnection::Printable(reply));
    lastRefusal_ = reply;
    serverClosed_ = true;
    connection_.Close();
}

bool CSmtpTransaction::Reset() {
    return connection_.SendCommand("RSET\r\n", LogRule::SendingPrefix, DialogRule::Always) && ReadAccepted();
}

void CSmtpTransaction::Quit() {
    if (!connection_.SendCommand("QUIT\r\n", LogRule::None, DialogRule::NotWhileMinimised)) {
        return;
    }
    context_.Log("Sending: QUIT");
    // The answer to QUIT is not read: the conversation is over.
    connection_.ShutDown();
}

bool CSmtpTransaction::SendData(const SmtpHeaders& headers, const std::string& preamble,
                                const std::string& fileName) {
    connection_.Status("Preparing message..");
    connection_.Advance();
    if (!connection_.SendCommand("DATA\r\n", LogRule::SendingPrefix, DialogRule::Always) || !ReadAccepted()) {
        return false;
    }
    return SendMessageText(headers, preamble, fileName);
}

bool CSmtpTransaction::SendMessageText(const SmtpHeaders& headers, const std::string& preamble,
                                       const std::string& fileName) {
    // The header lines, the preamble, the body and the end line leave in as
    // few sends as their size allows; each line is logged as it is added,
    // as when each had a send of its own. A send that fails names the last
    // line before the body, as it did when that line had been sent alone.
    std::string out;
    std::string lastLine;
    auto add = [&](const std::string& line) {
        context_.Log("Sending: " + line);
        out += line;
        lastLine = line;
    };
    add("Date: " + OneLine(headers.date) + "\r\n");
    add("From: " + OneLine(headers.from) + "\r\n");
    add("Subject: " + OneLine(headers.subject) + "\r\n");
    add("To: " + OneLine(headers.to) + "\r\n");
    for (const std::string& line : headers.extra) {
        add(OneLine(line) + "\r\n");
    }
    if (context_.settings.insertBlankLine != 0) {
        context_.Log("Sending: blank line");
        out += "\r\n";
        lastLine = "\r\n";
    }
    // The body starts a line unless a preamble without a final line end
    // leaves one open.
    bool bodyAtLineStart = true;
    if (!preamble.empty()) {
        std::string text = CBodyCanonicaliser::Canonical("\r\n\r\n" + preamble);
        bodyAtLineStart = text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
        add(text);
    }
    if (!SendBodyFile(fileName, headers.bodyFileOffset, bodyAtLineStart, lastLine, out)) {
        return false;
    }
    if (endOfDataGate_) {
        endOfDataGate_();
    }
    context_.Log("Sending: Message termination '.'");
    bool endLineOnly = out.empty();
    out += "\r\n.\r\n";
    return connection_.SendCommandGroup(out, endLineOnly ? std::string("\r\n.\r\n") : lastLine) &&
           ReadAccepted();
}

bool CSmtpTransaction::SendBodyFile(const std::string& fileName, long long offset, bool bodyAtLineStart,
                                    const std::string& lastLine, std::string& out) {
    std::string path = ResolveName(fileName);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        connection_.ReportFailure("Unable to open file:\n" + fileName);
        return false;
    }
    CFileCloser closer(fd);
    struct stat st {};
    long long length = ::fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
    // The file's own header lines went out with the header block; a file
    // too short for them now changed since, and its body is not sent.
    if (offset > 0) {
        if (offset > length || ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) != offset) {
            connection_.ReportFailure("Unable to read file:\n" + fileName);
            return false;
        }
        length -= offset;
    }
    connection_.Status("Sending: " + fileName);
    if (CProgressWindow* progress = connection_.Progress()) {
        progress->SetRange(0, static_cast<int>(length / static_cast<long long>(kBodyRead) + 1));
        progress->SetStep(1);
    }
    context_.Log("Sending: " + fileName);

    // Read in large pieces, but stepped, converted and logged per 512 bytes
    // as the progress window counts them.
    CBodyCanonicaliser canonicaliser(bodyAtLineStart);
    // Not cleared first: only the bytes read are looked at.
    const size_t bufferSize = static_cast<size_t>(std::clamp<long long>(length, 1, kBodyReadAhead));
    std::unique_ptr<char[]> buffer(new char[bufferSize]);
    long long sent = 0;
    bool last = false;
    while (!last) {
        ssize_t n = 0;
        if (sent < length) {
            size_t want = static_cast<size_t>(std::min<long long>(length - sent, bufferSize));
            n = ::read(fd, buffer.get(), want);
        }
        if (n < 0) {
            // A body cut short by a read error must not reach anyone: the
            // transaction ends without its end line, so the server drops it.
            connection_.ReportFailure("Unable to read file:\n" + fileName +
                                      "\nReason code: " + std::to_string(FileErrorReason(errno)));
            return false;
        }
        // The file ends at the length taken above, or earlier when it shrank.
        last = n == 0 || sent + n >= length;
        for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(kBodyRead)) {
            size_t piece = std::min(kBodyRead, static_cast<size_t>(n - at));
            connection_.Advance();
            canonicaliser.Feed(std::string_view(buffer.get() + at, piece), out);
            context_.Log("Send Loop for " + fileName);
        }
        sent += n;
        if (last) {
            canonicaliser.Finish(out);
        } else if (out.size() >= kBodySendChunk) {
            if (!connection_.SendCommandGroup(out, lastLine)) {
                return false;
            }
            out.clear();
        }
    }
    return true;
}

}  // namespace lorrow
