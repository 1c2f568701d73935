/*
 * Runs a trial session against the POP3 server and then one against the SMTP server, turning what
 * happens into step texts and a pass flag for each. The mail classes report failures through the
 * operator interface of their context, so Run builds a context around a quiet interface that
 * collects those texts, and takes them out after a failed step to file them under it. The SMTP
 * half runs even when the POP3 half failed. A refused certificate is also copied into the result,
 * and TrustQuestion words the question from that copy.
 */
#include "engine/ServerCheck.h"

#include <memory>

#include "core/EngineContext.h"
#include "mail/Pop3Mailbox.h"
#include "mail/ServerConnection.h"
#include "mail/SmtpTransaction.h"
#include "mail/oauth/OAuthSignIn.h"
#include "platform/Clock.h"

namespace lorrow {

namespace {

// CQuietUi - the operator interface of the check: waits still dispatch the
// program's events, but the failure boxes are kept as texts for the steps,
// and the main window's fields are left alone.
class CQuietUi : public COperatorUi {
public:
    // Kept by reference: `inner` must outlive this object.
    explicit CQuietUi(COperatorUi& inner) : inner_(inner) {}
    std::vector<std::string> shown;

    void RefreshFields() override {}
    bool ReadBackFields() override { return true; }
    bool IsMainWindowMinimised() override { return false; }
    bool IsMainWindowEnabled() override { return inner_.IsMainWindowEnabled(); }
    void SetMainWindowEnabled(bool enabled) override { inner_.SetMainWindowEnabled(enabled); }
    void* MainWindowHandle() override { return inner_.MainWindowHandle(); }
    void BringMainWindowToFront() override {}
    void DispatchPendingEvents() override { inner_.DispatchPendingEvents(); }
    // Does not wait: the text is kept, the second string is dropped and -1 comes back at once.
    int ShowTimedMessage(const std::string& text, const std::string&) override {
        shown.push_back(text);
        return -1;
    }
    void ShowMessageBox(const std::string& text, MessageIcon) override { shown.push_back(text); }
    // A question is answered no at once and, unlike the messages above, its text is not kept.
    bool AskYesNo(const std::string&) override { return false; }
    std::unique_ptr<CProgressView> CreateProgressView() override { return nullptr; }
    PreviewAnswer ShowPreview(const std::string&) override { return PreviewAnswer::Ignore; }
    void BeginWaitCursor() override { inner_.BeginWaitCursor(); }
    void EndWaitCursor() override { inner_.EndWaitCursor(); }
    // Answers as a refused timer would, and the stop below does nothing, so the trial cannot
    // disturb the main window's check timer.
    bool StartCheckTimer(int) override { return false; }
    void StopCheckTimer() override {}

    // TakeShown - the texts shown since the last call, one line each.
    std::string TakeShown() {
        // The texts "A\r\nB" and "C" become "A  B / C": joined with " / ", then each CR and LF
        // turned into one space so that a step stays on one line.
        std::string text;
        for (const std::string& line : shown) {
            text += (text.empty() ? "" : " / ") + line;
        }
        // Emptying the store means a second call for the same failure returns "", so callers keep
        // the result in a variable when they need it twice.
        shown.clear();
        for (char& c : text) {
            if (c == '\r' || c == '\n') {
                c = ' ';
            }
        }
        return text;
    }

private:
    COperatorUi& inner_;
};

// The command that upgrades a plain connection is STLS in POP3 and STARTTLS in SMTP, hence `pop`.
const char* SecurityWords(ConnectionSecurity security, bool pop) {
    switch (security) {
        case ConnectionSecurity::None:
            return "without security";
        case ConnectionSecurity::StartTls:
            return pop ? "with STLS" : "with STARTTLS";
        default:
            return "with TLS from the first byte";
    }
}

std::string Where(const std::string& host, int port) {
    return host + " port " + std::to_string(port);
}

// Fills `certificate` only when the connection failed over its certificate. After any other
// failure it stays empty and Present() is false, so nothing is offered for trust. The braces
// follow the member order server, fingerprint, refusal.
void NoteCertificate(const CServerConnection& connection, const std::string& server,
                     const std::string& refusal, UntrustedCertificate& certificate) {
    if (connection.CertificateRefused()) {
        certificate = {server, connection.PeerFingerprint(), refusal};
    }
}

}  // namespace

ServerCheckResult CServerCheck::Run(const CSettings& settings) {
    ServerCheckResult result;
    // Declared before the context that uses it, so it is destroyed after it.
    CQuietUi quiet(ui_);
    CEngineContext context(configPath_, quiet);
    context.settings = settings;
    // The trial goes into the activity log like a cycle (passwords masked).
    context.log.PrepareLogFile();
    context.LogAlways("Test Settings");
    auto& steps = result.steps;
    if (PopUsesOAuth(settings) || SmtpUsesOAuth(settings)) {
        // The token's state before the logins; each login refreshes it
        // first when it is due (logged).
        std::time_t now = CurrentTime();
        // One step covers both protocols, as the sign-in state is read without naming either. The
        // same `now` serves the reading and the wording, so both judge one moment.
        steps.push_back("OAuth 2.0: " + SignInStateText(ReadSignInState(now), now));
    }

    // POP3 up to STAT.
    {
        ConnectionSecurity security = SecurityOf(settings.popSecurity);
        int port = PopPortFor(settings.popPort, security);
        steps.push_back("POP3: connecting to " + Where(settings.popServer, port) + " " +
                        SecurityWords(security, true) + ".");
        CServerConnection connection(context);
        CPop3Mailbox mailbox(context, connection);
        int count = 0;
        if (settings.popServer.empty()) {
            steps.push_back("POP3: no server is set.");
        } else if (!mailbox.Open()) {
            // Taken once and used for both the certificate and the step, because TakeShown empties
            // the store.
            std::string why = quiet.TakeShown();
            NoteCertificate(connection, settings.popServer, why, result.popCertificate);
            steps.push_back("POP3: failed: " + why);
        } else {
            steps.push_back(std::string("POP3: connected") +
                            (connection.IsSecure() ? ", secured with TLS" : "") + ", logged in as " +
                            settings.userId + (PopUsesOAuth(settings) ? " with OAuth 2.0" : "") + ".");
            // Logging in is not enough to pass: popPassed is set only after STAT has answered and
            // filled `count`.
            if (mailbox.Stat(count)) {
                steps.push_back("POP3: the mailbox holds " + std::to_string(count) + " message(s).");
                result.popPassed = true;
            } else {
                steps.push_back("POP3: STAT failed: " + quiet.TakeShown());
            }
            // Reached after a failed STAT too, since the login had succeeded by then; a failed
            // Open skips it.
            mailbox.Quit();
        }
    }

    // SMTP up to the login.
    {
        ConnectionSecurity security = SecurityOf(settings.smtpSecurity);
        SmtpLoginMode login = LoginModeOf(settings.smtpLogin);
        int port = SmtpPortFor(settings.smtpPort, security);
        steps.push_back("SMTP: connecting to " + Where(settings.smtpServer, port) + " " +
                        SecurityWords(security, false) + ".");
        CServerConnection connection(context);
        CSmtpTransaction smtp(context, connection);
        if (settings.smtpServer.empty()) {
            steps.push_back("SMTP: no server is set.");
        } else if (!smtp.Open()) {
            std::string why = quiet.TakeShown();
            if (why.empty() && smtp.ServerClosed()) {
                // A 421 is the server's limit, which a delivery only logs.
                why = "Error on reply: " + CServerConnection::Printable(smtp.LastRefusal());
            }
            NoteCertificate(connection, settings.smtpServer, why, result.smtpCertificate);
            steps.push_back("SMTP: failed: " + why);
        } else {
            // The name shown follows the login mode: smtpUserId for an own login, the OAuth user
            // with its suffix for OAuth, otherwise the POP3 userId. For None that fallback is
            // computed but not shown, as the text below then says that no login was asked.
            std::string user = login == SmtpLoginMode::OwnLogin ? settings.smtpUserId
                               : login == SmtpLoginMode::OAuth  ? SmtpOAuthUser(settings) + " with OAuth 2.0"
                                                                : settings.userId;
            steps.push_back(
                std::string("SMTP: connected") + (connection.IsSecure() ? ", secured with TLS" : "") +
                (login == SmtpLoginMode::None ? ", no login asked" : ", logged in as " + user) + ".");
            smtp.Quit();
            result.smtpPassed = true;
        }
    }
    // Needs both flags, so one working server still ends with the second sentence.
    steps.push_back(result.Passed() ? "Both servers accept these settings."
                                    : "These settings do not work yet; see the steps above.");
    return result;
}

std::string CServerCheck::TrustQuestion(const std::string& protocol,
                                        const UntrustedCertificate& certificate) {
    // The refusal text comes first because it carries the fingerprint the operator is asked to
    // compare. Call it with a certificate that is Present(); an empty one leaves gaps in the
    // question.
    return certificate.refusal + "\n\nTrust exactly this certificate for the " + protocol + " server " +
           certificate.server +
           " from now on? Only trust it if you know it is your server's (compare the fingerprint with the "
           "one "
           "your provider or administrator gives you). Any other certificate that does not verify stays "
           "refused.";
}

}  // namespace lorrow
