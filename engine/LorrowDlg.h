// CLorrowDlg - the engine facade that the main window holds.
//
// It owns the shared engine state (settings copy with the message counters,
// message fields, activity log, main-window fields), the member lists, the
// mail conversation and the components that do the work, and offers the
// operations the windows call: start-up, the check-mail cycle, the digest,
// the check timer, reconciling the counters and the close.
//
// One operation at a time: a check-mail cycle, the digest, a Test Settings
// or a write of the folder's files (lists, settings) runs alone. Each holds
// the folder lock, which refuses a second take, and the engine refuses a
// second operation while one runs (an event dispatched inside a socket wait,
// with the main window minimised or not, can ask for one): a timer tick only
// logs that it was turned away, anything the operator asked for is refused
// with a message. So no operation's connection, watchdog or lists can be
// replaced under another's wait.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/EngineContext.h"
#include "engine/Dialup.h"
#include "engine/FolderLock.h"
#include "engine/ListFileStamp.h"
#include "engine/ServerCheck.h"
#include "engine/StartUpReads.h"
#include "store/BounceRecord.h"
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
    // The folder lock this engine's operations take.
    CFolderLock& FolderLock() { return folderLock_; }
    CMemberLists& Lists() { return lists_; }

    // WriteFolder - runs `change`, a front end's write of the folder's files,
    // as an operation of its own: under the folder lock, after an
    // interrupted cycle was finished or undone (CFolderWrite). Refused with a
    // message, `notDone` ending it, while another operation runs or another
    // process holds the folder. Inside a write that this engine runs already
    // (the settings sheet's OK, which stores every page) `change` simply
    // runs. The result of `change`, false when refused.
    bool WriteFolder(const std::function<bool()>& change, const char* notDone);
    // ChangeLists - a change of the member lists by this program (a page, an
    // import, an address added), within WriteFolder: lists another program
    // saved meanwhile are merged in first (MergeMembers), then `change` runs
    // on them and, when it returns true, both lists are saved. False when
    // refused, when `change` returned false (nothing saved) or a save failed.
    bool ChangeLists(const std::function<bool()>& change, const char* notDone = kListsNotChanged);
    static constexpr const char* kListsNotChanged = "The member lists were not changed.";
    // SaveLists - ChangeLists with no further change: saves the changes made
    // in memory (a page's OK).
    bool SaveLists();
    // BusyText - what runs now, as a refusal begins ("A mail check is
    // running."), or empty when nothing does.
    std::string BusyText() const;
    // RefuseWhileBusy - true after the refusal (logged and shown, ending with
    // `notDone`) when an operation runs; the caller then changes nothing.
    bool RefuseWhileBusy(const char* notDone);
    CMessageStore& Messages() { return messages_; }

    // StartUp - the start-up sequence: OpenFolder, the optional first check
    // and the check timer.
    void StartUp(CStartUpReads* reads = nullptr);
    // OpenFolder - the start-up's files: settings, recount, log file,
    // "Unsubscribe.txt", member lists, member counters, the window's fields.
    // The counts and lists that `reads` began to read ahead are taken from
    // it where their files are unchanged. OpenSettings, then OpenFiles.
    void OpenFolder(CStartUpReads* reads = nullptr);
    // OpenSettings - OpenFolder's first part, which fills no field of the
    // window: an interrupted cycle finished or undone, a new folder's
    // settings written, the settings read. Once before OpenFiles, which does
    // it itself when it was not done.
    void OpenSettings();
    // OpenFiles - the rest of OpenFolder, from the recount on.
    void OpenFiles(CStartUpReads* reads = nullptr);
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
    // True when a digest went out; false when it was refused (another
    // operation runs, or another process holds the folder: shown) or the
    // digest did not go (it shows why).
    bool CompileAndSendDigest();
    // TestSettings - Test Settings with the page's `settings`, under the
    // folder lock. False with the refusal as the one step when another
    // operation runs or another process holds the folder.
    bool TestSettings(const CSettings& settings, ServerCheckResult& result);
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
    // Drop forgets it; both save (within WriteFolder, the requests read
    // again under the lock first), and are false when no request has that
    // token or the change was refused.
    const CPendingRequests& PendingRequests() const;
    bool ApproveRequest(const std::string& token);
    bool DropRequest(const std::string& token);
    // The bounce record as the maintenance pages and the terminal show it,
    // read again from its file (empty when it is missing or damaged).
    const CBounceRecord& BounceRecord();
    // ReenableMember - the operator's Re-enable: the member's kept status
    // back and its score forgotten, in both lists, saved (within
    // WriteFolder). False when it was not held back or the change was refused.
    bool ReenableMember(const std::string& address);
    // Close - releases the member lists; nothing is saved.
    void Close();

    // The lock refusal's text, logged and shown by the timed box.
    static std::string LockRefusalText(const std::string& refusal, const char* what);

private:
    enum class Operation { None, CheckMail, Digest, TestSettings, FolderWrite };
    class COperationMark;

    // TakeDiskChanges - under the lock: the lists another program saved
    // since this one last read or wrote them, merged with the changes held
    // in memory (on a conflict the file is taken as it is, logged).
    void TakeDiskChanges();
    // RememberLists - the files hold the lists in memory now; a copy given
    // (made ahead, equal to that list) is taken as its base instead of a new
    // one.
    void RememberLists(std::vector<CMember>* listCopy = nullptr, std::vector<CMember>* digestCopy = nullptr);
    void LogRecovered(const std::string& recovered);

    CEngineContext context_;
    CMemberLists lists_;
    CMessageStore messages_;
    CDialup& dialup_;
    CFolderLock folderLock_;
    // OpenSettings done, and what its recovery found, until OpenFiles.
    bool settingsOpened_ = false;
    std::string recovered_;
    CListFileStamp listStamp_;
    // The lists as this program last read or wrote their files.
    std::vector<CMember> listBase_;
    std::vector<CMember> digestBase_;
    Operation running_ = Operation::None;
    struct Components;
    std::unique_ptr<Components> components_;
};

}  // namespace lorrow
