// CScriptedPeer - a mail server on a loopback port, for tests.
//
// It listens on 127.0.0.1 on an ephemeral port (Port()) from construction and
// serves from its own thread once Start() is called. Three ways to play:
//
//  * a script, for one connection: a list of steps such as "send these bytes",
//    "expect this line", "read any line", "be silent", "close". The script
//    plays byte for byte; replies can be split over several segments. After the
//    last step the peer keeps reading (and recording) until the client closes.
//  * AutoSmtp(): a server that accepts every connection, answers HELO, EHLO,
//    MAIL, RCPT, DATA, RSET, NOOP and QUIT, and records each transaction.
//  * AutoPop3(messages): a mailbox serving USER, PASS (any), STAT, LIST, TOP,
//    RETR, DELE, NOOP, RSET and QUIT over the given messages; DELE takes
//    effect at QUIT, as a POP3 server does.
//
// Every byte received on any connection is recorded (Received()). To make the
// code under test reach it on port 25 or 110, redirect the port:
//     lorrow::testing::RedirectPort(110, peer.Port());
//
// Example:
//     CScriptedPeer peer;
//     peer.Send("+OK ready\r\n").Expect("USER list\r\n").Send("+OK\r\n");
//     peer.Start();
//     ... run the code ...
//     peer.WaitDone();
//     EXPECT_EQ(peer.Received(), "USER list\r\n...");
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace lorrow::test {

// One SMTP transaction as the auto server saw it.
struct CReceivedTransaction {
    std::string mailFrom;                 // the MAIL FROM line's argument, as sent
    std::vector<std::string> recipients;  // accepted RCPT TO arguments, as sent
    std::string data;                     // the DATA bytes up to, not including, "\r\n.\r\n"
};

class CScriptedPeer {
public:
    CScriptedPeer();
    // On a given loopback address and port (a port below 1024 needs root);
    // Port() is 0 when it could not be bound.
    CScriptedPeer(const std::string& host, int port);
    ~CScriptedPeer();
    CScriptedPeer(const CScriptedPeer&) = delete;
    CScriptedPeer& operator=(const CScriptedPeer&) = delete;

    int Port() const { return port_; }

    // Script steps (for a single connection), in order.
    CScriptedPeer& Send(std::string bytes);
    // Each segment in its own write, with a short pause between them.
    CScriptedPeer& SendSplit(std::vector<std::string> segments, int pauseMilliseconds = 30);
    // Reads one line (through LF); a different line is noted in Failures().
    CScriptedPeer& Expect(std::string line);
    CScriptedPeer& ExpectAny();
    // Reads until the received bytes of this step end with `terminator`.
    CScriptedPeer& ReadUntil(std::string terminator);
    CScriptedPeer& Silence(int milliseconds);
    // Closes the connection (a plain close, or a reset with `reset`).
    CScriptedPeer& Close(bool reset = false);

    // Auto modes (instead of a script); serve every connection until the peer
    // is destroyed.
    static constexpr int kAnyConnections = -1;
    CScriptedPeer& AutoSmtp();
    CScriptedPeer& AutoPop3(std::vector<std::string> messages);
    // Auto POP3: answer "UIDL n" with a unique id per message (without it,
    // UIDL gets "-ERR"); drop the connection instead of answering QUIT, so
    // that no deletion takes effect.
    CScriptedPeer& OfferUidl();
    CScriptedPeer& DropAtQuit(bool drop = true);
    // Auto POP3: cut the connection at the RETR after the first `count`
    // (a negative count: never).
    CScriptedPeer& DropAfterRetrievals(int count);
    // Auto POP3: the first time `command` arrives (a whole command without its
    // line end, e.g. "RETR 3", "DELE 3", "QUIT"), the server fails instead of
    // answering: it cuts the connection, cuts it half-way through a RETR
    // reply, or says nothing more until the client closes.
    enum class Fault { Cut, CutInReply, Silent };
    CScriptedPeer& FailAt(std::string command, Fault fault);
    // Auto SMTP: a RCPT TO for this address (without brackets) gets 550.
    CScriptedPeer& RefuseRecipient(std::string address);
    // Auto SMTP: a DATA with a bare LF or CR gets "550 5.5.2 bare <LF>".
    CScriptedPeer& RejectBareLineEnds();
    // Auto SMTP: a RCPT TO for this address gets `reply` (a whole reply with
    // its CR LF), the next `times` times (-1: always).
    CScriptedPeer& AnswerRecipient(std::string address, std::string reply, int times = -1);
    // Auto SMTP: the next MAIL FROM gets `reply` (each call queues one).
    CScriptedPeer& AnswerMail(std::string reply);
    // Auto SMTP: after `count` accepted recipients in one transaction, every
    // further RCPT TO gets `reply` ("452 4.5.3 Too many recipients").
    CScriptedPeer& LimitRecipients(int count, std::string reply);
    // Auto SMTP: EHLO is answered with PIPELINING among the extensions. Auto
    // POP3: CAPA is answered with PIPELINING (and UIDL when offered); without
    // it, CAPA gets "-ERR". Commands are read one line at a time either way.
    CScriptedPeer& OfferPipelining();
    // Auto SMTP: EHLO is refused (502), as by a server that only knows HELO.
    CScriptedPeer& RefuseEhlo();
    // Auto SMTP: from MAIL FROM to DATA no reply is sent until DATA has
    // arrived; a client that waits for a reply in between (no group within
    // a second) is noted in Failures() and then answered.
    CScriptedPeer& ExpectPipelinedGroups();
    // Auto SMTP: every reply waits this long before it goes out.
    CScriptedPeer& AnswerSlowly(int milliseconds);

    void Start();
    // WaitDone - waits until the script has played and the client closed (or
    // `milliseconds` passed); false on a time-out. For auto modes it waits for
    // the current connection to end.
    bool WaitDone(int milliseconds = 5000);

    std::string Received() const;
    std::vector<std::string> Failures() const;
    std::vector<CReceivedTransaction> Transactions() const;
    // Auto POP3: the messages still in the mailbox (DELE takes effect at QUIT).
    std::vector<std::string> Mailbox() const;
    int Connections() const { return connections_; }

private:
    struct Step {
        enum class Kind { Send, Expect, ExpectAny, ReadUntil, Silence, Close, Reset } kind;
        std::string bytes;
        int milliseconds = 0;
    };
    enum class Mode { Script, Smtp, Pop3 };

    void Run();
    void PlayScript(int fd);
    void ServeSmtp(int fd);
    void ServePop3(int fd);
    void Drain(int fd);
    // ReadLine - one line through LF (or what came before the close); false
    // when the connection ended with nothing read or the peer stops.
    bool ReadLine(int fd, std::string& line);
    bool ReadByte(int fd, char& c);
    void Write(int fd, const std::string& bytes);
    void Note(const std::string& failure);

    Mode mode_ = Mode::Script;
    std::vector<Step> steps_;
    std::set<std::string> refused_;
    bool rejectBare_ = false;
    struct Answer {
        std::string reply;
        int times;
    };
    std::map<std::string, Answer> recipientAnswers_;
    std::deque<std::string> mailAnswers_;
    int recipientLimit_ = -1;
    std::string recipientLimitReply_;
    bool offerPipelining_ = false;
    bool refuseEhlo_ = false;
    bool expectGroups_ = false;
    int replyDelay_ = 0;
    // Whether a byte can be read within `milliseconds`.
    bool Readable(int fd, int milliseconds);
    int listenFd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};

    mutable std::mutex mutex_;
    std::condition_variable doneChanged_;
    bool done_ = false;
    std::string received_;
    std::vector<std::string> failures_;
    std::vector<CReceivedTransaction> transactions_;
    std::vector<std::string> mailbox_;
    std::vector<std::string> mailboxIds_;
    int nextId_ = 1;
    std::atomic<bool> offerUidl_{false};
    std::atomic<bool> dropAtQuit_{false};
    std::atomic<int> dropAfterRetrievals_{-1};
    int retrievals_ = 0;
    std::string failAt_;  // guarded by mutex_
    Fault fault_ = Fault::Cut;
    // Per-connection read buffer (only the serving thread touches it).
    std::string pending_;
    size_t pendingAt_ = 0;
};

// DotStuff - a message in POP3 / SMTP transfer form: CR LF line ends kept,
// every line that starts with "." gets another "." in front.
std::string DotStuff(const std::string& message);

}  // namespace lorrow::test
