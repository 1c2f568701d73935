// CSmtpLogin - the SMTP AUTH exchange (RFC 4954) for one user and password.
//
// Picks the mechanism from the server's EHLO reply: PLAIN (RFC 4616) when
// offered, else LOGIN; a server that offers neither cannot be logged in to.
// Each challenge (334) and the final 235 are judged like every other reply;
// a refusal says the login was refused, with the server's text. Credentials
// never reach the log or a message: their lines are logged masked, and they
// go out in clear only where CServerConnection::PasswordMayGoOut allows.
//
// A token-based mechanism (OAUTHBEARER, RFC 7628) would be one more entry of
// SaslMechanism and one more exchange in Login; the choice stays here.
#pragma once

#include <string>
#include <string_view>

#include "core/EngineContext.h"
#include "mail/ServerConnection.h"
#include "platform/Base64.h"

namespace lorrow {

enum class SaslMechanism { None, Plain, Login };

// ChooseMechanism - the best mechanism of an AUTH capability's words.
SaslMechanism ChooseMechanism(std::string_view offered);
// HasWord - `word` is one of the blank-separated words of `words` (an AUTH
// or SASL capability's mechanism list).
bool HasWord(std::string_view words, std::string_view word);

class CSmtpLogin {
public:
    static constexpr const char* kMasked = "**********";

    CSmtpLogin(CEngineContext& context, CServerConnection& connection)
        : context_(context), connection_(connection) {}

    // Login - AUTH with `user` and `password` by a mechanism of `offered`
    // (the AUTH capability). False once the failure has been reported.
    bool Login(std::string_view offered, const std::string& user, const std::string& password);

private:
    // Expect - reads a reply and accepts only `code`.
    bool Expect(const char* code);

    CEngineContext& context_;
    CServerConnection& connection_;
};

}  // namespace lorrow
