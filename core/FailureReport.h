// CFailureReport - what made the last server conversation fail, as a value
// for whoever shows it (the main window's status line): which server, which
// step and the reason by kind. The activity log keeps its own texts; this is
// the short account beside them.
#pragma once

#include <string>

namespace lorrow {

enum class FailureKind {
    None,
    HostNotFound,  // the server's name does not resolve
    Refused,       // nothing listens on the port
    TimedOut,      // no answer within "Time Out"
    Tls,           // the TLS handshake or the certificate failed
    LoginRefused,  // the server refused the user ID or the password
    Protocol,      // any other refusal or broken conversation
};

struct CFailureReport {
    FailureKind kind = FailureKind::None;
    std::string protocol;  // "POP3" or "SMTP"
    std::string server;
    int port = 0;
    std::string step;    // the command under way ("USER", "DATA"...), or empty
    std::string reason;  // the system's or the server's words
    int timeOut = 0;     // seconds, for TimedOut

    bool Failed() const { return kind != FailureKind::None; }
    // Text - one line, e.g. "POP3 server pop.example.org not found".
    std::string Text() const;
};

}  // namespace lorrow
