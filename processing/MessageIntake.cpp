#include "processing/MessageIntake.h"

#include "platform/Files.h"
#include "processing/TemporaryFiles.h"

namespace lorrow {

std::string CMessageIntake::FiledText(std::string_view received, const CMessageFields& fields) {
    std::string text;
    size_t blank = received.find("\r\n\r\n");
    if (blank != std::string_view::npos) {
        // The status line and the message's own header lines give way to the
        // block; the CR LF that ended the last header line is kept, so two
        // empty lines follow the block.
        text = "Date: " + fields.msgDate + "\r\nTo: " + fields.msgTo + "\r\nFrom: " + fields.msgFrom +
               "\r\nSubject: " + fields.msgSubject + "\r\n";
        text.append(received.substr(blank));
    } else {
        text.assign(received);
    }
    // Cut before the last full stop: the terminator line of a complete reply,
    // or the last stop of a reply shortened by the size limit.
    size_t dot = text.rfind('.');
    if (dot != std::string::npos) {
        text.resize(dot);
    }
    return text;
}

bool CMessageIntake::FileMessage(const std::string& number, MessageKind target) {
    if (!conversation_.SendCommand("RETR " + number + "\r\n", LogRule::Always, DialogRule::Always)) {
        return false;
    }
    if (!conversation_.ReadMessage()) {
        return false;
    }
    std::string text = FiledText(conversation_.lastReply, context_.message);
    if (!store_.AppendMessage(target, text)) {
        return false;
    }
    if (target == MessageKind::Master) {
        return WriteTempPostFile(text);
    }
    return true;
}

bool CMessageIntake::WriteTempPostFile(const std::string& text) {
    std::string name = TempPostFileName(NextTempPostNumber());
    std::string contents;
    contents.reserve(kTempPostBanner.size() + text.size());
    contents.append(kTempPostBanner).append(text);
    // Written whole and synced: the post must survive a crash before it is sent.
    if (!ReplaceFileAtomically(name, contents)) {
        context_.ShowMessage("File " + name + " could not be created ");
        return false;
    }
    return true;
}

}  // namespace lorrow
