// CCheckMailCycle - one check of the list's mailbox, start to end.
//
// A cycle reloads the settings, refuses to run without the four server
// settings, dials when "Auto Dialup" asks for it and no connection is up,
// looks at every waiting message in turn (its unique id where the server
// offers UIDL, TOP, header parsing, the list prefix filter, command
// processing, moderation, the posting rule, filing, DELE), queues the waiting
// temporary post files, commits, ends the POP3 conversation, sends the
// replies and the posts, and hangs up what it dialled. Failures have been
// reported where they were found; the cycle only decides where it stops.
//
// Everything up to QUIT is one transaction (CCycleTransaction): the commit
// comes before QUIT, and a cycle that gives up before it leaves the files and
// the lists as they were, so the next cycle handles the same messages once.
// A message whose id a committed cycle recorded as handled (its deletion was
// lost with the QUIT) is deleted without being handled again.
//
// The running mark is process-wide: a cycle started while another runs (a
// timer tick dispatched from inside the running cycle) only logs the
// "HALTED" line. Only Run sets and clears the mark, on every way out.
#pragma once

#include <cstdint>
#include <string>

#include <map>
#include <set>
#include "core/EngineContext.h"

#include "engine/CycleTransaction.h"
#include "engine/Dialup.h"
#include "mail/Pop3Mailbox.h"
#include "platform/ProgressWindow.h"
#include "processing/CommandProcessor.h"
#include "processing/HeaderParser.h"
#include "processing/ListDistributor.h"
#include "processing/MessageIntake.h"
#include "processing/OutgoingQueue.h"
#include "store/MemberLists.h"
#include "store/MessageStore.h"

namespace lorrow {

class CEarlyWriteOut;

class CCheckMailCycle {
public:
    // `replies` is the queue the command processor appends its replies to.
    CCheckMailCycle(CEngineContext& context, CPop3Mailbox& mailbox, CMemberLists& lists, CDialup& dialup,
                    CMessageStore& messages, CHeaderParser& parser, CCommandProcessor& commands,
                    CMessageIntake& intake, CListDistributor& distributor, OutgoingQueue& replies);

    // Run - CheckMail: one cycle, or the "HALTED" line when one is running.
    // True when the cycle ran to its end (mailbox read, queue sent).
    bool Run();

    static bool Running();
    // Committed - the latest Run reached its commit (its files, the member
    // lists among them, are written).
    bool Committed() const { return committed_; }

    // The TOP text of the message being examined (the moderation preview).
    const std::string& HeaderText() const { return headerText_; }
    // The message count text of the latest STAT.
    const std::string& MessageCountText() const { return messageCountText_; }

private:
    // Each returns false when the cycle has to stop (reported already).
    bool SettingsComplete();
    bool DialIfNeeded();
    // ExamineMessages - every waiting message; `writeOut` is told what the
    // intake wrote after each, to get it to disk while the intake goes on.
    bool ExamineMessages(CProgressWindow& progress, CEarlyWriteOut& writeOut);
    bool ExamineMessage(CProgressWindow& progress, int index);
    // ReadUniqueIds - the messages' unique ids where the server offers UIDL.
    bool ReadUniqueIds(int count);
    // HandlePost - false when the cycle has to stop.
    bool HandlePost(const std::string& number);
    // File - files the message as `target`, `filed` telling whether it was.
    // False when the connection was lost on the way (a retrieval cut short,
    // a server gone silent): without it no QUIT can follow, so the cycle stops.
    bool File(const std::string& number, MessageKind target, bool& filed);
    // ModeratedAnswer - the answer for a post of a moderated list: with
    // moderation by mail a decision recorded for it (or its expiry) first,
    // else the preview's, and an undecided post is held and its moderators
    // mailed. `held` is the entry whose recorded decision is the answer.
    bool ModeratedAnswer(const std::string& number, PreviewAnswer& answer, CHeldEntry*& held);
    // TakeModerationReply - files a moderator's reply as a command after
    // recording what it says.
    bool TakeModerationReply(const std::string& number);
    // Delete - DELE, and the message's id into the handled ones; the next
    // message's TOP goes with it when the server pipelines (see NextTop).
    bool Delete(const std::string& number);
    // NextTop - the number of the message after `number` when its
    // examination begins with TOP (no id left to ask, not handled by an
    // earlier check); empty otherwise, and after the last message.
    std::string NextTop(const std::string& number) const;
    // HandledEarlier - `id` belongs to a message a committed cycle handled
    // and whose QUIT did not take effect (deleted without handling it again).
    bool HandledEarlier(const std::string& id) const;
    bool SenderMayNotPost();
    // PostsToSend - the list posts waiting before the first gap.
    OutgoingQueue PostsToSend();
    bool SendQueue(const OutgoingQueue& posts);
    // SendPost - false when delivery failed (the rest waits). A delivered
    // post is marked finished; the files go when every post was sent.
    bool SendPost(const OutgoingItem& post, CPostFiles& files);
    void HangUp();

    CEngineContext& context_;
    CPop3Mailbox& mailbox_;
    CMemberLists& lists_;
    CDialup& dialup_;
    CHeaderParser& parser_;
    CCommandProcessor& commands_;
    CMessageIntake& intake_;
    CListDistributor& distributor_;
    OutgoingQueue& replies_;
    CCycleTransaction transaction_;

    // Unique ids: whether the server answers UIDL this cycle, the id of the
    // message being examined, and those of the messages deleted.
    bool uniqueIds_ = false;
    std::map<int, std::string> ids_;
    // The message count of this cycle's STAT.
    int messageCount_ = 0;
    std::string currentId_;
    std::set<std::string> deletedIds_;
    // The keys of the held posts this cycle found on the server.
    std::set<std::string> seenHeldKeys_;

    bool committed_ = false;
    bool dialledByCycle_ = false;
    std::uint32_t rasConnection_ = 0;
    std::string headerText_;
    std::string messageCountText_;
};

}  // namespace lorrow
