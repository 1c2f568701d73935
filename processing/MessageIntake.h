// CMessageIntake - fetches one waiting message and files it.
//
// A filed message is a four-line header block of its own (Date, To, From,
// Subject, from the fields of the last header parse) followed by the received
// text from its first empty line on, cut before the last "." (the POP3
// terminator). A list post (target Master) also goes into the next free
// temporary post file, from which the end of the check-mail cycle sends it.
// Nothing is synced here: the cycle syncs everything it wrote at its commit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/EngineContext.h"
#include "mail/Pop3Mailbox.h"
#include "processing/TemporaryFiles.h"
#include "store/MessageStore.h"

namespace lorrow {

// CMessageFiler - what the command processor needs of the intake.
class CMessageFiler {
public:
    virtual ~CMessageFiler() = default;
    // FileMessage - files message `number` (decimal text) as `target`. True
    // when it was fetched and appended (and, for Master, its temporary post
    // file written); false after the failure has been reported.
    virtual bool FileMessage(const std::string& number, MessageKind target) = 0;
    // FiledText - the filed text of the message filed last (its four-line
    // block, its MIME lines and its body); empty when none is held.
    virtual std::string_view FiledText() const { return {}; }
};

class CMessageIntake : public CMessageFiler {
public:
    CMessageIntake(CEngineContext& context, CPop3Mailbox& mailbox, CMessageStore& store)
        : context_(context), mailbox_(mailbox), store_(store) {}

    bool FileMessage(const std::string& number, MessageKind target) override;
    std::string_view FiledText() const override {
        return filed_.size() < kTempPostBanner.size()
                   ? std::string_view()
                   : std::string_view(filed_).substr(kTempPostBanner.size());
    }

    // HoldTempPost - while on, a Master filing keeps the contents of its
    // temporary post file instead of writing it at once; WriteHeldTempPost
    // writes them, so that the caller can do it while the server answers.
    void HoldTempPost(bool hold) { holdTempPost_ = hold; }
    // WriteHeldTempPost - writes the temporary post file held, if any. False
    // when it could not be created (shown as when written at once).
    bool WriteHeldTempPost();

    // ForgetMessage - drops the filed copy of the message examined last
    // (FileMessage retrieves a message once, turns the reply into its filed
    // text in place, and files every target from that one copy).
    void ForgetMessage();
    // BeginCycle - reads the temporary post numbers present and forgets the
    // files created by an earlier cycle.
    void BeginCycle();
    const CTempPostNumbers& TempPosts() const { return tempPosts_; }
    // BytesWritten - the bytes the filings have written so far (appended
    // records and temporary post files), for a caller that gets them to
    // disk as they accumulate.
    long long BytesWritten() const { return bytesWritten_; }

    // FiledText - the text to file for a received RETR reply, given the
    // fields of the message; MakeFiledText turns the reply into it in place,
    // so a large message is never held twice.
    static std::string FiledText(std::string_view received, const CMessageFields& fields);
    static void MakeFiledText(std::string& received, const CMessageFields& fields);

private:
    // WriteTempPostFile - the banner and the filed text, as the next
    // temporary post file.
    bool WriteTempPostFile(const std::string& contents);

    CEngineContext& context_;
    CPop3Mailbox& mailbox_;
    CMessageStore& store_;
    // The banner and filed text of message `filedNumber_`, made with
    // `filedFields_`.
    std::string filedNumber_;
    CMessageFields filedFields_;
    std::string filed_;
    CTempPostNumbers tempPosts_;
    bool tempPostsRead_ = false;
    long long bytesWritten_ = 0;
    bool holdTempPost_ = false;
    bool tempPostHeld_ = false;
    std::string heldTempPost_;
};

}  // namespace lorrow
