#include "mail/SmtpLogin.h"

namespace lorrow {

namespace {

// CodeOf - the code of a reply: that of its last line (RFC 5321 4.2.1).
std::string_view CodeOf(std::string_view reply) {
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) {
        reply.remove_suffix(1);
    }
    size_t start = reply.find_last_of('\n');
    return (start == std::string_view::npos ? reply : reply.substr(start + 1)).substr(0, 3);
}

}  // namespace

bool HasWord(std::string_view words, std::string_view word) {
    size_t at = 0;
    while (at < words.size()) {
        size_t end = words.find(' ', at);
        end = end == std::string_view::npos ? words.size() : end;
        if (words.substr(at, end - at) == word) {
            return true;
        }
        at = end + 1;
    }
    return false;
}

SaslMechanism ChooseMechanism(std::string_view offered) {
    if (HasWord(offered, "PLAIN")) {
        return SaslMechanism::Plain;
    }
    if (HasWord(offered, "LOGIN")) {
        return SaslMechanism::Login;
    }
    return SaslMechanism::None;
}

bool CSmtpLogin::Expect(const char* code) {
    std::string reply;
    if (!connection_.ReadReplyText(reply)) {
        return false;
    }
    if (CodeOf(reply) == code) {
        context_.Log("Reply: " + CServerConnection::Printable(reply));
        return true;
    }
    if (IsSmtpNegative(reply)) {
        connection_.ReportFailure("The SMTP server " + connection_.Host() + " refused the login: " + reply);
    } else {
        connection_.Refuse(reply);
    }
    return false;
}

bool CSmtpLogin::Login(std::string_view offered, const std::string& user, const std::string& password) {
    if (!connection_.PasswordMayGoOut()) {
        return false;
    }
    const std::string masked = std::string(kMasked) + "\r\n";
    switch (ChooseMechanism(offered)) {
        case SaslMechanism::Plain: {
            // RFC 4616: authorisation identity (empty), NUL, user, NUL,
            // password, in one initial response (RFC 4954 section 4).
            std::string response = Base64(std::string(1, '\0') + user + '\0' + password);
            return connection_.SendSecret("AUTH PLAIN " + response + "\r\n", "AUTH PLAIN " + masked,
                                          DialogRule::NotWhileMinimised) &&
                   Expect("235");
        }
        case SaslMechanism::Login:
            return connection_.SendCommand("AUTH LOGIN\r\n", LogRule::SendingPrefix,
                                           DialogRule::NotWhileMinimised) &&
                   Expect("334") &&
                   connection_.SendSecret(Base64(user) + "\r\n", masked, DialogRule::NotWhileMinimised) &&
                   Expect("334") &&
                   connection_.SendSecret(Base64(password) + "\r\n", masked, DialogRule::NotWhileMinimised) &&
                   Expect("235");
        case SaslMechanism::None:
            break;
    }
    connection_.ReportFailure("The SMTP server " + connection_.Host() +
                              " offers no login method Lorrow can use (PLAIN or LOGIN)" +
                              (offered.empty() ? std::string() : ": AUTH " + std::string(offered)));
    return false;
}

}  // namespace lorrow
