#include "mail/oauth/OAuthSignIn.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <thread>

#include "mail/oauth/OAuthTokenStore.h"
#include "platform/Base64.h"
#include "platform/Clock.h"
#include "platform/PendingWrites.h"

namespace lorrow {

namespace {

using Steady = std::chrono::steady_clock;

std::string RandomText(size_t bytes) {
    unsigned char random[64];
    ::RAND_bytes(random, static_cast<int>(bytes));
    return Base64Url(std::string_view(reinterpret_cast<const char*>(random), bytes));
}

int FromHex(char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

std::string FormDecode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && FromHex(text[i + 1]) >= 0 &&
                   FromHex(text[i + 2]) >= 0) {
            out += static_cast<char>(FromHex(text[i + 1]) * 16 + FromHex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// QueryOf - the parameters of a request line's target ("GET /?a=b HTTP/1.1").
std::map<std::string, std::string> QueryOf(const std::string& requestLine) {
    std::map<std::string, std::string> fields;
    size_t start = requestLine.find('?');
    size_t end = requestLine.find(' ', requestLine.find(' ') + 1);
    if (start == std::string::npos || (end != std::string::npos && start > end)) {
        return fields;
    }
    std::string query =
        requestLine.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    size_t at = 0;
    while (at <= query.size()) {
        size_t amp = query.find('&', at);
        std::string pair = query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
        size_t eq = pair.find('=');
        if (eq != std::string::npos) {
            fields[FormDecode(pair.substr(0, eq))] = FormDecode(pair.substr(eq + 1));
        }
        if (amp == std::string::npos) {
            break;
        }
        at = amp + 1;
    }
    return fields;
}

// CListener - the loopback end of the redirect: one socket on 127.0.0.1.
class CListener {
public:
    ~CListener() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    bool Open(std::string& why) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(fd_, 8) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            why = "no port on 127.0.0.1 could be opened for the sign-in's answer";
            return false;
        }
        port_ = ntohs(address.sin_port);
        return true;
    }
    int Port() const { return port_; }
    // Accept - a connection when one is waiting within `milliseconds`.
    int Accept(int milliseconds) {
        FlushPendingWrites();  // the log is in its file before the wait
        pollfd wait{fd_, POLLIN, 0};
        if (::poll(&wait, 1, milliseconds) <= 0) {
            return -1;
        }
        return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// ReadRequestLine - the first line of an HTTP request, bounded in size and
// time (a browser sends it at once).
std::string ReadRequestLine(int fd) {
    constexpr size_t kLimit = 8192;
    std::string bytes;
    auto until = Steady::now() + std::chrono::seconds(5);
    while (bytes.find("\r\n") == std::string::npos && bytes.size() < kLimit && Steady::now() < until) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 100) <= 0) {
            continue;
        }
        char buffer[2048];
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            break;
        }
        bytes.append(buffer, static_cast<size_t>(got));
    }
    return bytes.substr(0, bytes.find("\r\n"));
}

void Answer(int fd, int status, const std::string& text) {
    std::string body =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Lorrow</title></head><body><p>" + text +
        "</p></body></html>";
    std::string reply =
        "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Bad Request") +
        "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    ::close(fd);
}

std::string Printable(std::string text) {
    if (text.size() > 200) {
        text.resize(200);
    }
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '<' || c == '>' || c == '&') {
            c = '?';
        }
    }
    return text;
}

}  // namespace

std::string COAuthSignIn::MakeVerifier() {
    return RandomText(32);  // 43 characters (RFC 7636 section 4.1)
}

std::string COAuthSignIn::ChallengeOf(const std::string& verifier) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ::EVP_Digest(verifier.data(), verifier.size(), digest, &length, EVP_sha256(), nullptr);
    return Base64Url(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::string SignInAccount(const CSettings& settings) {
    return PopUsesOAuth(settings) ? settings.userId : SmtpOAuthUser(settings);
}

CSignInState ReadSignInState(std::time_t now) {
    CSignInState state;
    COAuthTokens tokens;
    if (!COAuthTokenStore::Load(tokens, state.problem)) {
        return state;
    }
    state.account = tokens.account;
    state.expiresAt = tokens.expiresAt;
    state.refreshHeld = !tokens.refreshToken.empty();
    state.signedIn = state.refreshHeld || (!tokens.accessToken.empty() && tokens.expiresAt > now);
    return state;
}

std::string SignInStateText(const CSignInState& state, std::time_t now) {
    if (!state.problem.empty()) {
        return "Not signed in: " + state.problem + ".";
    }
    if (!state.signedIn && state.account.empty()) {
        return "Not signed in.";
    }
    std::string text =
        (state.signedIn ? "Signed in as " : "The sign-in has ended for ") + state.account + "; ";
    text += state.expiresAt > now
                ? "the access token is valid until " + FormatLocalTime("%d %b %Y %H:%M", state.expiresAt)
                : std::string("the access token has expired");
    text += state.refreshHeld ? "; a refresh token is held." : "; no refresh token is held.";
    return text;
}

bool COAuthSignIn::Wait(int seconds) {
    FlushPendingWrites();  // the log is in its file before the wait
    auto until = Steady::now() + std::chrono::seconds(seconds);
    while (Steady::now() < until) {
        if (!ui_.KeepWaiting()) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

bool COAuthSignIn::Save(const CTokenResult& result, std::string& message) {
    COAuthTokens tokens;
    tokens.account = SignInAccount(settings_);
    COAuthClient::Apply(result, CurrentTime(), tokens);
    std::string why;
    if (!COAuthTokenStore::Save(tokens, why)) {
        message = "The sign-in worked, but " + why + ".";
        return false;
    }
    message = "Signed in as " + tokens.account +
              (tokens.refreshToken.empty() ? " (no refresh token was given: "
                                             "sign in again when the token ends)."
                                           : ".");
    return true;
}

bool COAuthSignIn::WithBrowser(std::string& message) {
    COAuthEndpoints endpoints;
    if (!EndpointsFor(settings_, endpoints, message)) {
        message = "Cannot sign in: " + message + ".";
        return false;
    }
    if (endpoints.authorizeUrl.empty()) {
        message = "Cannot sign in: no \"OAuth Authorize URL\" is set (Setup).";
        return false;
    }
    CListener listener;
    if (!listener.Open(message)) {
        message = "Cannot sign in: " + message + ".";
        return false;
    }
    const std::string redirect =
        "http://" + endpoints.redirectHost + ":" + std::to_string(listener.Port()) + "/";
    const std::string verifier = MakeVerifier();
    const std::string state = RandomText(16);
    FormFields query = {{"response_type", "code"},
                        {"client_id", endpoints.clientId},
                        {"redirect_uri", redirect},
                        {"scope", endpoints.scopes},
                        {"state", state},
                        {"code_challenge", ChallengeOf(verifier)},
                        {"code_challenge_method", "S256"}};
    std::string account = SignInAccount(settings_);
    if (!account.empty()) {
        query.emplace_back("login_hint", account);
    }
    if (OAuthProviderOf(settings_.oauthProvider) == OAuthProvider::Google) {
        // Google gives a refresh token only for offline access.
        query.emplace_back("access_type", "offline");
        query.emplace_back("prompt", "consent");
    }
    const std::string& base = endpoints.authorizeUrl;
    ui_.OpenAddress(base + (base.find('?') == std::string::npos ? "?" : "&") + FormBody(query));

    COAuthClient client(endpoints, settings_.timeOut);
    auto until = Steady::now() + std::chrono::seconds(kTimeoutSeconds);
    while (Steady::now() < until) {
        if (!ui_.KeepWaiting()) {
            message = "The sign-in was cancelled.";
            return false;
        }
        int fd = listener.Accept(100);
        if (fd < 0) {
            continue;
        }
        std::map<std::string, std::string> answer = QueryOf(ReadRequestLine(fd));
        if (answer.count("state") == 0 || answer["state"] != state) {
            // Not our sign-in's answer (another page, a forged one): its code
            // is never used, and the real answer may still come.
            Answer(fd, 400,
                   "This answer does not belong to Lorrow's sign-in (its state does not match). "
                   "Nothing was done.");
            continue;
        }
        if (answer.count("error") != 0) {
            message =
                "The sign-in was refused: " + Printable(answer["error"]) +
                (answer.count("error_description") ? ": " + Printable(answer["error_description"]) : "") +
                ".";
            Answer(fd, 400, message);
            return false;
        }
        if (answer["code"].empty()) {
            Answer(fd, 400, "The answer holds no code. Nothing was done.");
            continue;
        }
        CTokenResult result = client.ExchangeCode(answer["code"], verifier, redirect);
        if (!result.granted) {
            message = "The sign-in's code was not exchanged for a token: " + result.why + ".";
            Answer(fd, 400, Printable(message));
            return false;
        }
        bool saved = Save(result, message);
        Answer(fd, saved ? 200 : 400, Printable(message) + (saved ? " You can close this window." : ""));
        return saved;
    }
    message =
        "The sign-in took longer than " + std::to_string(kTimeoutSeconds / 60) + " minutes and was given up.";
    return false;
}

bool COAuthSignIn::WithDevice(std::string& message) {
    COAuthEndpoints endpoints;
    if (!EndpointsFor(settings_, endpoints, message)) {
        message = "Cannot sign in: " + message + ".";
        return false;
    }
    COAuthClient client(endpoints, settings_.timeOut);
    CDeviceStart start;
    if (!client.StartDevice(start, message)) {
        message = "Cannot sign in with a code: " + message + ".";
        return false;
    }
    ui_.ShowDeviceCode(start.verificationUri, start.userCode);
    int interval = start.interval;
    auto until = Steady::now() + std::chrono::seconds(std::min(start.expiresIn, kTimeoutSeconds));
    while (true) {
        if (!Wait(interval)) {
            message = "The sign-in was cancelled.";
            return false;
        }
        if (Steady::now() >= until) {
            message = "The code was not entered in time; start the sign-in again.";
            return false;
        }
        CTokenResult result = client.PollDevice(start.deviceCode);
        if (result.granted) {
            return Save(result, message);
        }
        if (!result.answered) {
            message = "The sign-in stopped: " + result.why + ".";
            return false;
        }
        // RFC 8628 section 3.5.
        if (result.error == "authorization_pending") {
            continue;
        }
        if (result.error == "slow_down") {
            interval += 5;
            continue;
        }
        if (result.error == "expired_token") {
            message = "The code has expired before the sign-in was finished; start the sign-in again.";
        } else if (result.error == "access_denied") {
            message = "The sign-in was declined at " + endpoints.providerName + ".";
        } else {
            message = "The sign-in was refused: " + result.why + ".";
        }
        return false;
    }
}

}  // namespace lorrow
