#include "mail/Pop3Mailbox.h"

#include <cctype>
#include <string_view>

#include "platform/ProgressWindow.h"

namespace lorrow {

namespace {

// HasCapability - one line of a CAPA answer names `name` (RFC 2449 section
// 5: a capability is the first word of its line, case-insensitive).
bool HasCapability(const std::string& lines, std::string_view name) {
    size_t at = 0;
    while (at < lines.size()) {
        size_t end = lines.find('\n', at);
        end = end == std::string::npos ? lines.size() : end;
        std::string_view line(lines.data() + at, end - at);
        size_t word = line.find_first_of(" \r");
        line = line.substr(0, word);
        if (line.size() == name.size()) {
            bool same = true;
            for (size_t i = 0; i < line.size() && same; ++i) {
                same = std::toupper(static_cast<unsigned char>(line[i])) == name[i];
            }
            if (same) {
                return true;
            }
        }
        at = end + 1;
    }
    return false;
}

}  // namespace

bool CPop3Mailbox::Open() {
    const CSettings& settings = context_.settings;
    // The progress window goes quiet by itself while the main window is
    // minimised, and closes when this returns.
    CProgressWindow progress(context_.ui);
    progress.Create();
    ConnectionSecurity security = SecurityOf(settings.popSecurity);
    TlsStart tls{security == ConnectionSecurity::Tls,
                 TrustedFingerprintFor(settings.popTrustedCertificate, settings.popServer)};
    if (!connection_.Connect(Protocol::Pop3, settings.popServer, PopPortFor(settings.popPort, security),
                             progress, tls)) {
        return false;
    }
    if (security == ConnectionSecurity::StartTls) {
        progress.SetStatusText("STLS");
        if (!StartTls()) {
            return false;
        }
    }
    std::string user = "USER " + settings.userId + "\r\n";
    progress.SetStatusText(user);
    if (!connection_.SendCommand(user, LogRule::SendingPrefix, DialogRule::NotWhileMinimised) ||
        !connection_.ReadReply()) {
        return false;
    }
    progress.SetStatusText("PASS");
    if (!connection_.SendCommand("PASS " + settings.password + "\r\n", LogRule::FixedText,
                                 DialogRule::NotWhileMinimised, "Sending: PASS **********")) {
        return false;
    }
    return connection_.ReadReply();
}

bool CPop3Mailbox::StartTls() {
    const std::string& host = context_.settings.popServer;
    // RFC 2595 section 4: a server with STLS names it in its CAPA answer. No
    // fallback to plain text: without it the password is not sent.
    std::string capabilities;
    if (!connection_.SendCommand("CAPA\r\n", LogRule::SendingPrefix, DialogRule::NotWhileMinimised)) {
        return false;
    }
    std::string reply;
    if (!connection_.ReadReplyText(reply)) {
        return false;
    }
    bool offered = false;
    if (IsAcceptedReply(Protocol::Pop3, reply)) {
        if (!connection_.ReadListLines(capabilities)) {
            return false;
        }
        offered = HasCapability(capabilities, "STLS");
    }
    if (!offered) {
        connection_.ReportFailure("The POP3 server " + host +
                                  " does not offer STLS; the password was not sent and the connection was "
                                  "closed");
        return false;
    }
    if (!connection_.SendCommand("STLS\r\n", LogRule::SendingPrefix, DialogRule::NotWhileMinimised) ||
        !connection_.ReadReplyText(reply)) {
        return false;
    }
    if (!IsAcceptedReply(Protocol::Pop3, reply)) {
        connection_.ReportFailure("The POP3 server " + host + " refused STLS: " + reply);
        return false;
    }
    context_.Log("Reply: " + reply);
    return connection_.StartTls();
}

bool CPop3Mailbox::ParseStatCount(const std::string& reply, int& count) {
    // RFC 1939 section 5: "+OK" SP count SP size.
    count = 0;
    if (reply.rfind("+OK ", 0) != 0) {
        return false;
    }
    size_t start = 4;
    size_t end = reply.find_first_of(" \r\n", start);
    std::string digits = reply.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    int value = std::stoi(digits);
    if (value > kMaxMessages) {
        return false;
    }
    count = value;
    return true;
}

bool CPop3Mailbox::Stat(int& count) {
    if (!connection_.SendCommand("STAT\r\n", LogRule::Always, DialogRule::Always) ||
        !connection_.ReadReply()) {
        return false;
    }
    if (!ParseStatCount(connection_.LastReply(), count)) {
        connection_.ReportFailure("The server's message count is not a number: " + connection_.LastReply());
        return false;
    }
    return true;
}

bool CPop3Mailbox::Top(const std::string& number, std::string& text) {
    return connection_.SendCommand("TOP " + number + " 50\r\n", LogRule::Always, DialogRule::Always) &&
           connection_.ReadMultiline(text, kTopLimit);
}

bool CPop3Mailbox::Retrieve(const std::string& number, std::string& text) {
    return connection_.SendCommand("RETR " + number + "\r\n", LogRule::Always, DialogRule::Always) &&
           connection_.ReadMultiline(text);
}

bool CPop3Mailbox::Delete(const std::string& number) {
    return connection_.SendCommand("DELE " + number + "\r\n", LogRule::None, DialogRule::Always) &&
           connection_.ReadReply();
}

bool CPop3Mailbox::UniqueId(const std::string& number, std::string& id) {
    id.clear();
    std::string reply;
    if (!connection_.SendCommand("UIDL " + number + "\r\n", LogRule::SendingPrefix, DialogRule::Always) ||
        !connection_.ReadReplyText(reply)) {
        return false;
    }
    // "+OK <number> <id>"
    if (reply.compare(0, 4, "+OK ") != 0) {
        return true;
    }
    size_t at = reply.find(' ', 4);
    if (at == std::string::npos || reply.compare(4, at - 4, number) != 0) {
        return true;
    }
    size_t end = reply.find_first_of(" \r\n", at + 1);
    std::string found = reply.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    constexpr size_t kIdLimit = 70;
    bool printable = !found.empty() && found.size() <= kIdLimit;
    for (char c : found) {
        printable = printable && c > 0x20 && c < 0x7F;
    }
    if (printable) {
        id = found;
    }
    return true;
}

void CPop3Mailbox::Quit() {
    if (!connection_.SendCommand("QUIT\r\n", LogRule::None, DialogRule::NotWhileMinimised)) {
        return;
    }
    context_.Log("Sending: QUIT");
    connection_.ShutDown();
}

}  // namespace lorrow
