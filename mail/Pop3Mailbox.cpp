#include "mail/Pop3Mailbox.h"

#include "platform/ProgressWindow.h"

namespace lorrow {

bool CPop3Mailbox::Open() {
    const CSettings& settings = context_.settings;
    // The progress window goes quiet by itself while the main window is
    // minimised, and closes when this returns.
    CProgressWindow progress(context_.ui);
    progress.Create();
    if (!connection_.Connect(Protocol::Pop3, settings.popServer, kPop3Port, progress)) {
        return false;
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

bool CPop3Mailbox::Stat(std::string& reply) {
    if (!connection_.SendCommand("STAT\r\n", LogRule::Always, DialogRule::Always) ||
        !connection_.ReadReply()) {
        return false;
    }
    reply = connection_.LastReply();
    return true;
}

bool CPop3Mailbox::Top(const std::string& number, std::string& text) {
    return connection_.SendCommand("TOP " + number + " 50\r\n", LogRule::Always, DialogRule::Always) &&
           connection_.ReadMultiline(text);
}

bool CPop3Mailbox::Retrieve(const std::string& number, std::string& text) {
    return connection_.SendCommand("RETR " + number + "\r\n", LogRule::Always, DialogRule::Always) &&
           connection_.ReadMultiline(text);
}

bool CPop3Mailbox::Delete(const std::string& number) {
    return connection_.SendCommand("DELE " + number + "\r\n", LogRule::None, DialogRule::Always) &&
           connection_.ReadReply();
}

void CPop3Mailbox::Quit() {
    if (!connection_.SendCommand("QUIT\r\n", LogRule::None, DialogRule::NotWhileMinimised)) {
        return;
    }
    context_.Log("Sending: QUIT");
    connection_.ShutDown();
}

}  // namespace lorrow
