// CServerConnection - one connection to the POP3 or the SMTP server.
//
// Owns the socket, the time-out watchdog around every wait, the bytes kept
// after the end of the last reply, line and reply reading with their limits,
// and the one failure report that every step uses. The protocol is given at
// connect and decides how replies are read and judged: a POP3 reply is
// accepted when it begins with "+OK"; an SMTP reply when its code (the first
// three characters of its last line) is 220, 221, 250, 251 or 354.
//
// Every failure is reported where it happens (activity log and the timed
// message box), the connection is closed, and the operation returns false;
// callers give up their own work without reporting again.
//
// Replies are read whole: the reader receives until the final line of a reply
// is complete (for SMTP, the line whose code is not followed by "-") and keeps
// any bytes after it for the next read, so no reply is ever attributed to the
// wrong command. One stray line that does not begin a reply is dropped. A line
// over kLineLimit bytes is refused as a protocol error. "Time Out" bounds a
// whole reply (see CReplyTimer); sends are bounded by it as well, so a server
// that stops reading cannot hang the program.
//
// Server text is made printable (control bytes other than line ends shown as
// "?") before it reaches the log or a message box; a refused reply too long
// to log is shown by its first kExcerptLength bytes. The password never
// appears in the log or a message ("Sending: PASS **********"; AUTH lines are
// masked the same way, see SendSecret).
//
// TLS: Connect with a TlsStart of FromFirstByte runs the handshake before the
// greeting is read; StartTls upgrades the open connection after the server
// accepted STARTTLS / STLS. Any byte the server sent after that reply and
// before the handshake is refused as command injection. A certificate that
// does not verify (and is not the pinned one) stops the conversation with a
// message naming the host, the reason and the SHA-256 fingerprint.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/EngineContext.h"
#include "mail/ReplyJudge.h"
#include "mail/ReplyTimer.h"
#include "platform/ProgressWindow.h"

namespace lorrow {

class CMailSocket;

// What SendCommand writes to the log before the send.
enum class LogRule {
    None,           // nothing
    SendingPrefix,  // "Sending: " + text, when logging is on
    FixedText,      // a fixed text (the PASS line), when logging is on
    Always,         // the text itself, whatever "Logging" says
};

// When a failure is shown in the message box.
enum class DialogRule { Always, NotWhileMinimised };

// Whether a connection starts with TLS, and the certificate fingerprint the
// operator chose to trust for its server (empty for none).
struct TlsStart {
    bool fromFirstByte = false;
    std::string pinnedFingerprint;
};

class CServerConnection {
public:
    explicit CServerConnection(CEngineContext& context);
    ~CServerConnection();
    CServerConnection(const CServerConnection&) = delete;
    CServerConnection& operator=(const CServerConnection&) = delete;

    // Connect - opens the connection to `host`:`port` speaking `protocol`
    // and reads the server's greeting, on the caller's progress window.
    bool Connect(Protocol protocol, const std::string& host, int port, CProgressWindow& progress,
                 const TlsStart& tls = {});
    // StartTls - the TLS handshake on the open connection, after the server
    // accepted STARTTLS / STLS; verified for the host of Connect. Reported
    // and closed on a failure.
    bool StartTls();
    bool IsSecure() const;
    // The SHA-256 fingerprint of the server's certificate, also after it was
    // refused; and whether the last failure was that refusal.
    std::string PeerFingerprint() const;
    bool CertificateRefused() const { return certificateRefused_; }
    const std::string& Host() const { return host_; }
    bool IsOpen() const;
    void Close();
    // ShutDown - ends the sending side, then closes (after QUIT).
    void ShutDown();
    Protocol protocol() const { return protocol_; }

    // SendCommand - sends one command line, logged by `logRule`.
    bool SendCommand(const std::string& text, LogRule logRule, DialogRule dialogRule,
                     std::string_view fixedLogText = {});
    // SendSecret - sends a line that carries a credential: `maskedText`
    // (with its CR LF) stands for it in the log, when logging is on, and in
    // any failure message.
    bool SendSecret(const std::string& text, const std::string& maskedText, DialogRule dialogRule);
    // SendData - sends bytes that are no command (a message body); a failure
    // is reported with the last command's text.
    bool SendData(std::string_view bytes);
    // SendCommandGroup - sends several command lines (already logged by the
    // caller) in one write, as pipelining sends them; a failure is reported
    // with `firstLine`, the group's first command. With `acknowledgeAtOnce`
    // the replies are acknowledged as they come: a server that writes each
    // reply of the group alone, and holds back a write until the last one
    // was acknowledged, would otherwise wait out our delayed acknowledgement.
    bool SendCommandGroup(std::string_view lines, const std::string& firstLine,
                          bool acknowledgeAtOnce = false);
    // CommandSentAhead - a command line that went out earlier in a group
    // (SendCommandGroup) is the one whose reply is read next: it is kept for
    // the failure messages, and logged by `logRule` now, where its own send
    // would have logged it, so the log reads as if it had gone alone.
    void CommandSentAhead(const std::string& text, LogRule logRule);
    // ReadReply - reads one whole reply and judges it; true with LastReply()
    // set to it.
    bool ReadReply();
    // ReadReplyOrClosing - ReadReply, except that an SMTP 421 (the server is
    // closing, RFC 5321 section 3.8) is not reported: false with `closing`
    // set to it, the connection still to be closed by the caller.
    bool ReadReplyOrClosing(std::string& closing);
    // ReadReplyText - reads one whole reply without judging it. False after
    // a time-out, a close or an over-long reply has been reported.
    bool ReadReplyText(std::string& reply);
    // ReadMultiline - reads a multi-line POP3 reply (TOP, RETR) up to and
    // including its "\r\n.\r\n" into `text`, in transfer form. With "Limit
    // Message Size" on, the text is cut to "Max Message Size" bytes (losing
    // its end line) but the reply is still read to its end. A reply longer
    // than `refuseBeyond` bytes (0: no bound) is refused as a protocol error.
    // A server that closes before answering is a failure.
    bool ReadMultiline(std::string& text, size_t refuseBeyond = 0);
    // ReadListLines - the lines after the status line of a short multi-line
    // POP3 answer (CAPA), through the "." line, which is not kept. Bounded
    // like a multi-line SMTP reply; false once a failure has been reported.
    bool ReadListLines(std::string& lines);
    // The text of the last accepted reply; emptied when a read starts.
    const std::string& LastReply() const { return lastReply_; }
    // The command line being sent, with its CR LF (failure messages quote it).
    const std::string& CommandText() const { return commandText_; }

    // ReportFailure - the one failure report: `text` to the log and, by
    // `dialogRule`, to the timed message box; then the connection closes.
    void ReportFailure(const std::string& text, DialogRule dialogRule = DialogRule::Always);
    // Refuse - "Error on reply: " + reply, reported.
    void Refuse(const std::string& reply);

    // PasswordMayGoOut - whether a password (USER/PASS, AUTH) may be sent
    // on this connection: it runs TLS, or the server's address is a loopback
    // one (the password never leaves this machine; see PeerIsLoopback for
    // how a host name is judged), or the operator set "Allow Plain Login".
    // Otherwise the refusal is reported, naming the fix (STLS / STARTTLS or
    // TLS), the connection is closed, and nothing of the login has been
    // sent. Every login asks this first.
    bool PasswordMayGoOut();

    // CancelByOperator - the operator stopped the conversation (Cancel on the
    // progress window): the wait under way returns at once, every later send
    // or read fails, and none of it is reported as an error; the connection
    // closes. Until the next Connect.
    void CancelByOperator();
    bool CancelledByOperator() const { return cancelledByOperator_; }

    // The progress window that steps of a conversation advance (may be null).
    void SetProgressWindow(CProgressWindow* progress) { progress_ = progress; }
    CProgressWindow* Progress() const { return progress_; }
    void Status(const std::string& text);
    void Advance();

    // SocketErrorText - the text for a socket error code; "Unknown" for others.
    static std::string SocketErrorText(int code);
    // Printable - server text with every control byte but CR, LF and tab
    // shown as "?".
    static std::string Printable(std::string_view text);
    // Excerpt - the first kExcerptLength bytes of a reply too long to show.
    static std::string Excerpt(std::string_view text);
    static constexpr size_t kExcerptLength = 200;

    // The longest reply line accepted; a longer one is a protocol error.
    static constexpr size_t kLineLimit = 4096;

private:
    // How one watched receive ended.
    enum class Received { Data, TimedOut, Closed };
    // Receive - one receive of at most `size` bytes, bounded by "Time Out",
    // appended to `into`.
    Received Receive(std::string& into, size_t size);
    enum class LineRead { Line, TimedOut, Closed, TooLong };
    // ReadLine - the next line (through LF) from the bytes kept after the
    // last reply and as many receives as it needs.
    LineRead ReadLine(std::string& line);
    // LogCommand - the log entry of a command line by `logRule`.
    void LogCommand(const std::string& text, LogRule logRule, std::string_view fixedLogText = {});
    // SendBytes - one blocking send; a peer that stops reading for "Time Out"
    // seconds ends it like a silent one.
    bool SendBytes(std::string_view bytes);
    // ReportSendFailure - the "while sending" text for the kept command.
    void ReportSendFailure(DialogRule dialogRule);
    // ReportReceiveFailure - the "during receive" text and the point line.
    void ReportReceiveFailure(const std::string& point);
    // ReportTimeOut - closes and logs the point line of a silent server.
    void ReportTimeOut(const std::string& pointLine);
    // Handshake - the watched TLS handshake, reported on a failure.
    bool Handshake();
    // AcceptReply - a reply read whole: kept and logged when accepted,
    // otherwise refused.
    bool AcceptReply(const std::string& reply);
    // NoteFailure - records the cause in the context's failure report.
    void NoteFailure(FailureKind kind, const std::string& reason);
    // Refuse an over-long reply by its excerpt.
    void RefuseTooLong(std::string_view text);
    // TimeOutMilliseconds - "Time Out", for one connect, handshake or send.
    long long TimeOutMilliseconds() const;

    CEngineContext& context_;
    Protocol protocol_ = Protocol::Pop3;
    std::unique_ptr<CMailSocket> socket_;
    CProgressWindow* progress_ = nullptr;
    CReplyTimer replyTimer_;
    std::string commandText_;
    std::string lastReply_;
    std::string host_;
    int port_ = 0;
    bool noted_ = false;
    std::string pin_;
    bool certificateRefused_ = false;
    bool cancelledByOperator_ = false;
    // Bytes received after the end of the last reply: the start of the next.
    std::string pending_;
};

}  // namespace lorrow
