// CServerCheck - "Test Settings": tries both servers with settings that are
// not saved yet and says what happened, step by step, in plain words.
//
// POP3: connects (securing the connection as chosen), logs in and asks STAT,
// then QUIT. SMTP: connects, greets, secures and logs in as chosen, then
// QUIT; no mail is sent. Failures are not shown in message boxes: each
// becomes the step's text. A certificate that does not verify is named in
// the result with its exact fingerprint, so the operator can choose to trust
// that one certificate (TrustedCertificateValue, stored per server).
//
// The check runs on its own connection and context (the engine's settings
// copy is untouched) and writes to the activity log as a cycle does; waits
// dispatch the program's events as every wait does, and the "Time Out"
// setting bounds them.
#pragma once

#include <string>
#include <vector>

#include "core/Settings.h"
#include "platform/OperatorUi.h"

namespace lorrow {

// A certificate a server showed that did not verify.
struct UntrustedCertificate {
    std::string server;       // as configured, the name the pin is stored for
    std::string fingerprint;  // SHA-256, as the refusal message shows it
    std::string refusal;      // the refusal message (host, reason, fingerprint)
    bool Present() const { return !fingerprint.empty(); }
};

struct ServerCheckResult {
    std::vector<std::string> steps;  // in order, one sentence each
    bool popPassed = false;
    bool smtpPassed = false;
    UntrustedCertificate popCertificate;
    UntrustedCertificate smtpCertificate;
    bool Passed() const { return popPassed && smtpPassed; }
};

class CServerCheck {
public:
    // `ui` dispatches events during waits; its message boxes are not used.
    // `configPath` is the engine's Lorrow.ini (the check does not write it).
    CServerCheck(COperatorUi& ui, std::string configPath) : ui_(ui), configPath_(std::move(configPath)) {}

    ServerCheckResult Run(const CSettings& settings);

    // TrustQuestion - the question that offers to trust `certificate`.
    static std::string TrustQuestion(const std::string& protocol, const UntrustedCertificate& certificate);

private:
    COperatorUi& ui_;
    std::string configPath_;
};

}  // namespace lorrow
