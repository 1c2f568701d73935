// CCycleTransaction - makes one check-mail cycle all or nothing.
//
// Begin (before the mailbox is opened) writes the journal and takes a copy
// of what the cycle may change in memory: both member lists with their
// new-file flags, the message counters and the member counts. During the
// cycle the message files are appended to and temporary post files created
// without a sync each, and the lists, counters, WHO request and replies live
// in memory only.
//
// Commit (before QUIT) writes every file the cycle replaces under its staging
// name (the member lists that loaded, Lorrow.ini when an append raised a counter, the
// WHO report when one was asked for, the waiting replies, the record of the
// handled messages' unique ids, the pending subscription requests, the
// held-post record and the moderation mail bodies), syncs
// the file system once, and appends the journal's commit record: from then
// on the cycle counts. Then the staged
// files are put in place and the journal goes.
//
// A member list file that another program saved during the cycle (one that
// ignores the folder lock, or a hand edit) is never written over: at the
// commit the file is read again and the cycle's own changes (members added,
// removed, changed) are merged into it (MergeMembers), with a log line. When
// they conflict, the commit is refused with a log line and the cycle rolls
// back: its messages stay on the server, and the next cycle handles them on
// the file as it is.
//
// RollBack (the cycle gave up before its commit) puts the files back as they
// were at Begin and the copies back into memory; nothing queued is sent.
// Recover (start-up) finishes a commit or rolls back a cycle that a kill or a
// power loss interrupted.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "core/EngineContext.h"
#include "engine/CycleJournal.h"
#include "engine/ListFileStamp.h"
#include "processing/CommandProcessor.h"
#include "processing/MessageIntake.h"
#include "processing/OutgoingQueue.h"
#include "store/MemberLists.h"
#include "store/MessageStore.h"

namespace lorrow {

// The record of the unique ids of the messages that committed cycles
// handled and asked the server to delete, one per line.
inline constexpr const char* kHandledIdsFile = "LRWUidl.dat";

class CCycleTransaction {
public:
    CCycleTransaction(CEngineContext& context, CMemberLists& lists, CMessageStore& messages,
                      CMessageIntake& intake, CCommandProcessor& commands, OutgoingQueue& replies)
        : context_(context),
          lists_(lists),
          messages_(messages),
          intake_(intake),
          commands_(commands),
          replies_(replies) {}

    // Begin - false (shown) when the journal cannot be written: the cycle
    // must not run, since it could not be undone.
    bool Begin();
    // HandledIds - the ids committed cycles handled (read at Begin).
    const std::set<std::string>& HandledIds() const { return handledIds_; }
    // Commit - `deletedIds` are the unique ids of the messages this cycle
    // deletes (empty without UIDL). False (shown) when the commit could not
    // be made; the cycle has then been rolled back.
    bool Commit(const std::set<std::string>& deletedIds);
    // RollBack - the cycle gave up before its commit.
    void RollBack();

    // WaitingReplies - after the commit: the replies to send, those left by
    // an earlier cycle first, then this cycle's.
    const OutgoingQueue& WaitingReplies() const { return waitingReplies_; }
    // ReplySent - the first waiting reply went out: the file keeps the rest.
    void ReplySent();
    // DropReplies - a delivery failed: the waiting replies are given up.
    void DropReplies();

    // Recover - start-up, before anything else: finishes or rolls back a
    // cycle left in the journal. The log text to write (one line, then a
    // line for each file the rollback left alone), or empty.
    static std::string Recover();
    // RemoveUnsentMailFiles - after Recover: removes the moderation mail
    // bodies that no waiting reply names, which a kill between sending a
    // mail and removing its body leaves behind. The count removed.
    static int RemoveUnsentMailFiles();

private:
    // Stage - writes `contents` under the staging name of `target`.
    bool Stage(const std::string& target, const std::string& contents, unsigned mode,
               std::vector<CCycleJournal::Replacement>& into);
    bool StageAll(const std::set<std::string>& deletedIds, std::vector<CCycleJournal::Replacement>& into);
    // MergeOtherSaves - the lists another program saved since Begin, merged
    // with this cycle's changes; false (logged) on a conflict.
    bool MergeOtherSaves();
    void RestoreMemory();
    // RemoveUnusedMailFile - removes a moderation mail body that no
    // waiting reply sends any more.
    void RemoveUnusedMailFile(const std::string& body);

    CEngineContext& context_;
    CMemberLists& lists_;
    CMessageStore& messages_;
    CMessageIntake& intake_;
    CCommandProcessor& commands_;
    OutgoingQueue& replies_;

    CCycleJournal journal_;
    bool active_ = false;
    // The list files as Begin found them.
    CListFileStamp listStamp_;
    // The copies taken at Begin.
    CSettings countersBefore_;
    std::vector<CMember> listBefore_;
    std::vector<CMember> digestBefore_;
    bool listFileNewBefore_ = false;
    bool digestFileNewBefore_ = false;
    int listMemberCountBefore_ = 0;
    int digestMemberCountBefore_ = 0;
    std::set<std::string> handledIds_;
    OutgoingQueue waitingReplies_;
};

}  // namespace lorrow
