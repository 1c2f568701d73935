#include "processing/MessageIntake.h"

#include "platform/Files.h"
#include "processing/TemporaryFiles.h"

namespace lorrow {

void CMessageIntake::AppendFiledText(std::string_view received, const CMessageFields& fields,
                                     std::string& out) {
    const size_t start = out.size();
    size_t blank = received.find("\r\n\r\n");
    if (blank != std::string_view::npos) {
        // The status line and the message's own header lines give way to the
        // block; the CR LF that ended the last header line is kept, so two
        // empty lines follow the block.
        out.append("Date: ").append(fields.msgDate).append("\r\nTo: ").append(fields.msgTo);
        out.append("\r\nFrom: ").append(fields.msgFrom).append("\r\nSubject: ").append(fields.msgSubject);
        out.append("\r\n").append(received.substr(blank));
    } else {
        out.append(received);
    }
    // Cut before the last full stop: the terminator line of a complete reply,
    // or the last stop of a reply shortened by the size limit.
    size_t dot = out.rfind('.');
    if (dot != std::string::npos && dot >= start) {
        out.resize(dot);
    }
}

std::string CMessageIntake::FiledText(std::string_view received, const CMessageFields& fields) {
    std::string text;
    AppendFiledText(received, fields, text);
    return text;
}

bool CMessageIntake::FileMessage(const std::string& number, MessageKind target) {
    std::string received;
    if (!mailbox_.Retrieve(number, received)) {
        return false;
    }
    // Built once behind the temporary file's banner, so a large message is
    // held twice at most (the reply and this).
    std::string contents;
    contents.reserve(kTempPostBanner.size() + received.size() + 256);
    contents.append(kTempPostBanner);
    AppendFiledText(received, context_.message, contents);
    received = std::string();  // the copy behind the banner is the one kept
    std::string_view text = std::string_view(contents).substr(kTempPostBanner.size());
    if (!store_.AppendMessage(target, text)) {
        return false;
    }
    if (target == MessageKind::Master) {
        return WriteTempPostFile(contents);
    }
    return true;
}

bool CMessageIntake::WriteTempPostFile(const std::string& contents) {
    std::string name = TempPostFileName(NextTempPostNumber());
    // Written whole and synced: the post must survive a crash before it is sent.
    if (!ReplaceFileAtomically(name, contents)) {
        context_.ShowMessage("File " + name + " could not be created ");
        return false;
    }
    return true;
}

}  // namespace lorrow
