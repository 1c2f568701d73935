/*
 * Turns a failure value into one line for display: most kinds return a fixed wording around the
 * server's name, while Protocol leaves the switch and gets a line built from the step and the
 * reason.
 */
#include "core/FailureReport.h"

namespace lorrow {

std::string CFailureReport::Text() const {
    std::string who = protocol + " server " + server;
    switch (kind) {
        case FailureKind::None:
            return {};
        case FailureKind::HostNotFound:
            return who + " not found";
        case FailureKind::Refused:
            return who + " refused the connection on port " + std::to_string(port);
        case FailureKind::TimedOut:
            return who + " gave no answer within " + std::to_string(timeOut) + " seconds (Time Out)";
        case FailureKind::Tls:
            return "TLS with " + who + " failed" + (reason.empty() ? std::string() : ": " + reason);
        case FailureKind::LoginRefused:
            return who +
                   " refused the login: check the User ID and the Password (a provider may ask for an "
                   "app password)";
        case FailureKind::Protocol:
            break;
    }
    // Step "DATA" with reason "550 no" ends the line in " at DATA: 550 no"; with both empty it
    // ends in " failed".
    std::string text = who;
    if (!step.empty()) {
        text += " at " + step;
    }
    return reason.empty() ? text + " failed" : text + ": " + reason;
}

}  // namespace lorrow
