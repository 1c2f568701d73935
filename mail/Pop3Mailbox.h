// CPop3Mailbox - the list's mailbox on the POP3 server (RFC 1939).
//
// Logs in with USER and PASS, asks STAT, reads a message's header (TOP) or
// whole text (RETR) in transfer form, marks messages deleted (DELE) and ends
// the session (QUIT). Runs on the engine's one server connection; every
// failure has been reported by the connection when a call returns false.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "core/EngineContext.h"
#include "mail/ServerConnection.h"

namespace lorrow {

class CPop3Mailbox {
public:
    CPop3Mailbox(CEngineContext& context, CServerConnection& connection)
        : context_(context), connection_(connection) {}

    // Open - connects to the POP3 server and logs in. With "POP Security"
    // 2 the connection is TLS from the first byte; with 1 it asks CAPA and
    // STLS and upgrades before USER/PASS, and a server that offers or grants
    // no STLS ends it before any password is sent. Without TLS, USER/PASS go
    // out only where CServerConnection::PasswordMayGoOut allows. The port is
    // "POP Port", or the standard one of the security.
    bool Open();
    // Stat - the message count of the STAT reply. A reply without a sane
    // count is reported and fails: a broken reply is never taken for an
    // empty mailbox.
    bool Stat(int& count);
    // ParseStatCount - the count of a STAT reply ("+OK count size"): digits
    // only, at most kMaxMessages; false for anything else.
    static bool ParseStatCount(const std::string& reply, int& count);
    // Top - the status line, header and first 50 body lines of message
    // `number`, up to and including the end line; a reply over kTopLimit
    // bytes is refused as a protocol error.
    bool Top(const std::string& number, std::string& text);
    // Retrieve - the whole of message `number` in the same form.
    bool Retrieve(const std::string& number, std::string& text);
    // Delete - DELE `number`. With `nextTop` while Pipelining(), "TOP
    // <nextTop> 50" goes out in the same write (RFC 2449 section 6.6), so the
    // server answers both in one turn; the Top call for `nextTop` reads its
    // reply. A refused DELE has closed the connection, the TOP unread, as a
    // refused DELE alone does. Every other command first reads and drops the
    // reply of a TOP sent ahead and not asked for. `meanwhile`, when given,
    // runs once the DELE has gone and before its reply is read: work done
    // while the server answers.
    bool Delete(const std::string& number, const std::string& nextTop = {},
                const std::function<void()>& meanwhile = {});
    // AskCapabilities - CAPA (RFC 2449): notes whether the server announces
    // PIPELINING. A server without CAPA ("-ERR") announces nothing, which is
    // no failure; false after a failure of the connection has been reported.
    bool AskCapabilities();
    bool Pipelining() const { return pipelining_; }
    // UniqueId - "UIDL <number>" (RFC 1939, section 7): true with `id` set to
    // the message's unique id; true with `id` empty when the server answers
    // "-ERR" (it offers no UIDL), which is no failure; false after a failure
    // of the connection has been reported. Ids are 1 to 70 printable
    // characters; a reply that holds none is taken as no UIDL.
    bool UniqueId(const std::string& number, std::string& id);
    // Size - "LIST <number>" (RFC 1939, section 5): true with `size` the
    // message's size in octets, or -1 when the answer holds none; false
    // after a failure of the connection has been reported.
    bool Size(const std::string& number, long long& size);
    // UniqueIds - "UIDL" for the whole mailbox: message number -> id, for
    // the lines that read (a listing cut short by "Limit Message Size" gives
    // fewer). Ask it only of a server that answered UniqueId with an id: a
    // "-ERR" here is a failure, reported. False after a failure.
    bool UniqueIds(std::map<int, std::string>& ids);
    // Quit - QUIT; its answer is not read, the session is over.
    void Quit();

    bool IsOpen() const { return connection_.IsOpen(); }

    // A header and 50 lines fit in far less; a longer TOP reply is a server
    // that does not end it.
    static constexpr size_t kTopLimit = 4u << 20;
    static constexpr int kMaxMessages = 1000000;
    void Close() {
        topAhead_.clear();
        connection_.Close();
    }

private:
    bool StartTls();
    // DropTopAhead - reads the reply of a TOP sent ahead with a DELE that no
    // Top call took, so that the next command's reply is its own. False
    // after a failure has been reported.
    bool DropTopAhead();

    CEngineContext& context_;
    CServerConnection& connection_;
    bool pipelining_ = false;
    // The message number of a TOP sent ahead whose reply is still unread.
    std::string topAhead_;
};

}  // namespace lorrow
