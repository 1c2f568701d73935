#include "processing/MessageIntake.h"

#include "platform/Files.h"
#include "processing/HeaderFields.h"
#include "processing/PostEntity.h"
#include "processing/TemporaryFiles.h"

namespace lorrow {

void CMessageIntake::MakeFiledText(std::string& received, const CMessageFields& fields) {
    // The status line and the message's own header lines give way to the
    // block.
    std::string block = "Date: " + fields.msgDate + "\r\nTo: " + fields.msgTo +
                        "\r\nFrom: " + fields.msgFrom + "\r\nSubject: " + fields.msgSubject + "\r\n";
    size_t bodyStart = 0;
    std::string_view header = HeaderSection(received, &bodyStart);
    if (bodyStart == std::string_view::npos) {
        // No empty line: the whole message is header, and its body is empty.
        received = block + "\r\n\r\n";
        return;
    }
    std::string entity = MimeEntityLines(header, std::string_view(received).substr(bodyStart));
    // A plain post keeps the CR LF that ended its last header line, so two
    // empty lines follow the block; a MIME post keeps its entity fields, then
    // its body unchanged.
    block += entity.empty() ? "\r\n\r\n" : entity + "\r\n";
    received.replace(0, bodyStart, block);
    // Cut before the last full stop: the terminator line of a complete reply,
    // or the last stop of a reply shortened by the size limit.
    size_t dot = received.rfind('.');
    if (dot != std::string::npos) {
        received.resize(dot);
    }
}

std::string CMessageIntake::FiledText(std::string_view received, const CMessageFields& fields) {
    std::string text(received);
    MakeFiledText(text, fields);
    return text;
}

namespace {

bool SameFields(const CMessageFields& a, const CMessageFields& b) {
    return a.msgDate == b.msgDate && a.msgTo == b.msgTo && a.msgFrom == b.msgFrom &&
           a.msgSubject == b.msgSubject;
}

}  // namespace

bool CMessageIntake::FileMessage(const std::string& number, MessageKind target) {
    // Retrieved once per message: every filing of it (digest and master,
    // private and command) is made from the same filed copy, turned from the
    // reply in place. Fields changed since (a command's reply subject) make
    // a new copy.
    if (number != filedNumber_ || !SameFields(context_.message, filedFields_)) {
        filedNumber_.clear();
        if (!mailbox_.Retrieve(number, filed_)) {
            filed_ = std::string();
            return false;
        }
        MakeFiledText(filed_, context_.message);
        filed_.insert(0, kTempPostBanner);
        filedNumber_ = number;
        filedFields_ = context_.message;
    }
    const std::string& contents = filed_;
    std::string_view text = std::string_view(contents).substr(kTempPostBanner.size());
    if (!store_.AppendMessage(target, text)) {
        return false;
    }
    bytesWritten_ += static_cast<long long>(text.size());
    if (target == MessageKind::Master) {
        CFiledMimePost mime;
        bool isMime = SplitFiledMimePost(text, mime);
        if (holdTempPost_) {
            heldTempPost_ = isMime ? MimeTempPostFile(mime) : contents;
            tempPostHeld_ = true;
            return true;
        }
        return isMime ? WriteTempPostFile(MimeTempPostFile(mime)) : WriteTempPostFile(contents);
    }
    return true;
}

bool CMessageIntake::WriteHeldTempPost() {
    if (!tempPostHeld_) {
        return true;
    }
    tempPostHeld_ = false;
    bool written = WriteTempPostFile(heldTempPost_);
    heldTempPost_.clear();
    return written;
}

void CMessageIntake::ForgetMessage() {
    filedNumber_.clear();
    filed_ = std::string();
    // A post held for a DELE that never went belongs to a cycle given up.
    tempPostHeld_ = false;
    heldTempPost_ = std::string();
}

void CMessageIntake::BeginCycle() {
    ForgetMessage();
    tempPosts_.Scan();
    tempPostsRead_ = true;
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
            bytesWritten_ += static_cast<long long>(contents.size());
            tempPosts_.Taken(number);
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
