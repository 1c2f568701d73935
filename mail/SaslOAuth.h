// COAuthLogin - the OAuth 2.0 login of POP3 (RFC 5034) and SMTP (RFC 4954)
// with SASL OAUTHBEARER (RFC 7628) where the server offers it, else XOAUTH2.
//
// The access token comes from COAuthAccount (refreshed first when it is
// due). POP3 sends "AUTH <mech> <initial response>"; SMTP does the same when
// the line stays within kSmtpInitialLimit bytes, else sends the response
// after the 334 prompt (servers refuse long command lines). A refusal that
// comes as a challenge (base64 JSON) is answered as the mechanism requires
// (an empty line for XOAUTH2, "AQ==" for OAUTHBEARER), which ends the
// exchange with the server's final refusal. Then the token is refreshed once
// and the login tried once more; a second refusal, or a refresh the
// endpoint refuses, is reported with the server's reply (printable) or the
// endpoint's error, and says to sign in again.
//
// A token goes out only over TLS or to a loopback host. Lines that carry it
// are logged masked, as passwords are.
#pragma once

#include <string>
#include <string_view>

#include "core/EngineContext.h"
#include "mail/ServerConnection.h"

namespace lorrow {

enum class OAuthMechanism { None, OAuthBearer, XOAuth2 };

// ChooseOAuthMechanism - OAUTHBEARER if among the blank-separated words of
// `offered`, else XOAUTH2, else none.
OAuthMechanism ChooseOAuthMechanism(std::string_view offered);
// OAuthInitialResponse - the client's first message, base64-encoded:
// XOAUTH2 "user=U^Aauth=Bearer T^A^A"; OAUTHBEARER (RFC 7628 section 3.1)
// "n,a=U,^Ahost=H^Aport=P^Aauth=Bearer T^A^A" with "," and "=" of U escaped.
std::string OAuthInitialResponse(OAuthMechanism mechanism, const std::string& user, const std::string& token,
                                 const std::string& host, int port);
// SaslWords - the mechanisms of a POP3 CAPA answer's "SASL" line (RFC 5034
// section 5), upper case, blank-separated; empty without one.
std::string SaslWords(const std::string& capabilities);

class COAuthLogin {
public:
    // Postfix's default line_length_limit is 2048; RFC 4954 section 4 has
    // the client send a longer response after the prompt.
    static constexpr size_t kSmtpInitialLimit = 2000;

    COAuthLogin(CEngineContext& context, CServerConnection& connection)
        : context_(context), connection_(connection) {}

    // Pop3 - CAPA, then the login as `user`. False once reported.
    bool Pop3(const std::string& user, int port);
    // Smtp - the login as `user` by a mechanism of `offered` (the EHLO's
    // AUTH words). False once reported.
    bool Smtp(std::string_view offered, const std::string& user, int port);
    // Login - the login as `user` by a mechanism of `offered` on the open
    // connection (Pop3 and Smtp end here). False once reported.
    bool Login(std::string_view offered, const std::string& user, int port);

private:
    enum class Outcome { Accepted, Refused, Failed };
    Outcome Attempt(OAuthMechanism mechanism, const std::string& user, const std::string& token, int port);
    // Finish - reads the reply after the response: accepted, a challenge
    // (answered, then the final refusal read) or a refusal.
    Outcome Finish(OAuthMechanism mechanism);
    bool Accepted(const std::string& reply) const;
    bool IsChallenge(const std::string& reply) const;
    const char* Server() const;

    CEngineContext& context_;
    CServerConnection& connection_;
    std::string refusal_;  // the server's last refusal, printable
};

}  // namespace lorrow
