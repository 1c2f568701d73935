// CSmtpTransaction - mail sent through the SMTP server (RFC 5321).
//
// Greets the server (HELO, or EHLO where a caller needs the server's
// extensions), then runs transactions of MAIL FROM, RCPT TO for each
// recipient, and DATA with the header block, the body file in canonical DATA
// form (see CBodyCanonicaliser) and the end line; RSET abandons a transaction
// no recipient was accepted for. Runs on the engine's one server connection;
// every failure has been reported by the time a call returns false.
//
// Values from received messages and member records (subject, To, Date, the
// list address, recipients) have CR, LF and NUL replaced by blanks before they
// go into a command or header line.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "core/EngineContext.h"
#include "mail/ServerConnection.h"

namespace lorrow {

// The header lines of one outgoing message, as they are sent.
struct SmtpHeaders {
    std::string date;
    std::string from;
    std::string to;
    std::string subject;
    // Further whole lines ("Name: value", without the line end), sent in
    // order after the To line: Message-ID, the loop marker, MIME and list
    // fields.
    std::vector<std::string> extra{};
    // Where the body starts in the body file: a file that begins with header
    // lines of its own (given in `extra`) is sent from behind them.
    long long bodyFileOffset = 0;
};

// What the server said of itself in its EHLO reply (RFC 5321 section 4.1.1.1).
struct SmtpCapabilities {
    bool extended = false;  // the server answered EHLO (not only HELO)
    bool pipelining = false;
    bool startTls = false;
    bool eightBitMime = false;
    std::string authMechanisms;  // the words after "AUTH", upper case, blank-separated
    long long sizeLimit = 0;     // SIZE, 0 when not announced
};

// One recipient of a pipelined group, with the texts the progress window and
// the log show for its RCPT TO (as RcptTo's prefixes).
struct PipelinedRecipient {
    std::string address;
    std::string progressPrefix;
    std::string logPrefix;
};

// What the server answered to a pipelined group, by position.
struct PipelinedReplies {
    RecipientResult mail = RecipientResult::Failed;  // Accepted or SenderLimited
    std::string mailReply;
    std::vector<RecipientResult> recipients;  // as JudgeRecipientReply, never Failed
    std::vector<std::string> recipientReplies;
    int accepted = 0;
    bool dataAccepted = false;  // DATA got its 354: the message text must follow
};

// How the conversation greets the server.
enum class Greeting {
    Helo,  // HELO, byte for byte as always
    Ehlo,  // EHLO, then HELO when the server refuses EHLO
};

class CSmtpTransaction {
public:
    CSmtpTransaction(CEngineContext& context, CServerConnection& connection)
        : context_(context), connection_(connection) {}

    // Open - connects to the SMTP server and greets it by `greeting`; with
    // Ehlo, Capabilities() holds what the server offers. With "SMTP
    // Security" or "SMTP Login" set it greets with EHLO, secures the
    // connection (TLS from the first byte, or STARTTLS and EHLO again) and
    // logs in (see CSmtpLogin); with both at 0 it is the plain HELO of old.
    // The port is "SMTP Port", or the standard one of the security.
    bool Open(Greeting greeting = Greeting::Helo);
    const SmtpCapabilities& Capabilities() const { return capabilities_; }

    // The caller's progress window, which the steps advance (may be null).
    void SetProgressWindow(CProgressWindow* progress) { connection_.SetProgressWindow(progress); }

    // SetEightBitBody - whether the bodies of the transactions that follow
    // hold 8-bit bytes; MailFrom then asks for BODY=8BITMIME where the server
    // offers it (RFC 6152; only an EHLO greeting learns that it does).
    void SetEightBitBody(bool eightBit) { eightBitBody_ = eightBit; }
    // SetEndOfDataGate - called right before the end line of each message,
    // the moment the message becomes the server's to deliver (empty: none).
    // A caller that records its deliveries behind the conversation waits
    // there until the record of the message before is on stable storage.
    void SetEndOfDataGate(std::function<void()> gate) { endOfDataGate_ = std::move(gate); }
    // MailFrom - MAIL FROM with the list's address.
    bool MailFrom();
    // RcptTo - RCPT TO for one bare address, judged by JudgeRecipientReply.
    // A 4xx/5xx reply is logged ("Error on reply: " + reply, when logging is
    // on), not shown, and kept as LastRefusal; the conversation stays open
    // for the next recipient unless it was a 421 (see ServerClosed).
    RecipientResult RcptTo(const std::string& address, const std::string& progressPrefix,
                           const std::string& logPrefix);
    // The reply that refused the last recipient (RcptTo), the sender
    // (TryMailFrom) or, after a 421, the command.
    const std::string& LastRefusal() const { return lastRefusal_; }
    // ServerClosed - the server answered a command of this conversation
    // with 421 (RFC 5321 section 3.8): the connection is closed, logged but
    // not reported, LastRefusal holds the reply. Until the next Open.
    bool ServerClosed() const { return serverClosed_; }

    // TryMailFrom - MAIL FROM judged by JudgeSenderReply: a 4xx or 5xx reply
    // (the server's limit, RFC 5321 section 4.2.1) is SenderLimited, logged,
    // and the conversation stays open unless it was a 421.
    RecipientResult TryMailFrom();
    // SendPipelined - MAIL FROM, a RCPT TO for each recipient and DATA as
    // one group (RFC 2920): written together, at most kPipelineWindow bytes
    // ahead of the replies read, so neither side's buffers can fill up and
    // stall both; the replies are matched by position. Logged and shown on
    // the progress window like the single commands. False after a failure
    // has been reported (a reply that is no reply to MAIL FROM, a reply out
    // of order, DATA refused although a recipient was accepted), or after a
    // 421, which is not (see ServerClosed). With dataAccepted the
    // caller goes on with SendMessageText (or EndEmptyData when nobody was
    // accepted); otherwise with Reset.
    bool SendPipelined(const std::vector<PipelinedRecipient>& recipients, PipelinedReplies& replies);
    static constexpr size_t kPipelineWindow = 16384;
    // SendMessageText - what follows DATA's 354 in SendData: the header
    // lines, the optional lines, the body file and the end line, and the
    // final reply.
    bool SendMessageText(const SmtpHeaders& headers, const std::string& preamble,
                         const std::string& fileName);
    // EndEmptyData - ends a DATA that the server opened although it accepted
    // no recipient; the server's refusal of the empty message is expected.
    bool EndEmptyData();

    // Reset - RSET: abandons the transaction (no recipient was accepted).
    bool Reset();
    // SendData - DATA, the header lines, an optional blank line ("Insert
    // Blank Line"), `preamble` after a blank line, the body file and the end
    // line. A body file that cannot be opened or read ends the conversation.
    bool SendData(const SmtpHeaders& headers, const std::string& preamble, const std::string& fileName);
    // Quit - QUIT; its answer is not read, the session is over.
    void Quit();

    bool IsOpen() const { return connection_.IsOpen(); }
    // The operator stops the conversation (see CServerConnection).
    void CancelByOperator() { connection_.CancelByOperator(); }
    bool CancelledByOperator() const { return connection_.CancelledByOperator(); }
    // Close - ends the connection without QUIT (the server is closing it).
    void Close() { connection_.Close(); }

    // The list's address as MAIL FROM and the From line carry it.
    std::string SenderAddress() const;
    // The MAIL FROM command line (with BODY=8BITMIME when the body needs it
    // and the server takes it).
    std::string MailFromCommand() const;
    // The RCPT TO command line for a bare address: no blank after the colon.
    static std::string RecipientCommand(const std::string& address);
    // The Date value for an empty date: "%A, %B %d, %Y %H:%M " + offset.
    static std::string OutgoingDate(std::time_t when);
    // ParseCapabilities - the extensions named in an EHLO reply.
    static SmtpCapabilities ParseCapabilities(const std::string& reply);

private:
    bool Hello(Greeting greeting, const std::string& host);
    // StartTls - STARTTLS, the handshake and EHLO again inside TLS.
    bool StartTls(const std::string& host);
    // With `oauthPort` set, the OAuth 2.0 login (COAuthLogin) for that port
    // instead of the password.
    bool Authenticate(const std::string& user, const std::string& password, int oauthPort = 0);
    // SendBodyFile - the body file after the bytes in `out` (the header
    // block, not sent yet): sent in chunks, the last of which stays in `out`
    // for the end line. A failed send names `lastLine`.
    bool SendBodyFile(const std::string& fileName, long long offset, bool bodyAtLineStart,
                      const std::string& lastLine, std::string& out);
    // ReadJudgedReply - reads the reply to the command just sent and judges
    // it by `judge`: Failed (reported, closed) for a reply it cannot judge;
    // a refusal is logged and kept as LastRefusal (a 421 closes, see
    // ServerClosed).
    RecipientResult ReadJudgedReply(RecipientResult (*judge)(std::string_view));
    // ReadAccepted - reads the reply to the command just sent: true when it
    // is accepted; a 421 closes as in ReadJudgedReply, any other refusal is
    // reported.
    bool ReadAccepted();
    // NoteClosing - the server's 421: logged, kept, the connection closed.
    void NoteClosing(const std::string& reply);

    CEngineContext& context_;
    CServerConnection& connection_;
    SmtpCapabilities capabilities_;
    std::string lastRefusal_;
    bool serverClosed_ = false;
    bool eightBitBody_ = false;
    std::function<void()> endOfDataGate_;
};

}  // namespace lorrow
