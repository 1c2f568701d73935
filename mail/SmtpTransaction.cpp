// The SMTP side of the conversation: one transaction of MAIL FROM, RCPT TO,
// DATA, the header block, the body file and the end (RFC 5321).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mail/BodyCanonicaliser.h"
#include "mail/MailConversation.h"
#include "mail/MailSocket.h"
#include "mail/ReplyJudge.h"
#include "platform/Clock.h"
#include "platform/Files.h"

namespace lorrow {

namespace {

constexpr size_t kBodyRead = 512;
// The body is read in small pieces but handed to the socket in larger ones:
// one send per piece would cost a system call and a segment for every 512
// bytes of every message to every batch.
constexpr size_t kBodySendChunk = 16384;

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

}  // namespace

bool CMailConversation::SendMailFrom() {
    Status("MAIL FROM:");
    Advance();
    context_.message.msgFrom = "<" + OneLine(context_.settings.emailAddress) + ">";
    std::string command = "MAIL FROM: " + context_.message.msgFrom + "\r\n";
    Status(command);
    if (!SendCommand(command, LogRule::SendingPrefix, DialogRule::Always)) {
        return false;
    }
    return ReadReply();
}

RecipientResult CMailConversation::SendRcptTo(const std::string& address, const std::string& progressPrefix,
                                              const std::string& logPrefix) {
    std::string command = "RCPT TO:<" + OneLine(address) + ">\r\n";
    Status(progressPrefix + command);
    if (!SendCommand(command, LogRule::FixedText, DialogRule::Always, logPrefix + command)) {
        return RecipientResult::Failed;
    }
    lastReply.clear();
    std::string reply;
    if (!ReadReplyText(reply)) {
        return RecipientResult::Failed;
    }
    if (IsAcceptedReply(serverPort, reply)) {
        lastReply = reply;
        context_.Log("Reply: " + reply);
        return RecipientResult::Accepted;
    }
    // A recipient the server will not take does not end the transaction: the
    // others still get the mail.
    if (IsSmtpNegative(reply)) {
        context_.Log("Error on reply: " + reply);
        return RecipientResult::Refused;
    }
    Refuse(reply);
    return RecipientResult::Failed;
}

bool CMailConversation::SendReset() {
    if (!SendCommand("RSET\r\n", LogRule::SendingPrefix, DialogRule::Always)) {
        return false;
    }
    return ReadReply();
}

bool CMailConversation::SendMessageData(const std::string& preamble, const std::string& fileName) {
    CMessageFields& message = context_.message;
    Status("Preparing message..");
    Advance();
    if (!SendCommand("DATA\r\n", LogRule::SendingPrefix, DialogRule::Always) || !ReadReply()) {
        return false;
    }
    if (message.msgDate.empty()) {
        message.msgDate = OutgoingDate(CurrentTime());
    }
    const std::string headers[] = {
        "Date: " + OneLine(message.msgDate) + "\r\n",
        "From: " + OneLine(message.msgFrom) + "\r\n",
        "Subject: " + OneLine(message.msgSubject) + "\r\n",
        "To: " + OneLine(message.msgTo) + "\r\n",
    };
    for (const std::string& line : headers) {
        if (!SendCommand(line, LogRule::SendingPrefix, DialogRule::Always)) {
            return false;
        }
    }
    if (context_.settings.insertBlankLine != 0 &&
        !SendCommand("\r\n", LogRule::FixedText, DialogRule::Always, "Sending: blank line")) {
        return false;
    }
    // The body starts a line unless a preamble without a final line end
    // leaves one open.
    bool bodyAtLineStart = true;
    if (!preamble.empty()) {
        std::string text = CBodyCanonicaliser::Canonical("\r\n\r\n" + preamble);
        bodyAtLineStart = text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
        if (!SendCommand(text, LogRule::SendingPrefix, DialogRule::Always)) {
            return false;
        }
    }

    std::string path = ResolveName(fileName);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::string text = "Unable to open file:\n" + fileName;
        context_.Log(text);
        context_.ShowMessage(text);
        Close();
        return false;
    }
    struct stat st {};
    long long length = ::fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
    Status("Sending: " + fileName);
    if (progress_ != nullptr) {
        progress_->SetRange(0, static_cast<int>(length / static_cast<long long>(kBodyRead) + 1));
        progress_->SetStep(1);
    }
    context_.Log("Sending: " + fileName);

    CBodyCanonicaliser canonicaliser(bodyAtLineStart);
    char buffer[kBodyRead];
    std::string out;
    long long sent = 0;
    bool ok = true;
    bool last = false;
    while (ok && !last) {
        ssize_t n = sent < length ? ::read(fd, buffer, sizeof buffer) : 0;
        // The file ends at the length taken above, or earlier when it shrank.
        last = n <= 0 || sent + n >= length;
        if (n > 0) {
            sent += n;
            Advance();
            canonicaliser.Feed(std::string_view(buffer, static_cast<size_t>(n)), out);
        }
        if (last) {
            canonicaliser.Finish(out);
        }
        bool flush = last || out.size() >= kBodySendChunk;
        if (flush && !out.empty() && !SendBytes(out)) {
            std::string text = "Error \n'" + SocketErrorText(socket_->LastError()) + "'\n while sending\n'" +
                               commandText + "'\n to server";
            context_.Log(text);
            context_.ShowMessage(text);
            Close();
            ok = false;
        } else if (n > 0) {
            context_.Log("Send Loop for " + fileName);
        }
        if (flush) {
            out.clear();
        }
    }
    ::close(fd);
    if (!ok) {
        return false;
    }
    if (!SendCommand("\r\n.\r\n", LogRule::FixedText, DialogRule::Always,
                     "Sending: Message termination '.'")) {
        return false;
    }
    return ReadReply();
}

}  // namespace lorrow
