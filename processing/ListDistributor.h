// CListDistributor - sends one mail: a reply to one address, or a list post
// or digest to the receiving members ("Active", "Active RO") of the mailing
// list or the digest list.
//
// A list delivery runs on one SMTP conversation in transactions that each
// visit at most 100 members in list order. After every transaction the
// position of the first member not yet visited is stored in the body file's
// list-index file, so a delivery that fails resumes there and nobody gets a
// second copy; a complete delivery leaves 0. A recipient that the server
// refuses is skipped (the conversation has logged it) and the rest go on; a
// transaction without an accepted recipient is reset instead of sending its
// DATA, and counts as delivered. At the end one timed notice tells how many
// recipients were refused. A finished list post's list-index file says so
// ("Finished"), for the time until the post's files are removed.
#pragma once

#include <string>

#include "core/EngineContext.h"
#include "mail/SmtpTransaction.h"
#include "store/MemberLists.h"

namespace lorrow {

class CListDistributor {
public:
    static constexpr int kBatchSize = 100;

    CListDistributor(CEngineContext& context, CMemberLists& lists, CSmtpTransaction& smtp)
        : context_(context), lists_(lists), smtp_(smtp) {}

    // SendMsg - delivers `bodyFile` under `subject` (sent as given), with
    // `preamble` (the digest's contents) before the body. Kind 1: to the
    // mailing list, kind 3: to the digest list, any other kind: to
    // `recipient`. True when every recipient was tried and the conversation
    // ended with QUIT; false after the failure has been reported.
    bool SendMsg(int kind, const std::string& recipient, const std::string& bodyFile,
                 const std::string& subject, const std::string& preamble);

    // ListIndexFile - the full path of `bodyFile` with its last three
    // characters replaced by "LI".
    static std::string ListIndexFile(const std::string& bodyFile);
    // ReadListIndex - the stored position: 0 without a list-index file or
    // without its "List Index" / "Count" key.
    static int ReadListIndex(const std::string& bodyFile);
    // WriteListIndex - stores the position, replacing the file atomically.
    // False when it could not be written.
    static bool WriteListIndex(const std::string& bodyFile, int position);
    // MarkDeliveryFinished - the list-index file of a list post whose
    // delivery went to every member: "Count" 0 and "Finished" 1, written
    // before the post's files are removed. DeliveryFinished reads it: a
    // post so marked counts as delivered and is not sent again.
    static bool MarkDeliveryFinished(const std::string& bodyFile);
    static bool DeliveryFinished(const std::string& bodyFile);

private:
    bool SendToList(CMembers& members, const std::string& bodyFile, const std::string& preamble,
                    int& refused);
    bool SendToOne(const std::string& recipient, const std::string& bodyFile, const std::string& preamble,
                   int& refused);
    // Ends a transaction: its DATA when a recipient was accepted, else RSET.
    bool FinishTransaction(int accepted, const std::string& bodyFile, const std::string& preamble);
    void StoreListIndex(const std::string& bodyFile, int position);

    CEngineContext& context_;
    CMemberLists& lists_;
    CSmtpTransaction& smtp_;
    CProgressWindow* progress_ = nullptr;
    // The header lines of the mail being delivered.
    SmtpHeaders headers_;
};

}  // namespace lorrow
