// CCheckMailCycle - one check of the list's mailbox, start to end.
//
// A cycle reloads the settings, refuses to run without the four server
// settings, dials when "Auto Dialup" asks for it and no connection is up,
// looks at every waiting message in turn (TOP, header parsing, the list
// prefix filter, command processing, moderation, the posting rule, filing,
// DELE), queues the waiting temporary post files, ends the POP3 conversation,
// saves the member lists, writes the WHO report when one was asked for, sends
// the queue, and hangs up what it dialled. Failures have been reported where
// they were found; the cycle only decides where it stops.
//
// The running mark is process-wide: a cycle started while another runs (a
// timer tick dispatched from inside the running cycle) only logs the
// "HALTED" line. Only Run sets and clears the mark, on every way out.
#pragma once

#include <cstdint>
#include <string>

#include "core/EngineContext.h"
#include "engine/CycleSteps.h"
#include "engine/Dialup.h"
#include "mail/Pop3Mailbox.h"
#include "platform/ProgressWindow.h"
#include "store/MemberLists.h"

namespace lorrow {

class CCheckMailCycle {
public:
    CCheckMailCycle(CEngineContext& context, CPop3Mailbox& mailbox, CMemberLists& lists, CDialup& dialup,
                    CCycleSteps& steps);

    // Run - CheckMail: one cycle, or the "HALTED" line when one is running.
    // True when the cycle ran to its end (mailbox read, queue sent).
    bool Run();

    static bool Running();

    // The TOP text of the message being examined (the moderation preview).
    const std::string& HeaderText() const { return headerText_; }
    // The message count text of the latest STAT.
    const std::string& MessageCountText() const { return messageCountText_; }

private:
    // Each returns false when the cycle has to stop (reported already).
    bool SettingsComplete();
    bool DialIfNeeded();
    bool ExamineMessages(CProgressWindow& progress);
    bool ExamineMessage(CProgressWindow& progress, int index);
    void HandlePost(const std::string& number);
    bool SenderMayNotPost();
    void QueueTemporaryFiles();
    bool SendQueue();
    void HangUp();

    CEngineContext& context_;
    CPop3Mailbox& mailbox_;
    CMemberLists& lists_;
    CDialup& dialup_;
    CCycleSteps& steps_;

    bool dialledByCycle_ = false;
    std::uint32_t rasConnection_ = 0;
    std::string headerText_;
    std::string messageCountText_;
};

}  // namespace lorrow
