// CLorrowDlg - the engine facade that the main window holds.
//
// It owns the shared engine state (settings copy with the message counters,
// message fields, activity log, main-window fields), the member lists, the
// mail conversation and the components that do the work, and offers the
// operations the windows call: start-up, the check-mail cycle, the digest,
// the check timer, reconciling the counters and the close.
#pragma once

#include <memory>
#include <string>

#include "core/EngineContext.h"
#include "engine/Dialup.h"
#include "engine/FolderLock.h"
#include "engine/ListFileStamp.h"
#include "store/MemberLists.h"
#include "store/MessageStore.h"
#include "store/PendingRequests.h"

namespace lorrow {

class CLorrowDlg {
public:
    // `configPath` is the absolute path of Lorrow.ini fixed at program start.
    CLorrowDlg(std::string configPath, COperatorUi& ui, CDialup& dialup);
    ~CLorrowDlg();
    CLorrowDlg(const CLorrowDlg&) = delete;
    CLorrowDlg& operator=(const CLorrowDlg&) = delete;

    CEngineContext& Context() { return context_; }
    // The folder lock this engine's cycles take; a front end holds it around
    // its own changes of the folder's files (takes nest).
    CFolderLock& FolderLock() { return folderLock_; }
    CMemberLists& Lists() { return lists_; }
    // SaveLists - saves both member lists for this program's own change
    // (a page, an import), so that the next check does not take them for
    // lists another program saved and read them again.
    bool SaveLists();
    CMessageStore& Messages() { return messages_; }

    // StartUp - the start-up sequence: OpenFolder, the optional first check
    // and the check timer.
    void StartUp();
    // OpenFolder - the start-up's files: settings, recount, log file,
    // "Unsubscribe.txt", member lists, member counters, the window's fields.
    void OpenFolder();
    // CheckMail - one check-mail cycle (guarded against re-entry). A tick
    // that arrives while the digest is being sent only logs that it was
    // turned away: the digest holds the server connection and the message
    // fields that a cycle would use. A cycle holds the folder lock; while
    // another process holds it the check is refused (logged and shown).
    // Member lists that another process saved since this one last read or
    // wrote them are read again first, so that no cycle saves stale lists
    // over them. True when the cycle ran to its end.
    bool CheckMail();
    bool CheckMailRunning() const;
    // CompileAndSendDigest - the digest command, under the folder lock.
    // True when a digest went out; false when the lock was refused (shown)
    // or the digest did not go (it shows why).
    bool CompileAndSendDigest();
    // OnCheckTimer - a tick of the check timer: a cycle, then the next check
    // time. True when the cycle ran to its end.
    bool OnCheckTimer();
    // SetCheckInterval - (re)starts or stops the check timer. False when the
    // timer could not be started (shown).
    bool SetCheckInterval(int minutes);
    void ShowNextCheckTime(int minutes);
    // ReconcileCounts - recounts the four message files (wait cursor).
    void ReconcileCounts();
    // RecountMembers - sets the main window's member counts to the active
    // members of each list.
    void RecountMembers();
    // StoreCounter - writes a message counter as the main window holds it.
    void StoreCounter(MessageKind kind);
    // The subscription requests waiting for their owner's reply, as the
    // maintenance pages show them (read at start-up and when each cycle
    // begins, saved when it closes the mailbox). Approve applies a request
    // as its confirmation would (its reply goes with the next cycle) and
    // Drop forgets it; both save, and are false when no request has that
    // token.
    const CPendingRequests& PendingRequests() const;
    bool ApproveRequest(const std::string& token);
    bool DropRequest(const std::string& token);
    // Close - releases the member lists; nothing is saved.
    void Close();

    // The lock refusal's text, logged and shown by the timed box.
    static std::string LockRefusalText(const std::string& refusal, const char* what);

private:
    CEngineContext context_;
    CMemberLists lists_;
    CMessageStore messages_;
    CDialup& dialup_;
    CFolderLock folderLock_;
    CListFileStamp listStamp_;
    bool digestRunning_ = false;
    struct Components;
    std::unique_ptr<Components> components_;
};

}  // namespace lorrow
