// CCycleSteps - what the check-mail cycle asks of mail processing.
//
// The cycle fixes the order of a check: which message is examined when, which
// outcome leads to which action on the server, and what is sent at the end.
// What a message means, how it is filed and how mail is delivered is done by
// the processing components; CLorrowDlg wires them in behind this interface.
// Every operation that can fail has reported its failure before it returns.
#pragma once

#include <string>

#include "processing/OutgoingQueue.h"
#include "store/MessageStore.h"

namespace lorrow {

class CCycleSteps {
public:
    virtual ~CCycleSteps() = default;

    // BeginCycle - empties the outgoing queue and clears the WHO request.
    virtual void BeginCycle() = 0;
    // ParseHeaders - fills the message fields from the TOP text just read.
    virtual void ParseHeaders(const std::string& text) = 0;
    // ProcessCommand - true (handled) when the message was returned mail or a
    // command, which may have queued a reply and changed the member lists;
    // false when it is a post.
    virtual bool ProcessCommand(const std::string& number) = 0;
    // FileMessage - fetches the message and appends it to the target's file;
    // a Master filing also writes the next temporary post file.
    virtual bool FileMessage(const std::string& number, MessageKind target) = 0;
    virtual bool WhoRequested() = 0;
    // WriteWhoReport - rewrites the WHO report from both member lists.
    virtual void WriteWhoReport() = 0;
    // FirstSubject - the text behind the first "Subject:" of a file, as the
    // digest's subject reader gives it (padded, untrimmed).
    virtual std::string FirstSubject(const std::string& file) = 0;
    // Queue - the outgoing queue of the cycle, which command processing
    // appends replies to.
    virtual OutgoingQueue& Queue() = 0;
    // SendMsg - delivers one item with an empty preamble.
    virtual bool SendMsg(const OutgoingItem& item) = 0;
    // RemoveTemporaryFile - removes a file and its list-index file.
    virtual void RemoveTemporaryFile(const std::string& name) = 0;
};

}  // namespace lorrow
