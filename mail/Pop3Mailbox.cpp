/*
 * Runs a POP3 session over connection_: Open connects, secures and logs in, and the other methods
 * exchange commands and replies. Replies come back in the order of the commands, so the state to
 * watch is topAhead_, the number of a message whose TOP was sent together with a DELE but whose
 * reply is still unread. Top collects that reply when asked for the same message; the other
 * commands first read it away with DropTopAhead. Sending ahead happens only once AskCapabilities
 * has found PIPELINING on the current connection.
 */
#include "mail/Pop3Mailbox.h"

#include <cctype>
#include <string_view>

#include "mail/SaslOAuth.h"
#include "platform/ProgressWindow.h"

namespace lorrow {

namespace {

// HasCapability - one line of a CAPA answer names `name` (RFC 2449 section
// 5: a capability is the first word of its line, case-insensitive).
bool HasCapability(const std::string& lines, std::string_view name) {
    // The line is upper-cased for the comparison but name is not, so name must be given in
    // capitals. "stls\r" matches "STLS", while "STLSX" fails on its length.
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
    // Both describe the previous connection. A topAhead_ left over would make the next command
    // wait for a TOP reply that this server was not asked for.
    pipelining_ = false;
    topAhead_.clear();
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
    // The switch to TLS has to come before any login command, or the user name and password would
    // cross the network in plain text.
    if (security == ConnectionSecurity::StartTls) {
        progress.SetStatusText("STLS");
        if (!StartTls()) {
            return false;
        }
    }
    if (!connection_.PasswordMayGoOut()) {
        return false;
    }
    if (PopUsesOAuth(settings)) {
        progress.SetStatusText("AUTH");
        COAuthLogin login(context_, connection_);
        return login.Pop3(settings.userId, PopPortFor(settings.popPort, security));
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
    // The reply is judged here rather than by ReadReply, because a refused CAPA is to end in the
    // same report as a CAPA answer without STLS.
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
    context_.Log("Reply: " + CServerConnection::Printable(reply));
    return connection_.StartTls();
}

// Takes the count from a STAT reply: "+OK 3 120" gives start 4, end 5 and the digits "3". On
// false, count is 0.
bool CPop3Mailbox::ParseStatCount(const std::string& reply, int& count) {
    // RFC 1939 section 5: "+OK" SP count SP size.
    count = 0;
    if (reply.rfind("+OK ", 0) != 0) {
        return false;
    }
    size_t start = 4;
    size_t end = reply.find_first_of(" \r\n", start);
    std::string digits = reply.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // At most nine digits keep stoi within a 32-bit int; kMaxMessages is applied to the value
    // afterwards.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    int value = std::stoi(digits);
    if (value > kMaxMessages) {
        return false;
    }
    count = value;
    return true;
}

bool CPop3Mailbox::Stat(int& count) {
    if (!DropTopAhead() || !connection_.SendCommand("STAT\r\n", LogRule::Always, DialogRule::Always) ||
        !connection_.ReadReply()) {
        return false;
    }
    if (!ParseStatCount(connection_.LastReply(), count)) {
        connection_.ReportFailure("The server's message count is not a number: " + connection_.LastReply());
        return false;
    }
    return true;
}

// If the TOP for this message went out with the last DELE, only its reply is read; otherwise the
// command is sent now. The 50 has to match the one in Delete, because the reply read here answers
// the command sent there.
bool CPop3Mailbox::Top(const std::string& number, std::string& text) {
    const std::string line = "TOP " + number + " 50\r\n";
    if (!topAhead_.empty() && topAhead_ == number && connection_.IsOpen()) {
        topAhead_.clear();
        connection_.CommandSentAhead(line, LogRule::Always);
        return connection_.ReadMultiline(text, kTopLimit);
    }
    return DropTopAhead() && connection_.SendCommand(line, LogRule::Always, DialogRule::Always) &&
           connection_.ReadMultiline(text, kTopLimit);
}

// Reads and discards the reply to a TOP sent ahead that was not collected. Without this the next
// command would take that reply as its own. The result is also true when nothing was outstanding.
bool CPop3Mailbox::DropTopAhead() {
    if (topAhead_.empty()) {
        return true;
    }
    const std::string line = "TOP " + topAhead_ + " 50\r\n";
    topAhead_.clear();
    if (!connection_.IsOpen()) {
        return true;  // nothing to read; the command reports the closed connection
    }
    connection_.CommandSentAhead(line, LogRule::Always);
    std::string dropped;
    return connection_.ReadMultiline(dropped, kTopLimit);
}

bool CPop3Mailbox::Retrieve(const std::string& number, std::string& text) {
    return DropTopAhead() &&
           connection_.SendCommand("RETR " + number + "\r\n", LogRule::Always, DialogRule::Always) &&
           connection_.ReadMultiline(text);
}

// Deletes one message and, with PIPELINING, asks for the next one's top lines in the same send:
// number "3" and nextTop "4" give "DELE 3" and "TOP 4 50". The meanwhile function runs before the
// DELE reply is read, so the outcome is not known to it, and it must not send commands through
// this mailbox, as they would read that reply.
bool CPop3Mailbox::Delete(const std::string& number, const std::string& nextTop,
                          const std::function<void()>& meanwhile) {
    if (!DropTopAhead()) {
        return false;
    }
    const std::string line = "DELE " + number + "\r\n";
    if (nextTop.empty() || !pipelining_) {
        if (!connection_.SendCommand(line, LogRule::None, DialogRule::Always)) {
            return false;
        }
        if (meanwhile) {
            meanwhile();
        }
        return connection_.ReadReply();
    }
    // Sent as DELE alone is: no log line, a failure reported with its text.
    if (!connection_.SendCommandGroup(line + "TOP " + nextTop + " 50\r\n", line, true)) {
        return false;
    }
    topAhead_ = nextTop;
    if (meanwhile) {
        meanwhile();
    }
    if (!connection_.ReadReply()) {
        topAhead_.clear();
        return false;
    }
    return true;
}

// Turns pipelining_ on only when the CAPA answer lists it. A server that refuses CAPA is no
// failure: the result is true, and Delete goes on sending one command at a time.
bool CPop3Mailbox::AskCapabilities() {
    pipelining_ = false;
    std::string reply;
    if (!DropTopAhead() || !connection_.SendCommand("CAPA\r\n", LogRule::SendingPrefix, DialogRule::Always) ||
        !connection_.ReadReplyText(reply)) {
        return false;
    }
    if (!IsAcceptedReply(Protocol::Pop3, reply)) {
        context_.Log("Reply: " + CServerConnection::Printable(reply));
        return true;
    }
    std::string capabilities;
    if (!connection_.ReadListLines(capabilities)) {
        return false;
    }
    pipelining_ = HasCapability(capabilities, "PIPELINING");
    return true;
}

namespace {

// IdLine - "<number> <id>" (RFC 1939, section 7): false unless the number
// reads and the id is 1 to 70 printable characters.
bool IdLine(std::string_view line, int& number, std::string& id) {
    // The position of the blank is also the count of digits, and at most nine of them keep stoi in
    // range. "7 abc\r" gives number 7 and id "abc".
    size_t blank = line.find(' ');
    if (blank == 0 || blank == std::string_view::npos || blank > 9 ||
        line.substr(0, blank).find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    number = std::stoi(std::string(line.substr(0, blank)));
    std::string_view rest = line.substr(blank + 1);
    rest = rest.substr(0, rest.find_first_of(" \r\n"));
    constexpr size_t kIdLimit = 70;
    if (rest.empty() || rest.size() > kIdLimit) {
        return false;
    }
    for (char c : rest) {
        // Bytes from 0x80 up are refused whether char is signed or not: as negative values they
        // meet the first test, otherwise the second.
        if (c <= 0x20 || c >= 0x7F) {
            return false;
        }
    }
    id.assign(rest);
    return true;
}

}  // namespace

// True with an empty id means that the exchange worked but gave no usable id, as after a refusal;
// false means that the exchange failed.
bool CPop3Mailbox::UniqueId(const std::string& number, std::string& id) {
    id.clear();
    std::string reply;
    if (!DropTopAhead() ||
        !connection_.SendCommand("UIDL " + number + "\r\n", LogRule::SendingPrefix, DialogRule::Always) ||
        !connection_.ReadReplyText(reply)) {
        return false;
    }
    // "+OK <number> <id>"
    int answered = 0;
    std::string found;
    // The answer must be for the message asked about: for "2", the reply "+OK 2 abc" sets the id
    // and "+OK 3 abc" leaves it empty.
    if (reply.compare(0, 4, "+OK ") == 0 && IdLine(std::string_view(reply).substr(4), answered, found) &&
        std::to_string(answered) == number) {
        id = found;
    }
    return true;
}

bool CPop3Mailbox::Size(const std::string& number, long long& size) {
    size = -1;
    std::string reply;
    if (!DropTopAhead() ||
        !connection_.SendCommand("LIST " + number + "\r\n", LogRule::SendingPrefix, DialogRule::Always) ||
        !connection_.ReadReplyText(reply)) {
        return false;
    }
    // "+OK <number> <size>"; the size is digits, like an id of digits.
    int answered = 0;
    std::string digits;
    // Eighteen digits fit a long long, so stoll cannot overflow; with any other answer size stays
    // -1 and the result is still true.
    if (reply.compare(0, 4, "+OK ") == 0 && IdLine(std::string_view(reply).substr(4), answered, digits) &&
        std::to_string(answered) == number && digits.size() <= 18 &&
        digits.find_first_not_of("0123456789") == std::string::npos) {
        size = std::stoll(digits);
    }
    return true;
}

bool CPop3Mailbox::UniqueIds(std::map<int, std::string>& ids) {
    ids.clear();
    std::string listing;
    if (!DropTopAhead() || !connection_.SendCommand("UIDL\r\n", LogRule::SendingPrefix, DialogRule::Always) ||
        !connection_.ReadMultiline(listing)) {
        return false;
    }
    // The status line first, then one line per message.
    size_t at = listing.find('\n');
    // Here at stands on the LF before the line to read; a last line without an LF sets it to npos,
    // which ends the loop. Lines that IdLine refuses are skipped, and a number listed twice keeps
    // its later id.
    while (at != std::string::npos && at + 1 < listing.size()) {
        size_t end = listing.find('\n', at + 1);
        std::string_view line(listing.data() + at + 1,
                              (end == std::string::npos ? listing.size() : end) - at - 1);
        int number = 0;
        std::string id;
        if (IdLine(line, number, id)) {
            ids[number] = id;
        }
        at = end;
    }
    return true;
}

void CPop3Mailbox::Quit() {
    // A reply left unread would make the close a reset, which the server
    // may take for a lost connection instead of the QUIT.
    if (!DropTopAhead() ||
        !connection_.SendCommand("QUIT\r\n", LogRule::None, DialogRule::NotWhileMinimised)) {
        return;
    }
    // Logged here, after the send, because LogRule::None leaves the line out of SendCommand's
    // logging. The reply to QUIT is not read in this method.
    context_.Log("Sending: QUIT");
    connection_.ShutDown();
}

}  // namespace lorrow
