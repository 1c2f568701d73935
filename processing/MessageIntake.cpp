#include "processing/MessageIntake.h"

#include "platform/Files.h"
#include "processing/HeaderFields.h"
#include "processing/PostEntity.h"
#include "processing/TemporaryFiles.h"

namespace lorrow {

void CMessageIntake::AppendFiledText(std::string_view received, const CMessageFields& fields,
                                     std::string& out) {
    const size_t start = out.size();
    // The status line and the message's own header lines give way to the
    // block.
    out.append("Date: ").append(fields.msgDate).append("\r\nTo: ").append(fields.msgTo);
    out.append("\r\nFrom: ").append(fields.msgFrom).append("\r\nSubject: ").append(fields.msgSubject);
    out.append("\r\n");
    size_t bodyStart = 0;
    std::string_view header = HeaderSection(received, &bodyStart);
    if (bodyStart == std::string_view::npos) {
        // No empty line: the whole message is header, and its body is empty.
        out.append("\r\n\r\n");
        return;
    }
    std::string entity = MimeEntityLines(header, received.substr(bodyStart));
    if (entity.empty()) {
        // The CR LF that ended the last header line is kept, so two empty
        // lines follow the block.
        out.append("\r\n\r\n").append(received.substr(bodyStart));
    } else {
        // A MIME post keeps its entity fields, then its body unchanged.
        out.append(entity).append("\r\n").append(received.substr(bodyStart));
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
    // Retrieved once per message: every filing of it (digest and master,
    // private and command) is made from the same copy.
    if (number != retrievedNumber_) {
        retrievedNumber_.clear();
        if (!mailbox_.Retrieve(number, retrieved_)) {
            retrieved_ = std::string();
            return false;
        }
        retrievedNumber_ = number;
    }
    const std::string& received = retrieved_;
    // Built once behind the temporary file's banner, so a large message is
    // held twice at most (the reply and this).
    std::string contents;
    contents.reserve(kTempPostBanner.size() + received.size() + 256);
    contents.append(kTempPostBanner);
    AppendFiledText(received, context_.message, contents);
    std::string_view text = std::string_view(contents).substr(kTempPostBanner.size());
    if (!store_.AppendMessage(target, text)) {
        return false;
    }
    if (target == MessageKind::Master) {
        CFiledMimePost mime;
        if (SplitFiledMimePost(text, mime)) {
            return WriteTempPostFile(MimeTempPostFile(mime));
        }
        return WriteTempPostFile(contents);
    }
    return true;
}

void CMessageIntake::ForgetMessage() {
    retrievedNumber_.clear();
    retrieved_ = std::string();
}

void CMessageIntake::BeginCycle() {
    ForgetMessage();
    tempPosts_.Scan();
    tempPostsRead_ = true;
    createdTempFiles_.clear();
}

bool CMessageIntake::WriteTempPostFile(const std::string& contents) {
    if (!tempPostsRead_) {
        tempPosts_.Scan();
        tempPostsRead_ = true;
    }
    // The folder was read once (names in any letter case); a file that
    // appeared since makes the exclusive create fail, and takes its number.
    for (int attempt = 0; attempt < 100; ++attempt) {
        int number = tempPosts_.Next();
        std::string name = TempPostFileName(number);
        // A list-index file without its post is left from a delivery whose
        // post was removed; it must not speak for the new post.
        if (tempPosts_.OrphanIndexes().count(number) != 0) {
            RemoveFile(ListIndexName(name));
        }
        // Not synced here: the cycle syncs what it wrote once, at its commit.
        int reason = 0;
        if (WriteNewFile(name, contents, &reason)) {
            tempPosts_.Taken(number);
            createdTempFiles_.push_back(name);
            return true;
        }
        if (!FileExists(name)) {
            break;
        }
        tempPosts_.Taken(number);
    }
    context_.ShowMessage("File " + TempPostFileName(tempPosts_.Next()) + " could not be created ");
    return false;
}

}  // namespace lorrow
