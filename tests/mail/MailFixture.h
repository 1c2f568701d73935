// CMailFixture - a conversation over a fake operator interface in a temporary
// working folder, with a scripted peer on the POP3 and SMTP ports.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "core/EngineContext.h"
#include "mail/MailConversation.h"
#include "platform/Socket.h"
#include "tests/support/FakeOperatorUi.h"
#include "tests/support/ScriptedPeer.h"
#include "tests/support/TempFolder.h"

namespace lorrow::test {

class CMailFixture : public ::testing::Test {
protected:
    CMailFixture() : context(folder.Ini(), ui), conversation(context) {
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

    // Connects on `port` after the peer (already scripted) has started.
    bool Connect(int port) {
        conversation.serverPort = port;
        return conversation.ConnectToServer(port);
    }
    // The bytes the peer received, once the conversation has closed.
    std::string Received() {
        conversation.Close();
        EXPECT_TRUE(peer.WaitDone());
        return peer.Received();
    }

    CTempWorkingFolder folder;
    CFakeOperatorUi ui;
    CEngineContext context;
    CScriptedPeer peer;
    CMailConversation conversation;
};

}  // namespace lorrow::test
