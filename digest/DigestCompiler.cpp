#include "digest/DigestCompiler.h"

#include "digest/DigestFiles.h"
#include "digest/DigestSentRecord.h"
#include "digest/DigestText.h"
#include "platform/Files.h"
#include "platform/Profile.h"
#include "platform/ProgressWindow.h"
#include "processing/OutgoingQueue.h"
#include "processing/TemporaryFiles.h"

namespace lorrow {

std::string CDigestCompiler::Contents(const std::string& bodyFile) {
    std::string subjects;
    ReadSubjects(context_.ui, bodyFile, subjects, SubjectMode::Digest);
    return kDigestContentsOpening + subjects + "\r\n";
}

bool CDigestCompiler::CompileAndSendDigest() {
    COperatorUi& ui = context_.ui;
    context_.LoadSettings();
    // The operator may have edited the digest count in the main window.
    if (!ui.ReadBackFields()) {
        return false;
    }
    CSettings& settings = context_.settings;
    CDigestSentRecord sent;
    if (sent.Read(kDigestBodyFile)) {
        // The last digest went to every member but was stopped before its
        // clean-up: finish that instead of sending its posts again.
        context_.LogAlways("Digest #" + std::to_string(sent.number) +
                           " had gone to every member; finishing its clean-up");
        FinishSentDigest(sent);
    }
    if (settings.digestCount == 0) {
        ui.ShowMessageBox("There are no messages in the Digest.", MessageIcon::Information);
        return false;
    }
    if (CountWithRight(lists_.digest, Right::Receive) == 0) {
        ui.ShowMessageBox("There are no Active digest members.", MessageIcon::Information);
        return false;
    }
    if (!ui.AskYesNo("Confirm you wish to send out the digest now?")) {
        return false;
    }
    std::string subject = settings.digestName + " #" + std::to_string(settings.digestNumber);
    const char* digestFile = KindInfo(MessageKind::Digest).file;
    // MIME posts show their decoded text in the digest; plain posts stay as
    // they are.
    std::string posts;
    if (!ReadWholeFile(digestFile, posts) || !ReplaceFileAtomically(kDigestBodyFile, DigestText(posts))) {
        ui.ShowMessageBox("Unable to create temporary digest file, LRWDgst.tmp.", MessageIcon::None);
        return false;
    }
    sent = CDigestSentRecord{settings.digestNumber, static_cast<long long>(posts.size()),
                             CDigestSentRecord::Checksum(posts)};
    bool delivered = false;
    {
        // Its subjects and its delivery show in one progress window.
        CProgressPhase phase(ui);
        std::string contents = Contents(kDigestBodyFile);
        // A header or footer that cannot be joined has been shown; the digest
        // goes out without it.
        if (!settings.digestHeader.empty()) {
            CombineFiles(ui, kDigestBodyFile, settings.digestHeader, CombinePosition::Before);
        }
        if (!settings.digestFooter.empty()) {
            CombineFiles(ui, kDigestBodyFile, settings.digestFooter, CombinePosition::After);
        }
        delivered = distributor_.SendMsg(kDigest, "", kDigestBodyFile, subject, contents);
    }
    if (!delivered) {
        ui.ShowMessageBox("Digest 'Send' failed, NOT removing messages from the current digest",
                          MessageIcon::None);
        return false;
    }
    if (!sent.Write(kDigestBodyFile)) {
        context_.Log(std::string("Unable to write list index file: ") +
                     CListDistributor::ListIndexFile(kDigestBodyFile));
    }
    FinishSentDigest(sent);
    return true;
}

void CDigestCompiler::FinishSentDigest(const CDigestSentRecord& record) {
    CSettings& settings = context_.settings;
    const char* digestFile = KindInfo(MessageKind::Digest).file;
    if (settings.digestNumber == record.number) {
        ++settings.digestNumber;
        ProfileWriteInt(context_.configPath, kOptionsSection, "Digest Number", settings.digestNumber);
    }
    // The posts that went out are the first `size` bytes of the file as it
    // was compiled; the file is cut only while it still begins with them, so
    // nothing is cut twice.
    std::string posts;
    if (FileExists(digestFile)) {
        bool cut = false;
        bool read = ReadWholeFile(digestFile, posts);
        if (read && record.StartsWithSent(posts)) {
            if (static_cast<long long>(posts.size()) == record.size) {
                // A digest file that stays goes out again with the next digest.
                if ((cut = RemoveFile(digestFile))) {
                    store_.SetCounter(MessageKind::Digest, 0);
                }
            } else if ((cut =
                            ReplaceFileAtomically(digestFile, std::string_view(posts).substr(record.size)))) {
                // Posts filed after an interrupted clean-up stay for the next digest.
                store_.SetCounter(MessageKind::Digest, 0);
                store_.Counter(MessageKind::Digest) =
                    store_.RecountKind(KindInfo(MessageKind::Digest).tag, 0);
            }
            context_.ui.RefreshFields();
        } else {
            cut = read;  // no longer begins with the sent posts: nothing left to cut
        }
        if (!cut) {
            // The record stays, so the next digest finishes this clean-up
            // instead of sending the same posts again.
            context_.LogAlways(std::string("Unable to remove the sent posts from ") + digestFile +
                               "; the next digest tries again");
            return;
        }
    }
    context_.LogAlways(std::string("Removing temporary file ") + kDigestBodyFile);
    RemoveTemporaryFile(context_, kDigestBodyFile);
}

}  // namespace lorrow
