#include "processing/ListDistributor.h"

#include <cstdio>

#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Profile.h"
#include "processing/OutgoingHeaders.h"
#include "processing/OutgoingQueue.h"
#include "processing/TemporaryFiles.h"

namespace lorrow {

namespace {

constexpr const char* kIndexSection = "List Index";
constexpr const char* kIndexKey = "Count";
constexpr const char* kFinishedKey = "Finished";

// Gives the conversation the delivery's progress window for as long as it runs.
class CProgressLease {
public:
    CProgressLease(CSmtpTransaction& smtp, CProgressWindow& progress) : smtp_(smtp) {
        smtp_.SetProgressWindow(&progress);
    }
    ~CProgressLease() { smtp_.SetProgressWindow(nullptr); }
    CProgressLease(const CProgressLease&) = delete;
    CProgressLease& operator=(const CProgressLease&) = delete;

private:
    CSmtpTransaction& smtp_;
};

std::string Counted(const char* format, int position, int total) {
    char text[64];
    std::snprintf(text, sizeof text, format, position, total);
    return text;
}

}  // namespace

std::string CListDistributor::ListIndexFile(const std::string& bodyFile) {
    return ListIndexName(FullPath(bodyFile));
}

int CListDistributor::ReadListIndex(const std::string& bodyFile) {
    std::string indexFile = ListIndexFile(bodyFile);
    if (!FileExists(indexFile)) {
        return 0;
    }
    return ProfileReadInt(indexFile, kIndexSection, kIndexKey, 0);
}

bool CListDistributor::WriteListIndex(const std::string& bodyFile, int position) {
    return ProfileWriteInt(ListIndexFile(bodyFile), kIndexSection, kIndexKey, position);
}

bool CListDistributor::MarkDeliveryFinished(const std::string& bodyFile) {
    // One replacement holding both keys: 0, and that 0 means "done".
    std::string text =
        "[" + std::string(kIndexSection) + "]\r\n" + kIndexKey + "=0\r\n" + kFinishedKey + "=1\r\n";
    return ReplaceFileAtomically(ListIndexFile(bodyFile), text);
}

bool CListDistributor::DeliveryFinished(const std::string& bodyFile) {
    std::string indexFile = ListIndexFile(bodyFile);
    return FileExists(indexFile) && ProfileReadInt(indexFile, kIndexSection, kFinishedKey, 0) == 1;
}

void CListDistributor::StoreListIndex(const std::string& bodyFile, int position) {
    // A lost position only costs duplicates after a later failure; the
    // delivery itself goes on.
    if (!WriteListIndex(bodyFile, position)) {
        context_.Log("Unable to write list index file: " + ListIndexFile(bodyFile));
    }
}

bool CListDistributor::SendMsg(int kind, const std::string& recipient, const std::string& bodyFile,
                               const std::string& subject, const std::string& preamble) {
    context_.Log("\r\n");
    context_.Log("--------------------------------\r\n");
    context_.Log("Begin SendMsg");
    // What goes out is known before the server is greeted: a body with
    // 8-bit bytes needs EHLO to learn whether the server takes 8BITMIME.
    COutgoingMail mail;
    COutgoingHeaders(context_).Compose(kind, recipient, bodyFile, subject, preamble, smtp_.SenderAddress(),
                                       mail);
    smtp_.SetEightBitBody(mail.eightBit);
    if (!smtp_.Open(mail.eightBit ? Greeting::Ehlo : Greeting::Helo)) {
        return false;
    }

    CProgressWindow progress(context_.ui);
    progress.Create();
    CProgressLease lease(smtp_, progress);
    // A body file that cannot be read is reported when its DATA is sent.
    headers_ = std::move(mail.headers);
    progress_ = &progress;

    int refused = 0;
    bool sent = false;
    if (kind == kListPost || kind == kDigest) {
        CMembers& members = kind == kListPost ? static_cast<CMembers&>(lists_.list) : lists_.digest;
        sent = SendToList(members, bodyFile, preamble, refused);
    } else {
        sent = SendToOne(recipient, bodyFile, preamble, refused);
    }
    progress_ = nullptr;
    if (!sent) {
        return false;
    }
    if (kind == kListPost) {
        // Recorded as finished before the cycle removes the post, so a kill
        // in between sends nothing again.
        if (!MarkDeliveryFinished(bodyFile)) {
            context_.Log("Unable to write list index file: " + ListIndexFile(bodyFile));
        }
    } else {
        StoreListIndex(bodyFile, 0);
    }
    smtp_.Quit();
    progress.Destroy();
    if (refused > 0) {
        context_.ShowMessage("The server refused " + std::to_string(refused) + " recipient(s) of " +
                             bodyFile +
                             ".\nThey were skipped; the activity log names them (when Logging is on).");
    }
    return true;
}

bool CListDistributor::SendToOne(const std::string& recipient, const std::string& bodyFile,
                                 const std::string& preamble, int& refused) {
    if (!smtp_.MailFrom()) {
        return false;
    }
    RecipientResult result = smtp_.RcptTo(recipient, "", "Sending: ");
    if (result == RecipientResult::Failed) {
        return false;
    }
    if (result == RecipientResult::Refused) {
        ++refused;
    }
    return FinishTransaction(result == RecipientResult::Accepted ? 1 : 0, bodyFile, preamble);
}

bool CListDistributor::SendToList(CMembers& members, const std::string& bodyFile, const std::string& preamble,
                                  int& refused) {
    std::vector<CMember>& records = members.members;
    if (records.empty()) {
        // Callers first check for a receiving member; end the conversation all
        // the same rather than leave it half open.
        smtp_.Quit();
        return false;
    }
    const int total = static_cast<int>(records.size());
    int position = ReadListIndex(bodyFile);
    if (position > total) {
        // Members were removed since the delivery was interrupted: everyone
        // still on the list has been visited, so the delivery is complete.
        context_.ShowMessage("Fatal error, list index count from file was larger than list", "Fatal Error");
        return true;
    }
    // A position at the end (or a negative one from a damaged file) needs no
    // transaction, or starts at the top.
    if (position < 0) {
        position = 0;
    }
    while (position < total) {
        if (!smtp_.MailFrom()) {
            return false;
        }
        progress_->SetStatusText("RCPT TO:");
        progress_->StepIt();
        int accepted = 0;
        for (int visited = 0; visited < kBatchSize && position < total; ++visited, ++position) {
            CMember& member = records[position];
            if (member.status != kStatusActive && member.status != kStatusReceiveOnly) {
                continue;
            }
            size_t start = member.address.find_first_not_of(" \t");
            member.address.erase(0, start == std::string::npos ? member.address.size() : start);
            RecipientResult result = smtp_.RcptTo(member.address, Counted("(%d of %d) ", position + 1, total),
                                                  Counted("Sending: (%d of %d)", position + 1, total));
            if (result == RecipientResult::Failed) {
                return false;
            }
            if (result == RecipientResult::Refused) {
                ++refused;
            } else {
                ++accepted;
            }
        }
        if (!FinishTransaction(accepted, bodyFile, preamble)) {
            return false;
        }
        if (position < total) {
            StoreListIndex(bodyFile, position);
        }
    }
    return true;
}

bool CListDistributor::FinishTransaction(int accepted, const std::string& bodyFile,
                                         const std::string& preamble) {
    if (accepted > 0) {
        return smtp_.SendData(headers_, preamble, bodyFile);
    }
    return smtp_.Reset();
}

}  // namespace lorrow
