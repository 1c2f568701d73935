// COutgoingHeaders - the header block of a mail the list sends.
//
// Every mail carries, after Date, From, Subject and To, a Message-ID of its
// own on the list address's domain (RFC 5322 section 3.6.4) and the list's
// loop marker "X-Loop: <list address>", by which a copy that comes back into
// the list's mailbox is known. Replies also carry "Auto-Submitted:
// auto-replied" (RFC 3834 section 5), so members' responders stay quiet.
// With "List Headers" on, posts and digests carry List-Id (RFC 2919),
// List-Post, List-Help and List-Unsubscribe (RFC 2369) and "Precedence:
// list".
//
// To: a post or digest names the list as a display name with the list
// address ("Test List <list@example.test>", quoted or encoded where RFC 5322
// needs it); a reply names its one recipient as before.
//
// Date: a list post keeps its author's Date (the one in its author block);
// what the list writes itself (replies, digests, posts without a date) is
// dated when it is sent, in the RFC 5322 form.
//
// MIME: a MIME post's temporary file starts with its own MIME-Version and
// Content-Type lines, which go into the header block, and the body is sent
// from behind them. A digest or reply with 8-bit bytes is labelled
// text/plain in UTF-8, 8bit (RFC 2045, RFC 6152).
#pragma once

#include <ctime>
#include <string>

#include "core/EngineContext.h"
#include "mail/SmtpTransaction.h"

namespace lorrow {

struct COutgoingMail {
    SmtpHeaders headers;
    bool eightBit = false;  // the body holds bytes above 127
};

class COutgoingHeaders {
public:
    explicit COutgoingHeaders(CEngineContext& context) : context_(context) {}

    // Compose - the header block for a delivery as SendMsg is asked for it;
    // `sender` is the From value. False when the body file cannot be read
    // (nothing is reported: the transaction reports the file when it sends);
    // the headers are composed all the same.
    bool Compose(int kind, const std::string& recipient, const std::string& bodyFile,
                 const std::string& subject, const std::string& preamble, const std::string& sender,
                 COutgoingMail& mail);

    // MessageDate - an RFC 5322 date-time in local time ("Tue, 07 Jan 1997
    // 09:05:03 +0000").
    static std::string MessageDate(std::time_t when);
    // MailboxText - `name` as a display name before `<address>`; the address
    // alone when the name is empty, the name alone when the address is.
    static std::string MailboxText(const std::string& name, const std::string& address);
    // NewMessageId - "<unique@domain>" for the list address's domain.
    static std::string NewMessageId(const std::string& listAddress);

private:
    void AddListHeaders(int kind, std::vector<std::string>& extra) const;

    CEngineContext& context_;
};

}  // namespace lorrow
