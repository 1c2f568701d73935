// CMailFixture - a conversation over a fake operator interface in a temporary
// working folder, with a scripted peer on the POP3 and SMTP ports.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "core/EngineContext.h"
#include "mail/Pop3Mailbox.h"
#include "mail/ServerConnection.h"
#include "mail/SmtpTransaction.h"
#include "platform/Socket.h"
#include "tests/support/FakeOperatorUi.h"
#include "tests/support/ScriptedPeer.h"
#include "tests/support/TempFolder.h"

namespace lorrow::test {

class CMailFixture : public ::testing::Test {
protected:
    CMailFixture()
        : context(folder.Ini(), ui),
          connection(context),
          mailbox(context, connection),
          smtp(context, connection) {
        context.log.PrepareLogFile();
        context.settings.popServer = "127.0.0.1";
        context.settings.smtpServer = "127.0.0.1";
        context.settings.userId = "list";
        context.settings.password = "s3cret";
        context.settings.emailAddress = "list@lorrow.test";
        context.settings.timeOut = 1;
        context.settings.logging = 1;
        lorrow::testing::RedirectPort(kPop3Port, peer.Port());
        lorrow::testing::RedirectPort(kSmtpPort, peer.Port());
    }
    ~CMailFixture() override { lorrow::testing::ClearPortRedirects(); }

    // Log - the activity log without its time stamps, one entry per line
    // (line ends inside an entry show as "\r\n" in the text).
    std::string Log() const {
        static const std::regex stamp(
            "(^|\n)\\d\\d-[A-Z][a-z][a-z]-\\d\\d \\d\\d:\\d\\d:\\d\\d V20a_01 \\| ");
        return std::regex_replace(ReadFile("QKLog.txt"), stamp, "$1");
    }
    // LogHas - the log holds `text` as the log writes it (each LF as CR LF).
    bool LogHas(const std::string& text) const { return Log().find(AsLogged(text)) != std::string::npos; }
    static std::string AsLogged(const std::string& text) {
        std::string out;
        for (char c : text) {
            out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        }
        return out;
    }

    // Connects on `port` after the peer (already scripted) has started:
    // POP3 logs in, SMTP greets with HELO.
    bool Connect(int port) {
        bool ok = port == kSmtpPort ? smtp.Open() : mailbox.Open();
        reply = connection.LastReply();
        return ok;
    }
    // ReadReply and ReadMessage keep what they read in `reply`.
    bool ReadReply() {
        bool ok = connection.ReadReply();
        reply = connection.LastReply();
        return ok;
    }
    bool ReadMessage() { return connection.ReadMultiline(reply); }
    // The header lines of the message fields, as a delivery sends them.
    SmtpHeaders Headers() const {
        return SmtpHeaders{context.message.msgDate, smtp.SenderAddress(), context.message.msgTo,
                           context.message.msgSubject};
    }
    // The bytes the peer received, once the conversation has closed.
    std::string Received() {
        connection.Close();
        EXPECT_TRUE(peer.WaitDone());
        return peer.Received();
    }

    CTempWorkingFolder folder;
    CFakeOperatorUi ui;
    CEngineContext context;
    CScriptedPeer peer;
    CServerConnection connection;
    CPop3Mailbox mailbox;
    CSmtpTransaction smtp;
    std::string reply;
};

}  // namespace lorrow::test
