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

bool CPop3Mailbox::Stat(std::string& reply) {
    if (!connection_.SendCommand("STAT\r\n", LogRule::Always, DialogRule::Always) ||
        !connection_.ReadReply()) {
        return false;
    }
    reply = connection_.LastReply();
    return true;
}

bool CPop3Mailbox::Top(const std::string& number, std::string& text) {
    return connection_.SendCommand("TOP " + number + " 50\r\n", LogRule::Always, DialogRule::Always) &&
           connection_.ReadMultiline(text);
}

bool CPop3Mailbox::Retrieve(const std::string& number, std::string& text) {
    return connection_.SendCommand("RETR " + number + "\r\n", LogRule::Always, DialogRule::Always) &&
           connection_.ReadMultiline(text);
}

bool CPop3Mailbox::Delete(const std::string& number) {
    return connection_.SendCommand("DELE " + number + "\r\n", LogRule::None, DialogRule::Always) &&
           connection_.ReadReply();
}

void CPop3Mailbox::Quit() {
    if (!connection_.SendCommand("QUIT\r\n", LogRule::None, DialogRule::NotWhileMinimised)) {
        return;
    }
    context_.Log("Sending: QUIT");
    connection_.ShutDown();
}

}  // namespace lorrow
