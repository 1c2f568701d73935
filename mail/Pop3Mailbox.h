// CPop3Mailbox - the list's mailbox on the POP3 server (RFC 1939).
//
// Logs in with USER and PASS, asks STAT, reads a message's header (TOP) or
// whole text (RETR) in transfer form, marks messages deleted (DELE) and ends
// the session (QUIT). Runs on the engine's one server connection; every
// failure has been reported by the connection when a call returns false.
#pragma once

#include <string>

#include "core/EngineContext.h"
#include "mail/ServerConnection.h"

namespace lorrow {

class CPop3Mailbox {
public:
    CPop3Mailbox(CEngineContext& context, CServerConnection& connection)
        : context_(context), connection_(connection) {}

    // Open - connects to the POP3 server and logs in.
    bool Open();
    // Stat - the STAT reply, with its line end.
    bool Stat(std::string& reply);
    // Top - the status line, header and first 50 body lines of message
    // `number`, up to and including the end line.
    bool Top(const std::string& number, std::string& text);
    // Retrieve - the whole of message `number` in the same form.
    bool Retrieve(const std::string& number, std::string& text);
    bool Delete(const std::string& number);
    // Quit - QUIT; its answer is not read, the session is over.
    void Quit();

    bool IsOpen() const { return connection_.IsOpen(); }
    void Close() { connection_.Close(); }

private:
    CEngineContext& context_;
    CServerConnection& connection_;
};

}  // namespace lorrow
