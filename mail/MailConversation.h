// CMailConversation - the one conversation with the POP3 or SMTP server.
//
// Opens the connection and logs in, sends one command line at a time, reads
// and judges replies, reads multi-line POP3 replies, and runs the steps of an
// SMTP transaction. Every wait for the server is bounded by the "Time Out"
// setting. Every failure is reported where it happens (activity log and the
// timed message box), the connection is closed, and the operation returns
// false; callers give up their own work without reporting again.
//
// Replies are judged by their status: on the POP3 port a reply is accepted
// when it begins with "+OK"; on the SMTP port when its code (the first three
// characters of its last line) is 220, 221, 250, 251 or 354.
//
// Replies are read whole: the reader receives until the final line of a reply
// is complete (for SMTP, the line whose code is not followed by "-") and keeps
// any bytes after it for the next read, so no reply is ever attributed to the
// wrong command. One stray line that does not begin a reply is dropped. A line
// over kLineLimit bytes is refused as a protocol error. Sends are bounded by
// "Time Out" as well, so a server that stops reading cannot hang the program.
//
// Values from received messages and member records (subject, To, Date, the
// list address, recipients) have CR, LF and NUL replaced by blanks before they
// go into a command or header line; bodies are sent in canonical DATA form
// (see CBodyCanonicaliser). The password never appears in the log or a
// message ("Sending: PASS **********").
#pragma once

#include <cstddef>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "core/EngineContext.h"
#include "platform/ProgressWindow.h"

namespace lorrow {

class CMailSocket;

inline constexpr int kPop3Port = 110;
inline constexpr int kSmtpPort = 25;

// What SendCommand writes to the log before the send.
enum class LogRule {
    None,           // nothing
    SendingPrefix,  // "Sending: " + text, when logging is on
    FixedText,      // a fixed text (the PASS line), when logging is on
    Always,         // the text itself, whatever "Logging" says
};

// When a failed send is shown in the message box.
enum class DialogRule { Always, NotWhileMinimised };

// The outcome of one RCPT TO.
enum class RecipientResult {
    Accepted,
    Refused,  // a 4xx or 5xx reply: logged, the conversation stays open
    Failed,   // the conversation failed (reported, closed)
};

class CMailConversation {
public:
    explicit CMailConversation(CEngineContext& context);
    ~CMailConversation();

    // 110 while the POP3 server is used, 25 while the SMTP server is; set by
    // the caller before ConnectToServer; decides how replies are judged.
    int serverPort = kPop3Port;
    // The command line being sent, with its CR LF (failure messages quote it).
    std::string commandText;
    // The text of the last accepted reply; emptied when a read starts.
    std::string lastReply;

    bool ConnectToServer(int port);
    bool SendCommand(const std::string& text, LogRule logRule, DialogRule dialogRule,
                     std::string_view fixedLogText = {});
    // ReadReply - reads one whole reply and judges it; true with lastReply set.
    bool ReadReply();
    bool IsOpen() const;
    void Close();

    // POP3
    // ReadMessage - reads a multi-line reply (TOP, RETR) up to and including
    // its "\r\n.\r\n" into lastReply, in transfer form. With "Limit Message
    // Size" on, the text is cut to "Max Message Size" bytes (losing its end
    // line) but the reply is still read to its end. A server that closes
    // before answering is a failure.
    bool ReadMessage();
    bool DeleteMessage(const std::string& number);
    void SendQuit();

    // SMTP transaction steps, on the caller's progress window (may be null).
    void SetProgressWindow(CProgressWindow* progress) { progress_ = progress; }
    bool SendMailFrom();
    // SendRcptTo - RCPT TO for one bare address. A 4xx/5xx reply is Refused:
    // logged ("Error on reply: " + reply, when logging is on), not shown, and
    // the conversation stays open for the next recipient.
    RecipientResult SendRcptTo(const std::string& address, const std::string& progressPrefix,
                               const std::string& logPrefix);
    // SendReset - RSET: abandons the transaction (no recipient was accepted).
    bool SendReset();
    bool SendMessageData(const std::string& preamble, const std::string& fileName);

    // The Date value for an empty msgDate: "%A, %B %d, %Y %H:%M " + offset.
    static std::string OutgoingDate(std::time_t when);

    // SocketErrorText - the text for a socket error code; "Unknown" for others.
    static std::string SocketErrorText(int code);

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
    // ReadReplyText - one whole reply, with the stray-line rule; false after
    // a time-out or close has been reported.
    bool ReadReplyText(std::string& reply);
    // SendBytes - one blocking send; a peer that stops reading for "Time Out"
    // seconds ends it like a silent one.
    bool SendBytes(std::string_view bytes);
    // ReportReceiveFailure - the "during receive" text and the point line.
    void ReportReceiveFailure(const std::string& point);
    // Refuse - "Error on reply: " + reply, logged and shown; closes.
    void Refuse(const std::string& reply);
    void Status(const std::string& text);
    void Advance();

    CEngineContext& context_;
    std::unique_ptr<CMailSocket> socket_;
    CProgressWindow* progress_ = nullptr;
    // Bytes received after the end of the last reply: the start of the next.
    std::string pending_;
};

}  // namespace lorrow
