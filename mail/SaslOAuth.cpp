/*
 * Signs in to a mail server with an OAuth access token over a connection that is already open.
 * Pop3 learns the mechanisms from CAPA and Smtp is handed them; both end in Login, which picks
 * one, gets a token and makes at most two attempts. Attempt sends the token and Finish reads the
 * verdict. Failed means the connection has already reported and closed; Refused leaves it open,
 * with the server's words in refusal_, so that Login can refresh the token and try again or
 * report.
 */
#include "mail/SaslOAuth.h"

#include <cctype>

#include "mail/SmtpLogin.h"
#include "mail/oauth/OAuthAccount.h"
#include "mail/oauth/OAuthEndpoints.h"

namespace lorrow {

namespace {

constexpr const char* kMasked = CSmtpLogin::kMasked;

const char* MechanismName(OAuthMechanism mechanism) {
    return mechanism == OAuthMechanism::OAuthBearer ? "OAUTHBEARER" : "XOAUTH2";
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

OAuthMechanism ChooseOAuthMechanism(std::string_view offered) {
    if (HasWord(offered, "OAUTHBEARER")) {
        return OAuthMechanism::OAuthBearer;
    }
    if (HasWord(offered, "XOAUTH2")) {
        return OAuthMechanism::XOAuth2;
    }
    return OAuthMechanism::None;
}

std::string OAuthInitialResponse(OAuthMechanism mechanism, const std::string& user, const std::string& token,
                                 const std::string& host, int port) {
    if (mechanism == OAuthMechanism::XOAuth2) {
        // "\x01" stays a literal apart from "auth": joined, the hex escape would take in the "a"
        // and give the one byte 0x1A.
        return Base64("user=" + user + "\x01" + "auth=Bearer " + token + "\x01\x01");
    }
    // RFC 5801 section 4: "," and "=" of the authorisation identity escaped.
    std::string escaped;
    // One pass over the original characters, so the "=" of an inserted "=2C" is not escaped again:
    // "a=b,c" becomes "a=3Db=2Cc".
    for (char c : user) {
        escaped += c == ',' ? "=2C" : c == '=' ? "=3D" : std::string(1, c);
    }
    return Base64("n,a=" + escaped + ",\x01" + "host=" + host + "\x01" + "port=" + std::to_string(port) +
                  "\x01" + "auth=Bearer " + token + "\x01\x01");
}

std::string SaslWords(const std::string& capabilities) {
    size_t at = 0;
    while (at < capabilities.size()) {
        size_t end = capabilities.find('\n', at);
        end = end == std::string::npos ? capabilities.size() : end;
        std::string line = Trimmed(capabilities.substr(at, end - at));
        for (char& c : line) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        // The blank is part of the match, so a bare "SASL" line names nothing. "sasl plain
        // xoauth2" gives "PLAIN XOAUTH2".
        if (line.rfind("SASL ", 0) == 0) {
            return line.substr(5);
        }
        at = end + 1;
    }
    return {};
}

const char* COAuthLogin::Server() const {
    return connection_.protocol() == Protocol::Pop3 ? "POP3" : "SMTP";
}

bool COAuthLogin::Pop3(const std::string& user, int port) {
    // RFC 5034 section 5: the SASL capability names the mechanisms. Asked
    // inside TLS when the connection was upgraded (RFC 2595 section 4).
    if (!connection_.SendCommand("CAPA\r\n", LogRule::SendingPrefix, DialogRule::NotWhileMinimised)) {
        return false;
    }
    std::string reply;
    if (!connection_.ReadReplyText(reply)) {
        return false;
    }
    std::string capabilities;
    // After a refused CAPA no list follows, and waiting for one would run into the time-out; the
    // empty capabilities make Login report that no mechanism is offered. After "+OK" the list must
    // be read to its end, or its lines would be taken for the reply to AUTH.
    if (IsAcceptedReply(Protocol::Pop3, reply) && !connection_.ReadListLines(capabilities)) {
        return false;
    }
    return Login(SaslWords(capabilities), user, port);
}

bool COAuthLogin::Smtp(std::string_view offered, const std::string& user, int port) {
    return Login(offered, user, port);
}

bool COAuthLogin::Login(std::string_view offered, const std::string& user, int port) {
    const std::string host = connection_.Host();
    OAuthMechanism mechanism = ChooseOAuthMechanism(offered);
    if (mechanism == OAuthMechanism::None) {
        connection_.ReportFailure(std::string("The ") + Server() + " server " + host +
                                      " offers no OAuth login (OAUTHBEARER or XOAUTH2)" +
                                      (offered.empty() ? std::string() : ": " + std::string(offered)),
                                  DialogRule::NotWhileMinimised);
        return false;
    }
    // The same rule as for passwords: no credential in clear to a host that
    // is not this machine, unless the operator allowed it.
    if (!connection_.PasswordMayGoOut()) {
        return false;
    }
    COAuthAccount account(context_);
    std::string token;
    std::string why;
    if (!account.FreshToken(token, why)) {
        connection_.ReportFailure(why, DialogRule::NotWhileMinimised);
        return false;
    }
    Outcome outcome = Attempt(mechanism, user, token, port);
    // Only a refusal is worth a new token. After Failed the connection is closed, so a second
    // attempt could not be sent.
    if (outcome != Outcome::Refused) {
        return outcome == Outcome::Accepted;
    }
    context_.Log(std::string("The ") + Server() + " server refused the OAuth token; refreshing it once");
    if (!account.RefreshNow(token, why)) {
        connection_.ReportFailure(why, DialogRule::NotWhileMinimised);
        return false;
    }
    outcome = Attempt(mechanism, user, token, port);
    if (outcome == Outcome::Refused) {
        // The server's text gets a full stop only when it lacks one, so the advice that follows
        // starts a new sentence.
        connection_.ReportFailure(
            std::string("The ") + Server() + " server " + host + " refused the OAuth sign-in of " + user +
                ": " + refusal_ + (refusal_.empty() || refusal_.back() != '.' ? ". " : " ") + kSignInAgain,
            DialogRule::NotWhileMinimised);
    }
    return outcome == Outcome::Accepted;
}

// IsAcceptedReply cannot serve here: 235, the SMTP success code of AUTH, is not among the codes it
// takes.
bool COAuthLogin::Accepted(const std::string& reply) const {
    if (connection_.protocol() == Protocol::Pop3) {
        return reply.rfind("+OK", 0) == 0;
    }
    return reply.rfind("235", 0) == 0;
}

// "+OK" is no challenge, as its second character is not a blank; a "+" alone is one with empty
// content.
bool COAuthLogin::IsChallenge(const std::string& reply) const {
    if (connection_.protocol() == Protocol::Pop3) {
        return reply.rfind("+ ", 0) == 0 || Trimmed(reply) == "+";
    }
    return reply.rfind("334", 0) == 0;
}

// Replies are read with ReadReplyText, not ReadReply, which would close the connection on a
// refusal and leave nothing for the second attempt.
COAuthLogin::Outcome COAuthLogin::Attempt(OAuthMechanism mechanism, const std::string& user,
                                          const std::string& token, int port) {
    const std::string name = MechanismName(mechanism);
    const std::string response = OAuthInitialResponse(mechanism, user, token, connection_.Host(), port);
    const std::string masked = std::string(kMasked) + "\r\n";
    const std::string command = "AUTH " + name;
    // The 1 and 2 count the blank and the line end. "AUTH XOAUTH2" has 12 characters, so a
    // response of up to 1985 fits into the 2000; POP3 has no such bound here.
    bool initial = connection_.protocol() == Protocol::Pop3 ||
                   command.size() + 1 + response.size() + 2 <= kSmtpInitialLimit;
    if (initial) {
        // The masked line is also what the connection keeps as its current command, so a failure
        // message quotes no token either.
        if (!connection_.SendSecret(command + " " + response + "\r\n", command + " " + masked,
                                    DialogRule::NotWhileMinimised)) {
            return Outcome::Failed;
        }
        return Finish(mechanism);
    }
    if (!connection_.SendCommand(command + "\r\n", LogRule::SendingPrefix, DialogRule::NotWhileMinimised)) {
        return Outcome::Failed;
    }
    std::string reply;
    if (!connection_.ReadReplyText(reply)) {
        return Outcome::Failed;
    }
    // Without the prompt the server is not waiting for the response and would read it as a
    // command, so the token is held back.
    if (!IsChallenge(reply)) {
        refusal_ = CServerConnection::Printable(Trimmed(reply));
        context_.Log("Error on reply: " + refusal_);
        return Outcome::Refused;
    }
    context_.Log("Reply: " + CServerConnection::Printable(reply));
    if (!connection_.SendSecret(response + "\r\n", masked, DialogRule::NotWhileMinimised)) {
        return Outcome::Failed;
    }
    return Finish(mechanism);
}

COAuthLogin::Outcome COAuthLogin::Finish(OAuthMechanism mechanism) {
    std::string reply;
    if (!connection_.ReadReplyText(reply)) {
        return Outcome::Failed;
    }
    if (IsChallenge(reply)) {
        // RFC 7628 section 3.2.3: the error comes as a challenge; the client
        // answers it ("AQ==", a lone ^A; XOAUTH2 an empty line) and the
        // server then ends the exchange with its refusal.
        context_.Log("Reply: " + CServerConnection::Printable(reply));
        // The answer holds no credential, so it goes out and is logged unmasked. Its reply
        // replaces the challenge, and refusal_ gets the final refusal instead of the encoded
        // error.
        std::string answer = mechanism == OAuthMechanism::OAuthBearer ? "AQ==" : "";
        if (!connection_.SendCommand(answer + "\r\n", LogRule::SendingPrefix,
                                     DialogRule::NotWhileMinimised) ||
            !connection_.ReadReplyText(reply)) {
            return Outcome::Failed;
        }
    }
    if (Accepted(reply)) {
        context_.Log("Reply: " + CServerConnection::Printable(reply));
        return Outcome::Accepted;
    }
    // Another challenge at this point is not answered again but counts as a refusal. Each attempt
    // overwrites refusal_, so Login quotes the latest one.
    refusal_ = CServerConnection::Printable(Trimmed(reply));
    context_.Log("Error on reply: " + refusal_);
    return Outcome::Refused;
}

}  // namespace lorrow
